/*
 * Plays the host on one background thread that goes through fixed stages: accept a connection,
 * read its records until the computer name and attach codes have both come, connect back to the
 * engine, then log its messages and answer panel requests. A stage that fails ends the thread, and
 * a test notices by its waits timing out. m_mutex guards the logs and flags that tests wait on
 * through m_changed. m_writeMutex guards the two connection pointers and the writes to the engine.
 */
#include "testkit/host/EmbeddedHostDouble.h"

#include <stdexcept>

namespace korvane::testkit {

namespace {

using platform::TcpServer;
using platform::TcpSocket;
using namespace std::chrono_literals;

// The accept and the first read of each message wait in slices of this length, so the loops notice
// m_stop soon.
constexpr auto kPoll = 50ms;
constexpr auto kBodyTimeout = 5000ms;
constexpr std::uint16_t kAttachCode = 265;
constexpr std::uint16_t kComputerNameCode = 9;
constexpr std::size_t kReplyLength = 17;

// The sub-commands that get a reply: byte 4 of the request, repeated in byte 4 of the reply.
enum : std::uint8_t { kCountPanels = 0, kGetPanel = 1, kFirstBoot = 5 };

}  // namespace

std::array<std::uint8_t, 8> EmbeddedHostDouble::Panel::identity() const {
    return {8, 0x66, id, type, mode, 0x01, 0x00, 0x00};
}

EmbeddedHostDouble::EmbeddedHostDouble(Options options) : m_options(std::move(options)) {
    // Listening before the thread starts means the port is ready when the constructor returns, and
    // a failure reaches the test as an exception.
    if (m_server.listen(kHostPort) != TcpServer::ListenStatus::Listening)
        throw std::runtime_error("the host double cannot listen on its port");
    m_thread = std::thread(&EmbeddedHostDouble::Run, this);
}

EmbeddedHostDouble::~EmbeddedHostDouble() {
    // The flag comes first so that the loops end once the aborts break off their socket calls. The
    // join comes last, as Run uses the members until it returns.
    m_stop = true;
    m_server.abort();
    {
        std::lock_guard lock(m_writeMutex);
        if (m_hostConnection) m_hostConnection->abort();
        if (m_engineConnection) m_engineConnection->abort();
    }
    m_thread.join();
}

void EmbeddedHostDouble::Note(std::vector<std::vector<std::uint8_t>>& list, std::vector<std::uint8_t> item) {
    {
        std::lock_guard lock(m_mutex);
        list.push_back(std::move(item));
    }
    m_changed.notify_all();
}

std::vector<std::vector<std::uint8_t>> EmbeddedHostDouble::records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<std::vector<std::uint8_t>> EmbeddedHostDouble::consoleMessages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

bool EmbeddedHostDouble::attached() const {
    std::lock_guard lock(m_mutex);
    return m_attached;
}

bool EmbeddedHostDouble::waitForRecords(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_records.size() >= count; });
}

bool EmbeddedHostDouble::waitForConsoleMessages(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_messages.size() >= count; });
}

bool EmbeddedHostDouble::waitForAttached(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_attached; });
}

bool EmbeddedHostDouble::sendToEngine(std::span<const std::uint8_t> message) {
    if (message.size() > 64) throw std::invalid_argument("a console message holds at most 64 bytes");
    std::vector<std::uint8_t> wire;
    wire.push_back(static_cast<std::uint8_t>(message.size()));
    wire.insert(wire.end(), message.begin(), message.end());
    // One lock covers both the check and the write, so a test's message and an answer from the
    // thread cannot mix on the wire.
    std::lock_guard lock(m_writeMutex);
    return m_engineConnection && m_engineConnection->write(wire, kBodyTimeout).ok();
}

void EmbeddedHostDouble::Run() {
    std::shared_ptr<TcpSocket> connection;
    while (!m_stop && !connection) {
        TcpServer::AcceptResult accepted = m_server.accept(kPoll);
        if (accepted.status == TcpServer::AcceptStatus::Accepted) connection = std::move(accepted.socket);
        else if (accepted.status != TcpServer::AcceptStatus::TimedOut) return;
    }
    if (!connection) return;
    {
        std::lock_guard lock(m_writeMutex);
        // Shared with the member so that the destructor can abort the connection while the thread
        // is reading from it.
        m_hostConnection = connection;
    }
    // With attachToEngine off, the records are still read and logged, and the thread ends there.
    if (!ReadRecords(*connection) || !m_options.attachToEngine || !ConnectToEngine()) return;
    Serve();
}

