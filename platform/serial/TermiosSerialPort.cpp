#include "platform/serial/TermiosSerialPort.h"

// The kernel's termios2 (any rate through BOTHER) cannot share a unit with <termios.h>.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/sync/FdPoll.h"
#include "platform/system/Clock.h"
#include "platform/sync/WakeSignal.h"

namespace korvane::platform {

struct TermiosSerialPort::Rs485 {
    serial_rs485 config;
};

namespace {

// The driver has no such function: a pseudo-terminal has no modem lines, most UARTs have no
// direction control.
bool isUnsupported(int error) {
    return error == ENOTTY || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP ||
           error == ENOSYS;
}

// The device went away under the open port (a USB adaptor unplugged, a terminal hung up).
bool isGone(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE; }

struct RateCode {
    std::uint32_t rate;
    unsigned code;
};

// Rates with a code of their own; any other goes through BOTHER. Some drivers read only the
// codes, so a rate that has one uses it.
constexpr RateCode kRateCodes[] = {
    {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
    {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
    {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
    {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
    {4000000, B4000000},
};

unsigned rateCode(std::uint32_t rate) {
    for (const RateCode& entry : kRateCodes) {
        if (entry.rate == rate) return entry.code;
    }
    return BOTHER;
}

// Ends the driver's wait for a line change, which has no time-out of its own: a signal whose
// handler does nothing interrupts it (SIGURG: ignored by default, and raised by the system only
// for sockets that ask for it, which no part of the suite does).
constexpr int kLineWatchSignal = SIGURG;

void installLineWatchSignal() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the interrupted wait returns EINTR
        ::sigaction(kLineWatchSignal, &action, nullptr);
    });
}

}  // namespace

// One thread per port sleeps in TIOCMIWAIT and signals every change it returns for; the port's
// waiter watches that signal with its own wake and deadline. A change in the instant between two
// of the driver's waits can be missed: the waiter then sees it at its deadline.
class TermiosSerialPort::LineWatch {
public:
    explicit LineWatch(int fd) {
        installLineWatchSignal();
        m_thread = std::thread([this, fd] { run(fd); });
    }
    ~LineWatch() {
        m_stop = true;
        // A signal that comes just before the thread enters the driver's wait is lost: it is
        // sent again until the thread has ended.
        while (!m_ended.load()) {
            ::pthread_kill(m_thread.native_handle(), kLineWatchSignal);
            m_endedSignal.wait(std::chrono::milliseconds(1));
        }
        m_thread.join();
    }
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    bool supported() const { return !m_unsupported.load(); }
    WakeSignal& changes() { return m_changes; }

private:
    void run(int fd) {
        constexpr int kInputLines = TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CD;
        while (!m_stop.load()) {
            if (::ioctl(fd, TIOCMIWAIT, kInputLines) == 0) {
                m_changes.signal();
            } else if (errno != EINTR) {
                // No notice from this driver, or the device is gone: the waiter looks itself.
                m_unsupported = true;
                m_changes.signal();
                break;
            }
        }
        m_ended = true;
        m_endedSignal.signal();
    }

