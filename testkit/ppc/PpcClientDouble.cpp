/*
 * Connects to a server on loopback, sends it a first record and counts the bytes that come back.
 * In Reading mode a thread runs ReadSome over and over; in Silent mode ReadSome runs only inside
 * drain, on the caller's thread, so the socket has a single reader either way. The byte count and
 * the ended flag are atomics because callers look at them while that thread runs. Until connect
 * has stored a socket, send and drain return false.
 */
#include "testkit/ppc/PpcClientDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/system/SuiteRoot.h"

namespace korvane::testkit {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll would take a negative time as waiting without end.
int MillisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PpcClientDouble::PpcClientDouble(Mode mode) : m_Mode(mode) {}

PpcClientDouble::~PpcClientDouble() {
    m_bStop = true;
    // The shutdown ends a read waiting in the reader thread.
    if (m_Fd >= 0) ::shutdown(m_Fd, SHUT_RDWR);
    // The join comes before the close, so the reader never uses a descriptor number that the
    // system may already have given to another file.
    if (m_Reader.joinable()) m_Reader.join();
    if (m_Fd >= 0) ::close(m_Fd);
}

bool PpcClientDouble::connect(std::chrono::milliseconds within) {
    // One connection per object: m_Fd is not cleared before destruction, so a second call fails
    // even after the server has ended the first.
    if (m_Fd >= 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(platform::SuiteRoot::port(kPpcBasePort)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto deadline = Clock::now() + within;
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        // Before the connect, so that the window the client offers is small from the start.
        const int window = kSilentReceiveBuffer;
        if (m_Mode == Mode::Silent) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            m_Fd = fd;
            break;
        }
        ::close(fd);
        // MixEngine's server is not listening yet: a pause, then again.
        if (Clock::now() >= deadline) return false;
        ::poll(nullptr, 0, 20);
    }
    // A client that comes up asks for everything.
    if (!send(PpcRecord::OfType(11))) return false;
    // Started last, since the thread reads m_Fd without a lock.
    if (m_Mode == Mode::Reading) m_Reader = std::thread([this] { ReadAll(); });
    return true;
}

bool PpcClientDouble::send(const PpcRecord& record) {
    if (m_Fd < 0) return false;
    const std::array<std::uint8_t, PpcRecord::kSize> bytes = record.Encode();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The kernel may take only part of a record, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE that would end the process.
        const ssize_t now = ::send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) return false;
        sent += static_cast<std::size_t>(now);
    }
    return true;
}

// True means only that no end was seen: a time-out and an interrupted call give it too, with the
// count unchanged.
bool PpcClientDouble::ReadSome(std::chrono::milliseconds within) {
    pollfd wait{m_Fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(within.count()));
    if (ready <= 0) return true;
    std::array<std::uint8_t, 1 << 16> buffer;
    const ssize_t got = ::recv(m_Fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got <= 0) {
        m_bEnded = true;
        return false;
    }
    m_nBytes += static_cast<std::uint64_t>(got);
    return true;
}

void PpcClientDouble::ReadAll() {
    // The one-second limit lets the loop look at m_bStop even when nothing arrives.
    while (!m_bStop && ReadSome(std::chrono::milliseconds(1000))) {
    }
}

// The quiet time starts afresh whenever bytes arrive: with 200 ms and data at 150 ms, the wait
// runs on to 350 ms. A Reading client is refused, as its thread already reads the socket.
bool PpcClientDouble::drain(std::chrono::milliseconds quiet) {
    if (m_Fd < 0 || m_Mode != Mode::Silent) return false;
    for (;;) {
        const std::uint64_t before = m_nBytes.load();
        const auto deadline = Clock::now() + quiet;
        while (m_nBytes.load() == before) {
            if (!ReadSome(std::chrono::milliseconds(MillisLeft(deadline)))) return true;
            if (Clock::now() >= deadline && m_nBytes.load() == before) return false;
        }
    }
}

}  // namespace korvane::testkit
