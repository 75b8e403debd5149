// The update server's answers as SuiteUpdater takes them: any bytes a loopback server sends
// back to one GET, through the HTTP client alone, UpdateTransfer::Read and DownloadToFile.
//
// Byte 0: bits 0-1 the way in (0 and 3 the client, 1 Read, 2 DownloadToFile), bit 2 a cancel set
// before the transfer; byte 1 the limit (Read: that many times 16 bytes; a download: that many
// times 64 bytes); the rest is the server's answer. Headers that would send the client elsewhere
// ("Location") are made harmless, so the run stays on its one connection.
//
// The client hands its sink blocks of 1 to 4096 bytes, only of an answer of 200, and counts
// exactly what it handed, never more than the server sent; Ok comes only with an answer of 200,
// NotFound never with one. Read keeps at most its limit and asks nothing for a limit of 0. A
// download's file is exactly the bytes handed on, never beyond its limit; a download that left
// no file failed; progress counts up to the file's size. A cancel set first delivers nothing.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/net/TcpServer.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"
#include "updater/check/UpdateTransfer.h"

namespace {

using namespace korvane;
using platform::HttpClient;
using Status = HttpClient::Status;

platform::TcpServer& Server() {
    static platform::TcpServer server;
    if (!server.isListening()) {
        fuzz::FuzzSuite();
        FUZZ_CHECK(server.listen(platform::SocketAddress(0x7F000001, 0)) == platform::TcpServer::ListenStatus::Listening,
                   "no loopback port to serve on");
    }
    return server;
}

std::string Answer(std::span<const std::uint8_t> bytes) {
    std::string answer(bytes.begin(), bytes.end());
    constexpr std::string_view kRedirect = "location";
    for (std::size_t at = 0; at + kRedirect.size() <= answer.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < kRedirect.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(answer[at + i])) == kRedirect[i];
        if (same) answer[at] = 'X';
    }
    return answer;
}

// Serves one connection: takes the request's head, sends the answer, ends the connection.
void Serve(platform::TcpServer& server, const std::string& answer) {
    platform::TcpServer::AcceptResult peer = server.accept(std::chrono::seconds(60));
    if (peer.status != platform::TcpServer::AcceptStatus::Accepted) return;
    std::string request;
    std::uint8_t buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const auto got = peer.socket->read(buffer, std::chrono::seconds(60));
        if (got.bytes == 0) break;
        request.append(reinterpret_cast<const char*>(buffer), got.bytes);
    }
    (void)peer.socket->write({reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()},
                             std::chrono::seconds(10));
    peer.socket->close();
}

std::vector<char> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::TcpServer& server = Server();
    fuzz::InputReader input(data, size);
    const std::uint8_t flags = input.byte();
    const std::uint8_t limitByte = input.byte();
    const std::string answer = Answer(input.rest());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.localAddress()->port());
    const bool cancelFirst = (flags & 4) != 0;
    std::atomic<bool> cancel{cancelFirst};

    std::thread serving(Serve, std::ref(server), answer);
    const int way = flags & 3;
    if (way == 1) {
        const std::size_t limit = static_cast<std::size_t>(limitByte) * 16;
        std::string text = "left from before";
        const Status status = UpdateTransfer(base).Read("Version.txt", limit, text);
        FUZZ_CHECK(text.size() <= limit && text.size() <= answer.size(), "Read kept %zu bytes of a limit of %zu",
                   text.size(), limit);
        if (limit == 0) FUZZ_CHECK(status == Status::Ok && text.empty(), "a read of nothing asked the server");
    } else if (way == 2) {
        const std::uint64_t limit = static_cast<std::uint64_t>(limitByte) * 64;
        const std::filesystem::path target = platform::SuiteRoot::mapPath("C:\\Korvane\\Updates\\fuzz.exe");
        std::filesystem::create_directories(target.parent_path());
        std::uint64_t lastTotal = 0;
        bool countsUp = true;
        const Status status = UpdateTransfer(base).DownloadToFile(
            "Korvane Setup.exe", target, cancel,
            [&](std::uint64_t total) {
                countsUp = countsUp && total > lastTotal;
                lastTotal = total;
            },
            limit);
        FUZZ_CHECK(countsUp, "progress did not count up");
        std::error_code error;
        if (std::filesystem::exists(target, error)) {
            const std::vector<char> file = ReadAll(target);
            FUZZ_CHECK(file.size() == lastTotal && file.size() <= limit && file.size() <= answer.size(),
                       "a file of %zu bytes after progress to %llu, limit %llu", file.size(),
                       static_cast<unsigned long long>(lastTotal), static_cast<unsigned long long>(limit));
            std::filesystem::remove(target, error);
        } else {
            FUZZ_CHECK(status == Status::SinkFailed, "no file after a download with status %d", static_cast<int>(status));
        }
        if (cancelFirst) FUZZ_CHECK(lastTotal == 0, "a cancelled download delivered %llu bytes",
                                    static_cast<unsigned long long>(lastTotal));
    } else {
        std::uint64_t handed = 0;
        bool small = true;
        const HttpClient::Result result = HttpClient("FuzzAgent").get(
            base + "/ftp/Korvane/Version.txt",
            [&](std::span<const char> block) {
                small = small && !block.empty() && block.size() <= HttpClient::kBlockSize;
                handed += block.size();
                return HttpClient::Take::More;
            },
            &cancel);
        FUZZ_CHECK(small, "a block of none or more than %zu bytes", HttpClient::kBlockSize);
        FUZZ_CHECK(result.bytes == handed && handed <= answer.size(), "%llu bytes counted, %llu handed of %zu sent",
                   static_cast<unsigned long long>(result.bytes), static_cast<unsigned long long>(handed),
                   answer.size());
        if (result.status == Status::Ok) FUZZ_CHECK(result.httpStatus == 200, "Ok with status %ld", result.httpStatus);
        if (result.status == Status::NotFound)
            FUZZ_CHECK(result.httpStatus != 200, "NotFound with status %ld", result.httpStatus);
        if (handed > 0) FUZZ_CHECK(result.httpStatus == 200, "a body handed on from an answer of %ld", result.httpStatus);
        if (cancelFirst) FUZZ_CHECK(handed == 0 && result.status != Status::Ok, "a cancelled transfer delivered");
    }
    // A client that gave up before connecting leaves the server waiting: one connection ends it.
    server.abort();
    serving.join();
    server.resetAbort();
    return 0;
}
