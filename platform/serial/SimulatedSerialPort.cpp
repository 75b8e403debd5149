#include "platform/serial/SimulatedSerialPort.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/system/Clock.h"
#include "platform/sync/FdPoll.h"
#include "platform/net/UnixSocketAddress.h"

namespace korvane::platform {

SerialOpenResult SimulatedSerialPort::open(const std::filesystem::path& path,
                                           const SerialSettings& settings) {
    try {
        settings.validate();
    } catch (const std::invalid_argument& e) {
        return SerialOpenResult::failure(path, EINVAL, e.what());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return SerialOpenResult::failure(path, errno, "socket");
    std::unique_ptr<SimulatedSerialPort> port(new SimulatedSerialPort(path, fd, settings));

    Clock& clock = Clock::instance();
    const std::uint64_t deadline = clock.uptimeMs() + static_cast<std::uint64_t>(kGreetingTimeout.count());
    try {
        const UnixSocketAddress address(path);
        for (;;) {
            if (::connect(fd, address.get(), address.size()) == 0) break;
            const int error = errno;
            if (error == EINTR) continue;
            // A full backlog: the simulator has not come round to accepting yet.
            if (error == EAGAIN && clock.uptimeMs() < deadline) {
                clock.sleep(Millis(1));
                continue;
            }
            return SerialOpenResult::failure(path, error, error == ECONNREFUSED ? "no simulator listens" : "connect");
        }
    } catch (const std::system_error& e) {
        return SerialOpenResult::failure(path, e.code().value(), "connect");
    }

    for (;;) {
        {
            std::lock_guard guard(port->m_inMutex);
            port->pump();
            if (port->m_busy) return SerialOpenResult::failure(path, EBUSY, "in use by another program");
            if (port->m_hello) break;
            if (port->m_gone) return SerialOpenResult::failure(path, ECONNRESET, "the simulator closed the line");
        }
        if (FdPoll::until(fd, POLLIN, deadline) == 0) {
            return SerialOpenResult::failure(path, ETIMEDOUT, "no greeting from the simulator");
        }
    }
    const std::vector<std::uint8_t> payload = SerialFrame::settings(settings);
    if (!port->sendControl(SerialFrameKind::Settings, payload) || !port->sendLines()) {
        return SerialOpenResult::failure(path, ECONNRESET, "the simulator closed the line");
    }
    SerialOpenResult result;
    result.path = path;
    result.port = std::move(port);
    return result;
}

SimulatedSerialPort::SimulatedSerialPort(std::filesystem::path path, int fd, const SerialSettings& settings)
    : SerialPort(std::move(path), settings), m_fd(fd) {
    m_writer.reset(fd);
}

SimulatedSerialPort::~SimulatedSerialPort() { ::close(m_fd); }

void SimulatedSerialPort::pump() {
    if (m_gone) return;
    const std::size_t held = m_received.size() - m_receivedHead;
    if (held >= kReceiveLimit) return;
    const auto result = m_reader.receive(m_fd, kReceiveLimit - held, [this](SerialFrameKind kind, std::span<const std::uint8_t> payload) {
        return onFrame(kind, payload);
    });
    if (result == SerialFrameReader::Result::Closed) m_gone = true;
}

bool SimulatedSerialPort::onFrame(SerialFrameKind kind, std::span<const std::uint8_t> payload) {
    switch (kind) {
        case SerialFrameKind::Data:
            if (m_receivedHead == m_received.size()) {
                m_received.clear();
                m_receivedHead = 0;
            }
            m_received.insert(m_received.end(), payload.begin(), payload.end());
            return true;
        case SerialFrameKind::InputLines: {
            const auto lines = SerialFrame::readInputLines(payload);
            if (!lines) return false;
            m_lines = *lines;
            return true;
        }
        case SerialFrameKind::Hello: {
            const auto hello = SerialFrame::readHello(payload);
            if (!hello) return false;
            m_hello = hello;
            m_lines = hello->lines;
            return true;
        }
        case SerialFrameKind::Busy:
            m_busy = true;
            return true;
        case SerialFrameKind::Handled: {
            const auto handled = SerialFrame::readHandled(payload);
            if (!handled) return false;
            m_handled = std::max(m_handled, *handled);
            return true;
        }
        default:
            // Kinds this side does not know are skipped, so the format can grow.
            return true;
    }
}

SerialPort::Received SimulatedSerialPort::readAvailable(std::span<std::uint8_t> buffer) {
    std::lock_guard guard(m_inMutex);
    // The read's start has just taken what the socket held: its first look hands that out.
    if (!std::exchange(m_justPumped, false)) pump();
    const std::size_t held = m_received.size() - m_receivedHead;
    const std::size_t count = std::min(held, buffer.size());
    if (count > 0) std::memcpy(buffer.data(), m_received.data() + m_receivedHead, count);
    m_receivedHead += count;
    if (m_receivedHead == m_received.size()) {
        m_received.clear();
        m_receivedHead = 0;
    } else if (m_receivedHead > kReceiveLimit / 2) {
        m_received.erase(m_received.begin(), m_received.begin() + static_cast<std::ptrdiff_t>(m_receivedHead));
        m_receivedHead = 0;
    }
    return {count, m_gone && m_receivedHead == m_received.size()};
}

void SimulatedSerialPort::waitReadable(std::uint64_t deadlineMs) {
    // A frame this port left half-sent goes on while it waits, so the simulator is never
    // kept waiting for a line change behind it. A writer that holds the lock sends it itself.
    const bool tail = m_tailPending;
    const short events = FdPoll::until(m_fd, static_cast<short>(POLLIN | (tail ? POLLOUT : 0)), deadlineMs);
    if ((events & POLLOUT) != 0) flushTailIfFree();
}

std::uint64_t SimulatedSerialPort::readStartMs(const WakeSignal* wake) {
    // The wait for the simulator's thread to run is real time whatever the suite's clock says:
    // a manual clock moved on by the test must not run it out.
    const auto limit = std::chrono::steady_clock::now() + kHandledTimeout;
    // The socket is read once the wait says it holds something: a reply to what was just
    // written is not there yet, and asking would only hear so.
    bool readable = false;
    for (;;) {
        {
            std::lock_guard guard(m_inMutex);
            m_justPumped = readable && !m_gone;
            if (readable) pump();
            if (m_handled >= m_written) m_backlog = false;
            // Data waiting ends the read at once, whatever the time-out; a line held back by the
            // simulator's flow control runs its time-outs as a device's do until it has caught up.
            const bool settled = m_gone || !m_hello || !m_hello->handledNotices || m_handled >= m_written ||
                                 m_receivedHead < m_received.size() || m_backlog;
            if (settled) break;
        }
        const auto left = std::chrono::ceil<Millis>(limit - std::chrono::steady_clock::now());
        if (left <= Millis(0)) break;
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {descriptorOf(wake), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) break;
        readable = ready != 0;
    }
    return Clock::instance().uptimeMs();
}

void SimulatedSerialPort::flushTailIfFree() {
    std::unique_lock lock(m_outMutex, std::try_to_lock);
    if (lock) {
        m_writer.flushTail();
        m_tailPending = m_writer.hasTail();
    }
}

SerialPort::LineWait SimulatedSerialPort::waitForLineChange(const ModemLines& seen, const WaitDeadline& deadline,
                                                            const WakeSignal* wake) {
    // What the port took last is looked at first; the socket is read only once the wait says
    // it holds something (anything it held already ends the wait at once).
    bool readable = false;
    for (;;) {
        bool full = false;
        {
            std::lock_guard guard(m_inMutex);
            if (readable) pump();
            if (m_gone || m_lines != seen) return LineWait::Changed;
            // A port that holds all it may of received data takes no more frames, so a line
            // change behind that data waits with it, as it would behind a driver's full buffer.
            full = m_received.size() - m_receivedHead >= kReceiveLimit;
        }
        const bool tail = m_tailPending;
        // Nothing to watch on the socket of a full port without a tail: only the signal and the
        // deadline can end the wait.
        pollfd fds[2] = {{full && !tail ? -1 : m_fd, static_cast<short>((full ? 0 : POLLIN) | (tail ? POLLOUT : 0)), 0},
                         {descriptorOf(wake), POLLIN, 0}};
        if (FdPoll::untilAny(fds, deadline) == 0) return LineWait::TimedOut;
        if ((fds[1].revents & POLLIN) != 0) return LineWait::Woken;
        if ((fds[0].revents & POLLOUT) != 0) flushTailIfFree();
        readable = (fds[0].revents & ~POLLOUT) != 0;
    }
}

SerialTransfer SimulatedSerialPort::writeUntil(std::span<const std::uint8_t> data, std::size_t piece,
                                              std::uint64_t deadlineMs) {
    std::lock_guard guard(m_outMutex);
    const SerialTransfer result = m_writer.sendData(data, piece, deadlineMs);
    m_tailPending = m_writer.hasTail();
    m_written += result.count;
    if (m_tailPending || result.status == SerialStatus::TimedOut) m_backlog = true;
    return result;
}

void SimulatedSerialPort::applySettings(const SerialSettings& settings) {
    const std::vector<std::uint8_t> payload = SerialFrame::settings(settings);
    if (!sendControl(SerialFrameKind::Settings, payload)) {
        throw std::system_error(EPIPE, std::generic_category(), "the simulator closed " + path().string());
    }
}

bool SimulatedSerialPort::sendControl(SerialFrameKind kind, std::span<const std::uint8_t> payload) {
    std::lock_guard guard(m_outMutex);
    const bool sent = m_writer.sendFrame(kind, payload);
    m_tailPending = m_writer.hasTail();
    return sent;
}

bool SimulatedSerialPort::sendLines() {
    std::lock_guard guard(m_outMutex);
    return sendLinesLocked();
}

bool SimulatedSerialPort::sendLinesLocked() {
    const std::uint8_t bits = SerialFrame::outputLines(m_rts, m_dtr);
    const bool sent = m_writer.sendFrame(SerialFrameKind::OutputLines, std::span(&bits, 1));
    m_tailPending = m_writer.hasTail();
    return sent;
}

bool SimulatedSerialPort::drain(Millis timeout) {
    const std::uint64_t deadline =
        Clock::instance().uptimeMs() + static_cast<std::uint64_t>(std::max<Millis::rep>(timeout.count(), 0));
    std::lock_guard guard(m_outMutex);
    const bool sent = m_writer.flushTail(deadline);
    m_tailPending = m_writer.hasTail();
    return sent;
}

void SimulatedSerialPort::flush(SerialQueue which) {
    if (which != SerialQueue::Output) {
        std::lock_guard guard(m_inMutex);
        pump();
        m_received.clear();
        m_receivedHead = 0;
    }
    // Written bytes are with the simulator once sent; it hears of the flush and may drop what
    // it has not yet taken in.
    const std::uint8_t bits = SerialFrame::flush(which);
    sendControl(SerialFrameKind::Flush, std::span(&bits, 1));
}

void SimulatedSerialPort::sendBreak() { sendControl(SerialFrameKind::Break, {}); }

bool SimulatedSerialPort::setRts(bool on) {
    std::lock_guard guard(m_outMutex);
    m_rts = on;
    return sendLinesLocked();
}

bool SimulatedSerialPort::setDtr(bool on) {
    std::lock_guard guard(m_outMutex);
    m_dtr = on;
    return sendLinesLocked();
}

std::optional<ModemLines> SimulatedSerialPort::modemLines() {
    std::lock_guard guard(m_inMutex);
    pump();
    if (m_gone) return std::nullopt;
    return m_lines;
}

bool SimulatedSerialPort::enableDirectionControl(bool rtsWhileSending) {
    {
        std::lock_guard guard(m_inMutex);
        if (!m_hello || !m_hello->directionControl) return false;
    }
    const std::uint8_t bits = SerialFrame::direction({true, rtsWhileSending});
    return sendControl(SerialFrameKind::DirectionControl, std::span(&bits, 1));
}

}  // namespace korvane::platform