    WakeSignal m_changes;
    WakeSignal m_endedSignal;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_unsupported{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

SerialOpenResult TermiosSerialPort::open(const std::filesystem::path& path,
                                         const SerialSettings& settings) {
    try {
        settings.validate();
    } catch (const std::invalid_argument& e) {
        return SerialOpenResult::failure(path, EINVAL, e.what());
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return SerialOpenResult::failure(path, errno, "open");
    termios2 current{};
    if (::ioctl(fd, TCGETS2, &current) != 0) {
        const int error = errno;
        ::close(fd);
        return SerialOpenResult::failure(path, error, "not a serial device");
    }
    // TIOCEXCL keeps other openers out, but not a privileged one; the advisory lock holds
    // between the suite's own programs whoever runs them.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return SerialOpenResult::failure(path, error, "in use by another program");
    }
    ::ioctl(fd, TIOCEXCL);
    std::unique_ptr<TermiosSerialPort> port(new TermiosSerialPort(path, fd, settings));
    try {
        port->applySettings(settings);
    } catch (const std::system_error& e) {
        return SerialOpenResult::failure(path, e.code().value(), "settings " + settings.toString() + " refused");
    }
    // A terminal raises both on open; say so for devices that left them as they were.
    port->setDtr(true);
    port->setRts(true);
    SerialOpenResult result;
    result.path = path;
    result.port = std::move(port);
    return result;
}

TermiosSerialPort::TermiosSerialPort(std::filesystem::path path, int fd, const SerialSettings& settings)
    : SerialPort(std::move(path), settings), m_fd(fd) {}

TermiosSerialPort::~TermiosSerialPort() {
    m_lineWatch.reset();
    if (m_savedRs485) ::ioctl(m_fd, TIOCSRS485, &m_savedRs485->config);
    ::close(m_fd);
}

void TermiosSerialPort::applySettings(const SerialSettings& settings) {
    termios2 t{};
    if (::ioctl(m_fd, TCGETS2, &t) != 0) {
        throw std::system_error(errno, std::generic_category(), "read serial settings");
    }
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                        IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD |
                                        (CBAUD << IBSHIFT));
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[settings.dataBits - 5] | CREAD | CLOCAL;
    if (settings.parity != Parity::None) t.c_cflag |= PARENB;
    if (settings.parity == Parity::Odd) t.c_cflag |= PARODD;
    if (settings.stopBits == StopBits::Two) t.c_cflag |= CSTOPB;
    const unsigned code = rateCode(settings.baudRate);
    t.c_cflag |= code | (code << IBSHIFT);
    t.c_ispeed = t.c_ospeed = settings.baudRate;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::ioctl(m_fd, TCSETS2, &t) != 0) {
        throw std::system_error(errno, std::generic_category(), "apply serial settings");
    }
    termios2 taken{};
    if (::ioctl(m_fd, TCGETS2, &taken) != 0) {
        throw std::system_error(errno, std::generic_category(), "read serial settings");
    }
    // A driver answers a rate it cannot make with the nearest it can; a line at the wrong
    // rate only produces garbage, so that is a refusal.
    const double ratio = static_cast<double>(taken.c_ospeed) / settings.baudRate;
    if (std::fabs(ratio - 1.0) > 0.02) {
        throw std::system_error(EINVAL, std::generic_category(),
                                "the driver set " + std::to_string(taken.c_ospeed) + " baud");
    }
}

SerialPort::Received TermiosSerialPort::readAvailable(std::span<std::uint8_t> buffer) {
    Received received;
    while (received.count < buffer.size()) {
        const ssize_t got = ::read(m_fd, buffer.data() + received.count, buffer.size() - received.count);
        if (got > 0) {
            received.count += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) {
            received.gone = true;  // hung up
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (isGone(errno)) {
            received.gone = true;
            break;
        }
        throw std::system_error(errno, std::generic_category(), "serial read " + path().string());
    }
    return received;
}

void TermiosSerialPort::waitReadable(std::uint64_t deadlineMs) { FdPoll::until(m_fd, POLLIN, deadlineMs); }

std::uint64_t TermiosSerialPort::readStartMs(const WakeSignal*) { return Clock::instance().uptimeMs(); }

SerialTransfer TermiosSerialPort::writeUntil(std::span<const std::uint8_t> data, std::size_t /*piece*/,
                                             std::uint64_t deadlineMs) {
    // The driver queues what it is given and sends it at the line's rate: pieces mean nothing
    // to it, and all of them go in one call.
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(m_fd, data.data() + done, data.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && isGone(errno)) return {done, SerialStatus::Disconnected};
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            throw std::system_error(errno, std::generic_category(), "serial write " + path().string());
        }
        const short events = FdPoll::until(m_fd, POLLOUT, deadlineMs);
        if (events == 0) return {done, SerialStatus::TimedOut};
        if ((events & POLLOUT) == 0 && (events & (POLLHUP | POLLERR)) != 0) {
            return {done, SerialStatus::Disconnected};
        }
    }
    return {done, SerialStatus::Ok};
}

bool TermiosSerialPort::drain(Millis timeout) {
    int queued = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0) {
        if (isGone(errno)) return false;
        queued = 0;
    }
    const SerialSettings s = settings();
    const std::uint64_t bitsPerByte = 1u + s.dataBits + (s.parity != Parity::None ? 1u : 0u) +
                                      static_cast<unsigned>(s.stopBits);
    const std::uint64_t needMs = static_cast<std::uint64_t>(queued) * bitsPerByte * 1000u / s.baudRate;
    if (timeout.count() < 0 || needMs > static_cast<std::uint64_t>(timeout.count())) return false;
    // Flow control is off, so the kernel's wait is bounded by the rate.
    return ::ioctl(m_fd, TCSBRK, 1) == 0;
}

