#pragma once
// Helpers of the socket link tests: a frame as it goes on the wire, and a plain TCP peer that
// writes and reads raw bytes.

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/net/TcpSocket.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/GiveUp.h"

namespace korvane::testsupport {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Generous: the machine is shared with other test programs.
inline constexpr std::chrono::milliseconds kWithin = 20s;

// A frame as it goes on the wire.
inline Bytes frameOf(const Bytes& payload) {
    Bytes frame{static_cast<std::uint8_t>(payload.size() & 0xFF), static_cast<std::uint8_t>(payload.size() >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// A peer that speaks plain TCP, so a test sees and makes the exact bytes.
class RawPeer {
public:
    // Connects to the suite's base port, trying again while nothing listens there yet.
    explicit RawPeer(int basePort) {
        const bool connected = testkit::eventually([&] {
            return socket.connect("LocalHost", basePort, 5s) == platform::TcpSocket::ConnectStatus::Connected;
        });
        if (!connected) testkit::giveUp("the raw peer could not connect");
    }

    void send(const Bytes& bytes) {
        if (!socket.write(bytes, platform::TcpSocket::kForever).ok()) testkit::giveUp("the raw peer could not write");
    }

    // Exactly count bytes; what arrived, and how the read ended.
    platform::TcpSocket::Result receive(Bytes& into, std::size_t count) {
        into.assign(count, 0);
        const platform::TcpSocket::Result result = socket.readExact(into, kWithin);
        into.resize(result.bytes);
        return result;
    }

    platform::TcpSocket socket;
};

}  // namespace korvane::testsupport
