// The console link over TCP as its adaptor takes a link server's bytes: the greeting and the
// raw link bytes on the data connection, the one-byte answers on the service connection. A
// loopback server sends the input's streams on both connections and then ends its sending side
// (it keeps taking what the adaptor sends until the adaptor goes).
//
// Input: a piece for the data stream, a piece for the service answers, then up to eight steps
// (a byte each, its argument in the next): read n bytes, link control 0 or 1, a time-out, a
// write of n bytes.
//
// The adaptor opens exactly when a greeting byte comes, and the greeting is never read as data.
// A read gives the stream's next bytes, or when fewer are left fails with a link error having
// taken what was left; a request takes one answer byte, or fails with a link error when none is
// left; link control 0 then drops up to 128 bytes of the stream. Every failure is a link error.
// The server receives each request as its code (and a time-out's value) and each write as its
// length and bytes, in order.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/SocketLinkAdaptor.h"
#include "common/wire/ByteArray.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
using Bytes = std::vector<std::uint8_t>;
using platform::UniqueFd;

constexpr int kLink = 0;

// A listening socket on the suite port of base: plain sockets, so the server can end its
// sending side alone.
int Listener(int basePort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(platform::SuiteRoot::port(basePort));
    FUZZ_CHECK(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0,
               "no loopback port %d to serve on", basePort);
    return fd;
}

struct Listeners {
    int data;
    int service;
};

const Listeners& Server() {
    static const Listeners listeners = [] {
        fuzz::FuzzSuite(true);
        return Listeners{Listener(CSocketLinkAdaptor::DataPortOf(kLink)),
                         Listener(CSocketLinkAdaptor::ServicePortOf(kLink))};
    }();
    return listeners;
}

void SendAll(int fd, const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// What the server received on each connection.
struct Received {
    Bytes data;
    Bytes service;
    bool dataAccepted = false;
    bool serviceAccepted = false;
};

// Accepts one connection, waiting at most a while for the adaptor to make it.
UniqueFd Accept(int listener) {
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, 60000) != 1) return UniqueFd();
    return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

void Serve(const Listeners& listeners, const Bytes& data, const Bytes& answers, Received& received) {
    UniqueFd dataFd = Accept(listeners.data);
    if (!dataFd.valid()) return;
    received.dataAccepted = true;
    SendAll(dataFd.get(), data);
    ::shutdown(dataFd.get(), SHUT_WR);
    // The adaptor connects the service connection only after the data one.
    UniqueFd serviceFd = Accept(listeners.service);
    received.serviceAccepted = serviceFd.valid();
    if (serviceFd.valid()) {
        SendAll(serviceFd.get(), answers);
        ::shutdown(serviceFd.get(), SHUT_WR);
    }
    std::array<pollfd, 2> fds{{{dataFd.get(), POLLIN, 0}, {serviceFd.valid() ? serviceFd.get() : -1, POLLIN, 0}}};
    std::array<Bytes*, 2> into{&received.data, &received.service};
    int open = serviceFd.valid() ? 2 : 1;
    while (open > 0 && ::poll(fds.data(), fds.size(), 60000) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                into[i]->insert(into[i]->end(), buffer, buffer + n);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Listeners& listeners = Server();
    fuzz::InputReader input(data, size);
    const Bytes stream = fuzz::toVector(input.piece());
    const Bytes answers = fuzz::toVector(input.piece());

    Received received;
    std::thread serving(Serve, std::cref(listeners), std::cref(stream), std::cref(answers), std::ref(received));
    Bytes expectedData;
    Bytes expectedService;
    {
        CSocketLinkAdaptor adaptor(true);
        adaptor.Open(kLink);
        FUZZ_CHECK(adaptor.IsOpen() == !stream.empty(), "the adaptor is %s after a greeting of %zu bytes",
                   adaptor.IsOpen() ? "open" : "closed", std::min<std::size_t>(stream.size(), 1));
        std::size_t at = 1;       // the stream's next byte: the greeting is not data
        std::size_t answer = 0;   // the next answer byte
        const auto request = [&](std::uint32_t code, const Bytes& value) {
            ByteArray bytes;
            bytes.u32(4).u32(code);
            if (!value.empty()) bytes.u32(static_cast<std::uint32_t>(value.size())).bytes(value);
            expectedService.insert(expectedService.end(), bytes.span().begin(), bytes.span().end());
            return answer < answers.size() ? (++answer, true) : false;
        };
        for (int step = 0; adaptor.IsOpen() && step < 8 && !input.empty(); ++step) {
            const std::uint8_t kind = input.byte() % 5;
            const std::uint8_t argument = input.byte();
            bool expectOk = true;
            bool ok = true;
            try {
                switch (kind) {
                    case 0: {
                        std::vector<std::uint8_t> buffer(argument);
                        std::uint32_t got = 0;
                        expectOk = stream.size() - at >= argument;
                        const std::size_t left = stream.size() - at;
                        try {
                            adaptor.Read(buffer.data(), argument, got);
                        } catch (const CGenericCommunicationsDeviceError&) {
                            FUZZ_CHECK(got == left && std::equal(buffer.begin(), buffer.begin() + got,
                                                                 stream.begin() + static_cast<std::ptrdiff_t>(at)),
                                       "a failed read of %u took %u bytes, %zu were left", argument, got, left);
                            at = stream.size();
                            throw;
                        }
                        FUZZ_CHECK(got == argument && std::equal(buffer.begin(), buffer.end(),
                                                                 stream.begin() + static_cast<std::ptrdiff_t>(at)),
                                   "a read of %u gave other bytes than the stream's", argument);
                        at += argument;
                        break;
                    }
                    case 1:
                        expectOk = request(CSocketLinkAdaptor::kLinkControl0Request, {});
                        adaptor.LinkControl0();
                        at = std::min(at + CSocketLinkAdaptor::kDrainBytes, stream.size());
                        break;
                    case 2:
                        expectOk = request(CSocketLinkAdaptor::kLinkControl1Request, {});
                        adaptor.LinkControl1();
                        break;
                    case 3: {
                        // A time-out of 0 would make every wait a race with the server's sending.
                        const auto seconds = static_cast<std::int8_t>(argument == 0 ? 1 : argument);
                        ByteArray value;
                        value.i32(seconds);
                        expectOk = request(CSocketLinkAdaptor::kSetTimeoutRequest,
                                           Bytes(value.span().begin(), value.span().end()));
                        adaptor.SetTimeout(seconds);
                        break;
                    }
                    default: {
                        const Bytes block(argument, static_cast<std::uint8_t>(step));
                        ByteArray framed;
                        framed.u32(argument).bytes(block);
                        expectedData.insert(expectedData.end(), framed.span().begin(), framed.span().end());
                        adaptor.Write(block.data(), static_cast<int>(block.size()));
                        break;
                    }
                }
            } catch (const CGenericCommunicationsDeviceError&) {
                ok = false;
            }
            FUZZ_CHECK(ok == expectOk, "step %d (kind %u) %s", step, kind, ok ? "did not fail" : "failed");
            // A request the server could not answer leaves the service connection at its end.
            if (!ok && kind != 0 && kind != 4) break;
        }
    }
    serving.join();
    FUZZ_CHECK(received.dataAccepted, "the adaptor never connected");
    if (!stream.empty()) {
        FUZZ_CHECK(received.data == expectedData, "the server received %zu data bytes, %zu were written",
                   received.data.size(), expectedData.size());
        FUZZ_CHECK(received.service == expectedService, "the server received %zu service bytes, %zu were sent",
                   received.service.size(), expectedService.size());
    }
    return 0;
}
