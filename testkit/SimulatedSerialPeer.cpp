/*
 * Plays the far end of a serial line over a Unix socket in the suite's dev folder, one connected
 * port at a time. A service thread runs the connection: it accepts, receives frames into
 * m_received and m_state, sends what a write could not finish, and drops the line. Test threads
 * read, write, change the modem lines and wait for states or events, and rouse the service thread
 * through an eventfd when its poll set has to change. m_writeMutex guards sending and m_mutex the
 * received data, state and events; where both are held, m_writeMutex is taken first.
 */
#include "testkit/SimulatedSerialPeer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "platform/SuiteRoot.h"
#include "platform/UnixSocketAddress.h"

namespace fs = std::filesystem;
using korvane::platform::Clock;
using korvane::platform::ModemLines;
using korvane::platform::SerialFrame;
using korvane::platform::SerialFrameKind;
using korvane::platform::SerialStatus;
using korvane::platform::SerialTransfer;
using korvane::platform::UnixSocketAddress;

namespace korvane::testkit {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Whether a simulator still listens on the socket at path.
bool hungUp(int fd) {
    // No events are asked for, since poll reports POLLHUP and POLLERR regardless, and the zero
    // timeout makes this a look without a wait.
    pollfd pfd{fd, 0, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR)) != 0;
}

// Connecting is the test: a socket file whose owner is gone refuses the connection.
bool isListening(const fs::path& path) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) fail("socket");
    const UnixSocketAddress address(path);
    const bool listening = ::connect(probe, address.get(), address.size()) == 0;
    ::close(probe);
    return listening;
}

}  // namespace

SimulatedSerialPeer::SimulatedSerialPeer(int comNumber) : SimulatedSerialPeer(comNumber, Options{}) {}

SimulatedSerialPeer::SimulatedSerialPeer(int comNumber, Options options)
    : m_comNumber(comNumber), m_options(options) {
    if (comNumber < platform::SerialPort::kFirstCom || comNumber > platform::SerialPort::kLastCom) {
        throw std::invalid_argument("no such COM port number: " + std::to_string(comNumber));
    }
    const fs::path dev = platform::SuiteRoot::path() / "dev";
    fs::create_directories(dev);
    m_path = dev / platform::SerialPort::comName(comNumber);

    std::error_code ec;
    // Looks at the entry itself without following a link. A socket nobody answers on is a leftover
    // and is removed, because bind fails on a path that exists; anything else is left alone and
    // reported.
    const fs::file_status existing = fs::symlink_status(m_path, ec);
    if (fs::exists(existing)) {
        if (!fs::is_socket(existing)) {
            throw std::runtime_error(m_path.string() + " is a device link, not a simulator's line");
        }
        if (isListening(m_path)) throw std::runtime_error(m_path.string() + " is served by another simulator");
        fs::remove(m_path);
    }

    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0) fail("socket");
    {
        const UnixSocketAddress address(m_path);
        if (::bind(m_listen, address.get(), address.size()) != 0 || ::listen(m_listen, 8) != 0) {
            // close may change errno, which fail reads.
            const int error = errno;
            ::close(m_listen);
            errno = error;
            fail("listen on " + m_path.string());
        }
    }
    struct stat info {};
    // Kept so that the destructor can tell this socket file from one made later at the same path.
    if (::stat(m_path.c_str(), &info) == 0) m_socketInode = info.st_ino;
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0) {
        ::close(m_listen);
        fail("eventfd");
    }
    m_thread = std::thread([this] { run(); });
}

