/*
 * Accepts TCP connections one after another on a thread of its own, splits what arrives into
 * length-prefixed frames and stores them for a test to read or wait for. Run hands each accepted
 * connection to Serve, which returns when a read fails, the drop limit is reached or the object is
 * stopping. One mutex guards the frames, the connection count and the current socket, and each
 * change to them is followed by a notify for the waiting methods. send writes from the caller's
 * thread on the socket that Serve reads.
 */
#include "testkit/remotekeys/RemoteKeysClientDouble.h"

#include <stdexcept>

namespace korvane::testkit {

namespace {
using namespace std::chrono_literals;
using platform::TcpServer;
using platform::TcpSocket;
// The longest wait for a connection or a frame's first byte before m_stop is looked at again.
constexpr auto kPoll = 50ms;
constexpr auto kBodyTimeout = 5000ms;
}  // namespace

RemoteKeysClientDouble::RemoteKeysClientDouble(Options options) : m_options(options) {
    // Listening comes before the thread, so a launcher can connect as soon as the constructor
    // returns, and a failure throws while there is no thread to join.
    if (m_server.listen(kPort) != TcpServer::ListenStatus::Listening)
        throw std::runtime_error("the remote keys client double cannot listen on its port");
    m_thread = std::thread(&RemoteKeysClientDouble::Run, this);
}

RemoteKeysClientDouble::~RemoteKeysClientDouble() {
    m_stop = true;
    m_server.abort();
    {
        // Run resets m_connection under the same lock, so the pointer cannot become null between
        // the test and the abort.
        std::lock_guard lock(m_mutex);
        if (m_connection) m_connection->abort();
    }
    // Joined with the mutex released, because the thread takes it again after Serve returns.
    m_thread.join();
}

std::vector<std::vector<std::uint8_t>> RemoteKeysClientDouble::frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<std::string> RemoteKeysClientDouble::tokens() const {
    std::vector<std::string> texts;
    for (const auto& frame : frames()) {
        std::string text;
        for (const std::uint8_t byte : frame) {
            // The bytes 41 42 00 43 give "AB". A frame without a 0 byte gives all its bytes and an
            // empty one an empty text, so the positions match those in frames().
            if (byte == 0) break;
            text.push_back(static_cast<char>(byte));
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

bool RemoteKeysClientDouble::waitForTokens(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // Frames are never removed, so count is a total over all connections, not a number of new
    // frames.
    return m_changed.wait_for(lock, timeout, [&] { return m_frames.size() >= count; });
}

std::size_t RemoteKeysClientDouble::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

bool RemoteKeysClientDouble::send(std::span<const std::uint8_t> payload) {
    std::shared_ptr<TcpSocket> connection;
    {
        std::lock_guard lock(m_mutex);
        // The copied pointer keeps the socket alive during the write even if Run drops its own
        // meanwhile, and the write can then go on without the lock.
        connection = m_connection;
    }
    if (!connection || payload.size() > 0xFFFF) return false;
    // Low byte first: a payload of 300 bytes starts with 2C 01.
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(payload.size() & 0xFF),
                                    static_cast<std::uint8_t>(payload.size() >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return connection->write(frame, kBodyTimeout).ok();
}

bool RemoteKeysClientDouble::waitForDisconnect(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // The count is tested too because m_connected is also false before the first connection.
    return m_changed.wait_for(lock, timeout, [&] { return m_connections > 0 && !m_connected; });
}

void RemoteKeysClientDouble::Run() {
    while (!m_stop) {
        TcpServer::AcceptResult accepted = m_server.accept(kPoll);
        if (accepted.status == TcpServer::AcceptStatus::TimedOut) continue;
        // Any status other than a time-out or an accepted connection ends the thread, and no later
        // connection is taken.
        if (accepted.status != TcpServer::AcceptStatus::Accepted) return;
        std::shared_ptr<TcpSocket> connection = std::move(accepted.socket);
        {
            std::lock_guard lock(m_mutex);
            m_connection = connection;
            ++m_connections;
            m_connected = true;
        }
        m_changed.notify_all();
        Serve(*connection);
        {
            std::lock_guard lock(m_mutex);
            m_connection.reset();
            m_connected = false;
        }
        m_changed.notify_all();
    }
}

void RemoteKeysClientDouble::Serve(TcpSocket& socket) {
    while (!m_stop) {
        std::array<std::uint8_t, 2> header{};
        // Only the first byte is polled: a time-out here means no frame has begun, so trying again
        // loses nothing. Once it is in, the second length byte and the payload each get the longer
        // limit, and a failure ends the connection.
        const TcpSocket::Result first = socket.read(std::span(header).first(1), kPoll);
        if (first.status == TcpSocket::Status::TimedOut) continue;
        if (!first.ok() || !socket.readExact(std::span(header).last(1), kBodyTimeout).ok()) return;
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(header[0] | header[1] << 8));
        if (!socket.readExact(frame, kBodyTimeout).ok()) return;
        std::size_t count = 0;
        {
            std::lock_guard lock(m_mutex);
            m_frames.push_back(std::move(frame));
            count = m_frames.size();
        }
        m_changed.notify_all();
        // The total runs over all connections: with dropAfter 3 the first connection closes at its
        // third frame, and a later one closes after its first.
        if (m_options.dropAfter && count >= *m_options.dropAfter) {
            socket.close();
            return;
        }
    }
}

}  // namespace korvane::testkit