void TermiosSerialPort::flush(SerialQueue which) {
    const int queue = which == SerialQueue::Input ? TCIFLUSH : which == SerialQueue::Output ? TCOFLUSH : TCIOFLUSH;
    if (::ioctl(m_fd, TCFLSH, queue) != 0 && !isGone(errno)) {
        throw std::system_error(errno, std::generic_category(), "serial flush " + path().string());
    }
}

void TermiosSerialPort::sendBreak() {
    if (::ioctl(m_fd, TCSBRK, 0) != 0 && !isGone(errno) && !isUnsupported(errno)) {
        throw std::system_error(errno, std::generic_category(), "serial break " + path().string());
    }
}

bool TermiosSerialPort::setLine(int bit, bool on) {
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
    if (isUnsupported(errno) || isGone(errno)) return false;
    throw std::system_error(errno, std::generic_category(), "serial modem line " + path().string());
}

bool TermiosSerialPort::setRts(bool on) { return setLine(TIOCM_RTS, on); }
bool TermiosSerialPort::setDtr(bool on) { return setLine(TIOCM_DTR, on); }

std::optional<ModemLines> TermiosSerialPort::modemLines() {
    int bits = 0;
    if (::ioctl(m_fd, TIOCMGET, &bits) != 0) {
        if (isUnsupported(errno) || isGone(errno)) return std::nullopt;
        throw std::system_error(errno, std::generic_category(), "serial modem status " + path().string());
    }
    return ModemLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RI) != 0,
                      (bits & TIOCM_CD) != 0};
}

SerialPort::LineWait TermiosSerialPort::waitForLineChange(const ModemLines& seen, const WaitDeadline& deadline,
                                                          const WakeSignal* wake) {
    // A device without modem lines has nothing to wait for.
    if (!modemLines()) return LineWait::Unsupported;
    LineWatch* watch = nullptr;
    {
        std::lock_guard guard(m_lineWatchMutex);
        if (!m_lineWatch) m_lineWatch = std::make_unique<LineWatch>(m_fd);
        watch = m_lineWatch.get();
    }
    for (;;) {
        // What the watcher signalled before the lines are read again is in what is read.
        watch->changes().take();
        if (!watch->supported()) return LineWait::Unsupported;
        const std::optional<ModemLines> lines = modemLines();
        if (!lines || *lines != seen) return LineWait::Changed;
        pollfd fds[2] = {{descriptorOf(&watch->changes()), POLLIN, 0}, {descriptorOf(wake), POLLIN, 0}};
        if (FdPoll::untilAny(fds, deadline) == 0) return LineWait::TimedOut;
        if ((fds[1].revents & POLLIN) != 0) return LineWait::Woken;
    }
}

bool TermiosSerialPort::enableDirectionControl(bool rtsWhileSending) {
    std::lock_guard guard(m_rs485Mutex);
    serial_rs485 before{};
    if (::ioctl(m_fd, TIOCGRS485, &before) != 0) return false;
    serial_rs485 wanted{};
    wanted.flags = SER_RS485_ENABLED | (rtsWhileSending ? SER_RS485_RTS_ON_SEND : SER_RS485_RTS_AFTER_SEND);
    if (::ioctl(m_fd, TIOCSRS485, &wanted) != 0) return false;
    if (!m_savedRs485) m_savedRs485 = std::make_unique<Rs485>(Rs485{before});
    serial_rs485 taken{};
    if (::ioctl(m_fd, TIOCGRS485, &taken) != 0 || (taken.flags & SER_RS485_ENABLED) == 0) {
        ::ioctl(m_fd, TIOCSRS485, &m_savedRs485->config);
        m_savedRs485.reset();
        return false;
    }
    return true;
}

}  // namespace korvane::platform