SimulatedSerialPeer::~SimulatedSerialPeer() {
    {
        // Set under the lock, so that a reader cannot test m_stop, miss the notification and then
        // go to sleep.
        std::lock_guard guard(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    wake();
    m_thread.join();
    if (m_conn >= 0) ::close(m_conn);
    ::close(m_listen);
    ::close(m_wake);
    // Remove the socket only while it is still the one this peer made.
    struct stat info {};
    if (::lstat(m_path.c_str(), &info) == 0 && info.st_ino == m_socketInode) ::unlink(m_path.c_str());
}

void SimulatedSerialPeer::wake() {
    const std::uint64_t one = 1;
    // The counter adds up, so several wakes before the next poll cost one round. A write that
    // finds it full can be ignored, as the descriptor is readable then anyway.
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

// --- service thread ------------------------------------------------------------------------

void SimulatedSerialPeer::run() {
    while (!m_stop) {
        pollfd fds[3] = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}, {-1, 0, 0}};
        if (m_conn >= 0) {
            bool full;
            {
                std::lock_guard guard(m_mutex);
                // While the received data is full nothing more is read, and the sender is held
                // back by its own filling socket.
                full = throttled();
            }
            if (!full) m_hangUpWhileFull = false;
            short events = 0;
            if (!full) events |= POLLIN;
            // A hang-up cannot be taken while the received data is full; the line is dropped
            // once the simulator has read its way down to it.
            if (m_tailPending && !m_hangUpWhileFull) events |= POLLOUT;
            // Left out altogether when there is nothing to ask: a hung-up socket would end each
            // poll at once, even with no events requested, and the loop would spin.
            if (events != 0) fds[2] = {m_conn, events, 0};
        }
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        if (fds[0].revents != 0) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
        }
        if (m_stop) break;
        if (m_dropRequested.exchange(false) && m_conn >= 0) {
            dropConnection();
            continue;
        }
        // The current line first: a port that closed and opens again at once finds its old
        // connection gone, not busy.
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            const short revents = fds[2].revents;
            if ((revents & POLLOUT) != 0) {
                // A writer holding the lock sends the tail itself.
                std::unique_lock lock(m_writeMutex, std::try_to_lock);
                // Without the lock the service thread goes on, instead of waiting behind a writer
                // that may itself be waiting on the socket.
                if (lock) {
                    m_writer.flushTail();
                    m_tailPending = m_writer.hasTail();
                }
            }
            // A hang-up goes through receiveFrames too, so that what was sent before the close is
            // still read.
            if ((fds[2].events & POLLIN) != 0 && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                receiveFrames();
            } else if ((revents & (POLLHUP | POLLERR)) != 0) {
                // Stops the requests for POLLOUT, which would report the same hang-up again and
                // again until there is room.
                m_hangUpWhileFull = true;
            }
        }
        if ((fds[1].revents & POLLIN) != 0) acceptPorts();
    }
}

void SimulatedSerialPeer::acceptPorts() {
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            fail("accept on " + m_path.string());
        }
        if (m_conn >= 0 && hungUp(m_conn)) {
            // The holder has closed, and what it sent waits behind the full buffer: take all
            // of it (no more than the socket held) before the line passes on.
            {
                std::lock_guard guard(m_mutex);
                // The receive limit is set aside here, so m_received can hold more than
                // receiveLimit afterwards.
                m_reader.receive(m_conn, std::numeric_limits<std::size_t>::max(),
                                 [this](SerialFrameKind kind, std::span<const std::uint8_t> payload) {
                                     return onFrame(kind, payload);
                                 });
            }
            m_cv.notify_all();
            dropConnection();
        }
        if (m_conn >= 0) {
            // The line is held: a second opener is told so, as an exclusive device would.
            std::uint8_t busy[SerialFrame::kHeaderSize];
            SerialFrame::header(busy, SerialFrameKind::Busy, 0);
            [[maybe_unused]] const ssize_t n = ::send(fd, busy, sizeof busy, MSG_DONTWAIT | MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        adopt(fd);
    }
}

void SimulatedSerialPeer::adopt(int fd) {
    // With m_writeMutex held, a line change is either already in the greeting or follows it as a
    // frame of its own.
    std::lock_guard writeGuard(m_writeMutex);
    m_conn = fd;
    m_reader.reset();
    m_writer.reset(fd);
    std::lock_guard guard(m_mutex);
    platform::SerialHello hello;
    hello.directionControl = m_options.directionControl;
    hello.lines = m_state.lines;
    m_writer.sendFrame(SerialFrameKind::Hello, SerialFrame::hello(hello));
    m_tailPending = m_writer.hasTail();
    m_state.connected = true;
    ++m_state.connections;
    record(SerialPeerEvent::Kind::Connected);
    m_cv.notify_all();
}

void SimulatedSerialPeer::receiveFrames() {
    platform::SerialFrameReader::Result result;
    {
        std::lock_guard guard(m_mutex);
        const std::size_t held = m_received.size() - m_receivedHead;
        // The room left: a limit of 100 with 30 bytes unread gives 70. The comparison keeps the
        // unsigned difference from wrapping when more than the limit is held.
        const std::size_t budget = held < m_options.receiveLimit ? m_options.receiveLimit - held : 0;
        result = m_reader.receive(m_conn, budget, [this](SerialFrameKind kind, std::span<const std::uint8_t> payload) {
            return onFrame(kind, payload);
        });
    }
    // Outside the lock: the woken reader takes it at once.
    m_cv.notify_all();
    // Done after the scope above, because dropConnection takes m_writeMutex and then m_mutex
    // itself.
    if (result == platform::SerialFrameReader::Result::Closed) dropConnection();
}