bool EmbeddedHostDouble::ReadRecords(TcpSocket& socket) {
    bool named = false;
    bool attach = false;
    while (!m_stop && !(named && attach)) {
        std::array<std::uint8_t, 2> header{};
        const TcpSocket::Result first = socket.read(std::span(header).first(1), kPoll);
        // A time-out is harmless only here, before a record has begun. After the first byte, a
        // read that fails or comes too late gives up the connection.
        if (first.status == TcpSocket::Status::TimedOut) continue;
        if (!first.ok() || !socket.readExact(std::span(header).last(1), kBodyTimeout).ok()) return false;
        // Little-endian, not counting these two bytes: 4, 1 announces 4 + 256 = 260 bytes.
        std::vector<std::uint8_t> payload(static_cast<std::size_t>(header[0] | header[1] << 8));
        if (!socket.readExact(payload, kBodyTimeout).ok()) return false;
        if (payload.size() >= 2) {
            // Both bytes matter: 9, 0 is the computer name code 9, while 9, 1 is the attach code
            // 265.
            const auto code = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
            named = named || code == kComputerNameCode;
            attach = attach || code == kAttachCode;
        }
        // Last, because it moves the payload away. Records too short to hold a code are logged as
        // well.
        Note(m_records, std::move(payload));
    }
    return named && attach;
}

void EmbeddedHostDouble::releaseAttach() {
    {
        std::lock_guard lock(m_mutex);
        // The flag stays set, so a release that comes before the thread reaches its wait still
        // counts.
        m_attachReleased = true;
    }
    m_changed.notify_all();
}

bool EmbeddedHostDouble::ConnectToEngine() {
    // The wait is cut into slices because the destructor does not signal m_changed; m_stop is seen
    // when a slice ends.
    if (m_options.holdAttach) {
        std::unique_lock lock(m_mutex);
        while (!m_stop && !m_attachReleased) m_changed.wait_for(lock, kPoll);
    }
    auto socket = std::make_shared<TcpSocket>();
    while (!m_stop) {
        if (socket->connect("LocalHost", kEnginePort, 1000ms) == TcpSocket::ConnectStatus::Connected) {
            {
                std::lock_guard lock(m_writeMutex);
                // Stored before m_attached is set, so a test woken by waitForAttached finds the
                // connection in place for sendToEngine.
                m_engineConnection = socket;
            }
            {
                std::lock_guard lock(m_mutex);
                m_attached = true;
            }
            m_changed.notify_all();
            return true;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

void EmbeddedHostDouble::Serve() {
    // Read without m_writeMutex: only this thread assigns the pointer, and it did so before Serve
    // began.
    TcpSocket& socket = *m_engineConnection;
    while (!m_stop) {
        std::array<std::uint8_t, 1> length{};
        const TcpSocket::Result got = socket.read(length, kPoll);
        if (got.status == TcpSocket::Status::TimedOut) continue;
        if (!got.ok()) return;
        std::vector<std::uint8_t> message(length[0]);
        // A length of zero is a message without a body and is logged as an empty one.
        if (!message.empty() && !socket.readExact(message, kBodyTimeout).ok()) return;
        Note(m_messages, message);
        // Five bytes at least, because Answer reads the sub-command at index 4.
        if (message.size() >= 5 && message[1] == kRequestType && m_options.answerRequests) Answer(message);
    }
}

void EmbeddedHostDouble::Answer(std::span<const std::uint8_t> request) {
    const std::uint8_t subCommand = request[4];
    // Stays 0 when the request is too short to carry an argument, so such a request for a panel
    // gets the first one.
    std::int32_t argument = 0;
    if (request.size() >= 9)
        argument = static_cast<std::int32_t>(request[5] | request[6] << 8 | request[7] << 16 |
                                             static_cast<std::uint32_t>(request[8]) << 24);
    std::vector<std::uint8_t> reply(kReplyLength, 0);
    // This is the message's own first byte. sendToEngine puts the wire length in front of it, so
    // the engine receives 17, 17, kReplyType and so on.
    reply[0] = static_cast<std::uint8_t>(kReplyLength);
    reply[1] = kReplyType;
    reply[2] = 0xFF;
    reply[3] = 0xFF;
    reply[4] = subCommand;
    switch (subCommand) {
        case kCountPanels: reply[5] = static_cast<std::uint8_t>(m_options.panels.size()); break;
        case kGetPanel: {
            // An index outside the panels gets no reply at all, not an empty one.
            if (argument < 0 || static_cast<std::size_t>(argument) >= m_options.panels.size()) return;
            const Panel& panel = m_options.panels[static_cast<std::size_t>(argument)];
            const auto identity = panel.identity();
            // The identity fills bytes 5 to 12 and the link, little-endian, bytes 13 to 16, which
            // makes up the 17 bytes exactly.
            std::copy(identity.begin(), identity.end(), reply.begin() + 5);
            for (int i = 0; i < 4; ++i)
                reply[static_cast<std::size_t>(13 + i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(panel.link) >> (8 * i));
            break;
        }
        case kFirstBoot: reply[5] = m_options.firstBoot ? 1 : 0; break;
        default: return;  // the other requests need no answer
    }
    sendToEngine(reply);
}

}  // namespace korvane::testkit
