/*
 * One worker thread accepts a connection, serves its frames until the peer goes away, and only
 * then accepts the next, while the test's thread reads the log and steers the answers. m_mutex
 * guards the log, the counters, the chosen answer and the held replies; m_writeMutex guards the
 * connection pointer and the writes. The two are never held together, so a slow write does not
 * keep the test from reading the log.
 */
#include "testkit/host/HostShellMonitorDouble.h"

#include <algorithm>
#include <stdexcept>

namespace korvane::testkit {

namespace {
using namespace std::chrono_literals;
using platform::TcpServer;
using platform::TcpSocket;
constexpr auto kPoll = 50ms;
constexpr auto kBodyTimeout = 5000ms;

// The length goes low byte first: a 300-byte payload starts with 0x2C 0x01. Two bytes carry at
// most 65535.
std::vector<std::uint8_t> Framed(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> wire(2 + payload.size());
    wire[0] = static_cast<std::uint8_t>(payload.size() & 0xFF);
    wire[1] = static_cast<std::uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), wire.begin() + 2);
    return wire;
}
}  // namespace

HostShellMonitorDouble::HostShellMonitorDouble(Answer answer) : m_answer(answer) {
    if (m_server.listen(kPort) != TcpServer::ListenStatus::Listening)
        throw std::runtime_error("the shell monitor double cannot listen on its port");
    // Started last, so a failed listen throws while there is no thread to join.
    m_thread = std::thread(&HostShellMonitorDouble::Run, this);
}

HostShellMonitorDouble::~HostShellMonitorDouble() {
    // The flag is set before the aborts, so the worker finds it when a call returns; the join
    // comes before the members the worker uses are destroyed.
    m_stop = true;
    m_server.abort();
    {
        std::lock_guard lock(m_writeMutex);
        if (m_connection) m_connection->abort();
    }
    m_thread.join();
}

void HostShellMonitorDouble::setAnswer(Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answer = answer;
}

std::size_t HostShellMonitorDouble::releaseHeld() {
    std::vector<std::vector<std::uint8_t>> held;
    {
        std::lock_guard lock(m_mutex);
        // Taking the whole list means a second call cannot send a reply twice.
        held.swap(m_held);
    }
    std::lock_guard lock(m_writeMutex);
    std::size_t sent = 0;
    for (const auto& reply : held)
        if (m_connection && m_connection->write(Framed(reply), kBodyTimeout).ok()) ++sent;
    return sent;
}

std::vector<HostShellMonitorDouble::Received> HostShellMonitorDouble::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool HostShellMonitorDouble::waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
}

std::size_t HostShellMonitorDouble::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

void HostShellMonitorDouble::Run() {
    while (!m_stop) {
        TcpServer::AcceptResult accepted = m_server.accept(kPoll);
        if (accepted.status == TcpServer::AcceptStatus::TimedOut) continue;
        if (accepted.status != TcpServer::AcceptStatus::Accepted) return;
        std::shared_ptr<TcpSocket> connection = std::move(accepted.socket);
        {
            std::lock_guard lock(m_writeMutex);
            m_connection = connection;
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_connections;
        }
        Serve(*connection);
        // Cleared once serving ends, so releaseHeld() finds no connection and counts nothing as
        // sent.
        std::lock_guard lock(m_writeMutex);
        m_connection.reset();
    }
}

void HostShellMonitorDouble::Serve(TcpSocket& socket) {
    while (!m_stop) {
        std::array<std::uint8_t, 2> header{};
        // One byte is awaited with the short poll, so an idle connection rechecks m_stop without
        // losing half a header; once it arrives, the rest must follow in time or the connection is
        // dropped.
        const TcpSocket::Result first = socket.read(std::span(header).first(1), kPoll);
        if (first.status == TcpSocket::Status::TimedOut) continue;
        if (!first.ok() || !socket.readExact(std::span(header).last(1), kBodyTimeout).ok()) return;
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(header[0] | header[1] << 8));
        if (!socket.readExact(frame, kBodyTimeout).ok()) return;
        Answer answer;
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back({frame, HostShellCommand::Decode(frame)});
            // Copied under the lock that records the command, so a later setAnswer() affects only
            // later commands. Waiters are woken before the reply is made.
            answer = m_answer;
        }
        m_changed.notify_all();
        Reply(socket, frame, answer);
    }
}

void HostShellMonitorDouble::Reply(TcpSocket& socket, const std::vector<std::uint8_t>& frame, Answer answer) {
    if (answer == Answer::Never) return;
    std::vector<std::uint8_t> reply = frame;
    // Padding comes first, so the status bytes exist even for a 3-byte frame. The reply echoes the
    // command with bytes 4 to 7 as 1 0 0 0 for done.
    reply.resize(HostShellCommand::kSize, 0);
    reply[4] = answer == Answer::Failed ? 0 : 1;
    reply[5] = reply[6] = reply[7] = 0;
    if (answer == Answer::Short) reply.resize(kShortReplyLength);
    if (answer == Answer::Late) {
        std::lock_guard lock(m_mutex);
        m_held.push_back(std::move(reply));
        return;
    }
    std::lock_guard lock(m_writeMutex);
    socket.write(Framed(reply), kBodyTimeout);
}

}  // namespace korvane::testkit