bool SimulatedSerialPeer::onFrame(SerialFrameKind kind, std::span<const std::uint8_t> payload) {
    // Runs with m_mutex held by the caller. False means a payload that could not be read, and
    // leaves the state as it was; kinds not listed are passed over with true.
    switch (kind) {
        case SerialFrameKind::Data:
            if (m_receivedHead == m_received.size()) {
                m_received.clear();
                m_receivedHead = 0;
            }
            m_received.insert(m_received.end(), payload.begin(), payload.end());
            m_state.bytesReceived += payload.size();
            return true;
        case SerialFrameKind::Settings: {
            const auto settings = SerialFrame::readSettings(payload);
            if (!settings) return false;
            m_state.settings = *settings;
            // Recorded after the change, so the event's copy of the state already shows it.
            record(SerialPeerEvent::Kind::Settings);
            return true;
        }
        case SerialFrameKind::OutputLines: {
            const auto lines = SerialFrame::readOutputLines(payload);
            if (!lines) return false;
            m_state.rts = lines->first;
            m_state.dtr = lines->second;
            record(SerialPeerEvent::Kind::OutputLines);
            return true;
        }
        case SerialFrameKind::Flush: {
            const auto which = SerialFrame::readFlush(payload);
            if (!which) return false;
            ++m_state.flushes;
            record(SerialPeerEvent::Kind::Flush, *which);
            return true;
        }
        case SerialFrameKind::Break:
            ++m_state.breaks;
            record(SerialPeerEvent::Kind::Break);
            return true;
        case SerialFrameKind::DirectionControl: {
            const auto direction = SerialFrame::readDirection(payload);
            if (!direction) return false;
            m_state.direction = *direction;
            record(SerialPeerEvent::Kind::DirectionControl);
            return true;
        }
        default:
            return true;
    }
}

void SimulatedSerialPeer::dropConnection() {
    // Wakes a writer waiting on the socket, so the lock below comes free.
    ::shutdown(m_conn, SHUT_RDWR);
    std::lock_guard writeGuard(m_writeMutex);
    ::close(m_conn);
    m_conn = -1;
    m_writer.reset(-1);
    m_tailPending = false;
    m_reader.reset();
    m_hangUpWhileFull = false;
    std::lock_guard guard(m_mutex);
    // The port's outputs fall with the connection. Unread bytes, the last settings and the
    // simulator's own lines stay, so data that came before the hang-up can still be read.
    m_state.connected = false;
    m_state.rts = false;
    m_state.dtr = false;
    m_state.direction = {};
    record(SerialPeerEvent::Kind::Disconnected);
    m_cv.notify_all();
}

void SimulatedSerialPeer::record(SerialPeerEvent::Kind kind, platform::SerialQueue flushed) {
    if (m_options.eventLimit == 0) return;
    // The oldest event makes way: with a limit of 2, a third event leaves the second and third.
    if (m_events.size() >= m_options.eventLimit) m_events.pop_front();
    m_events.push_back(SerialPeerEvent{kind, m_state, flushed});
}

bool SimulatedSerialPeer::throttled() const {
    return m_received.size() - m_receivedHead >= m_options.receiveLimit;
}

// --- simulator side ------------------------------------------------------------------------

SerialTransfer SimulatedSerialPeer::read(std::span<std::uint8_t> buffer, Millis timeout, std::size_t atLeast) {
    // Capped at the buffer's size, since more could never be delivered. With a buffer of 10 and
    // atLeast 4, six waiting bytes come back as 6 and Ok; three at the time-out come back as 3 and
    // TimedOut.
    const std::size_t need = std::min(atLeast, buffer.size());
    std::unique_lock lock(m_mutex);
    const bool enough = Clock::instance().waitFor(m_cv, lock, timeout, [&] {
        return m_received.size() - m_receivedHead >= need || m_stop;
    });
    // The service thread stops taking data while the buffer is full; it hears when there is
    // room again.
    const bool wasFull = throttled();
    const std::size_t count = std::min(m_received.size() - m_receivedHead, buffer.size());
    if (count > 0) std::memcpy(buffer.data(), m_received.data() + m_receivedHead, count);
    m_receivedHead += count;
    // The read part is cut off only once it is more than half, so fewer bytes are moved than were
    // read: with 100 held and 60 read, 40 move.
    if (m_receivedHead == m_received.size()) {
        m_received.clear();
        m_receivedHead = 0;
    } else if (m_receivedHead > m_received.size() / 2) {
        m_received.erase(m_received.begin(), m_received.begin() + static_cast<std::ptrdiff_t>(m_receivedHead));
        m_receivedHead = 0;
    }
    const bool nowFull = throttled();
    lock.unlock();
    // Only the step from full to not full needs a wake, as the service thread can then ask for
    // POLLIN again.
    if (wasFull && !nowFull) wake();
    return {count, enough && count >= need ? SerialStatus::Ok : SerialStatus::TimedOut};
}

