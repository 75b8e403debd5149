// The socket link's framing (u16 length, payload) as a receiving CSocketComms reads it off a
// real loopback connection: the packets queued are exactly the whole frames the stream carried,
// in order; an empty frame is skipped, a length above 32767 or a frame cut by the end of the
// connection ends the reading, and the link then closes.

#include <chrono>
#include <thread>

#include "common/devices/SocketComms.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"
#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"

namespace {

using namespace korvane;
using Frames = std::vector<std::vector<std::uint8_t>>;
constexpr int kBasePort = 5501;

Frames FramesOf(std::span<const std::uint8_t> stream) {
    Frames frames;
    std::size_t at = 0;
    while (stream.size() - at >= 2) {
        const std::size_t length = stream[at] | stream[at + 1] << 8;
        at += 2;
        if (length == 0) continue;
        if (length > static_cast<std::size_t>(CSocketComms::kMaxPayload) || stream.size() - at < length) break;
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return frames;
}

platform::TcpServer& Server() {
    static platform::TcpServer server;
    if (!server.isListening()) {
        fuzz::FuzzSuite(true);
        FUZZ_CHECK(server.listen(kBasePort) == platform::TcpServer::ListenStatus::Listening,
                   "no loopback port to fuzz on");
    }
    return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::TcpServer& server = Server();
    static CSocketComms link;
    FUZZ_CHECK(link.Open(kBasePort, "LocalHost", 0), "the link does not connect");
    platform::TcpServer::AcceptResult peer = server.accept(std::chrono::seconds(5));
    FUZZ_CHECK(peer.status == platform::TcpServer::AcceptStatus::Accepted, "the link's connection is not accepted");
    if (size > 0) (void)peer.socket->write({data, size}, std::chrono::seconds(5));
    peer.socket->close();

    Frames received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const bool open = link.IsOpen();
        while (link.GetPacketCount() > 0) {
            const std::unique_ptr<CDataPacket> packet = link.TakePacket(true);
            received.emplace_back(packet->Bytes().begin(), packet->Bytes().end());
        }
        if (!open) break;
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline, "the link stays open after its peer has gone");
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const Frames expected = FramesOf({data, size});
    FUZZ_CHECK(received == expected, "%zu packets queued, the stream carried %zu whole frames", received.size(),
               expected.size());
    return 0;
}