std::size_t SimulatedSerialPeer::available() const {
    std::lock_guard guard(m_mutex);
    return m_received.size() - m_receivedHead;
}

SerialTransfer SimulatedSerialPeer::write(std::span<const std::uint8_t> data, Millis timeout) {
    // A negative time-out counts as zero. The deadline is fixed before the lock is taken, so time
    // spent behind another writer counts too.
    const std::uint64_t deadline =
        Clock::instance().uptimeMs() + static_cast<std::uint64_t>(std::max<Millis::rep>(timeout.count(), 0));
    std::lock_guard guard(m_writeMutex);
    if (m_conn < 0) return {0, SerialStatus::Disconnected};
    const SerialTransfer result = m_writer.sendData(data, deadline);
    m_tailPending = m_writer.hasTail();
    // The service thread sends the rest once the socket takes it, but has to be woken to ask for
    // POLLOUT.
    if (m_tailPending) wake();
    return result;
}

void SimulatedSerialPeer::setLines(const ModemLines& lines) {
    changeLines([&](ModemLines& current) { current = lines; });
}

void SimulatedSerialPeer::setCts(bool on) {
    changeLines([on](ModemLines& lines) { lines.cts = on; });
}

void SimulatedSerialPeer::setDsr(bool on) {
    changeLines([on](ModemLines& lines) { lines.dsr = on; });
}

void SimulatedSerialPeer::setRi(bool on) {
    changeLines([on](ModemLines& lines) { lines.ri = on; });
}

void SimulatedSerialPeer::setDcd(bool on) {
    changeLines([on](ModemLines& lines) { lines.dcd = on; });
}

void SimulatedSerialPeer::changeLines(const std::function<void(ModemLines&)>& change) {
    // Held from the change to the send, so that frames leave in the order in which the lines
    // changed.
    std::lock_guard writeGuard(m_writeMutex);
    ModemLines lines;
    {
        std::lock_guard guard(m_mutex);
        change(m_state.lines);
        lines = m_state.lines;
        m_cv.notify_all();
    }
    if (m_conn < 0) return;  // the next port hears of them in the greeting
    const std::uint8_t bits = SerialFrame::inputLines(lines);
    m_writer.sendFrame(SerialFrameKind::InputLines, std::span(&bits, 1));
    m_tailPending = m_writer.hasTail();
    if (m_tailPending) wake();
}

SerialPeerState SimulatedSerialPeer::state() const {
    std::lock_guard guard(m_mutex);
    return m_state;
}

bool SimulatedSerialPeer::waitFor(const std::function<bool(const SerialPeerState&)>& pred, Millis timeout) const {
    std::unique_lock lock(m_mutex);
    // pred runs with m_mutex held, so it should look only at the state it is given.
    return Clock::instance().waitFor(m_cv, lock, timeout, [&] { return pred(m_state); });
}

std::optional<SerialPeerEvent> SimulatedSerialPeer::nextEvent(Millis timeout) {
    std::unique_lock lock(m_mutex);
    // Events queue up, so one that came before the call is returned at once, oldest first.
    if (!Clock::instance().waitFor(m_cv, lock, timeout, [&] { return !m_events.empty(); })) return std::nullopt;
    SerialPeerEvent event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

void SimulatedSerialPeer::disconnect() {
    // The service thread does the closing, so this asks for it and waits until the state shows it,
    // for at most ten seconds by Clock.
    m_dropRequested = true;
    wake();
    waitFor([](const SerialPeerState& s) { return !s.connected; }, std::chrono::seconds(10));
}

}  // namespace korvane::testkit
