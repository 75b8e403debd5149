/*
 * Turns a COM number into a path, opens the matching kind of port, and holds the read, write and
 * settings logic that both kinds share. open asks pathOf for the path and picks the simulated or
 * the termios class by whether a socket lies there. read and write turn relative time-outs into
 * deadlines on the uptime clock and leave the device work to virtual calls such as readAvailable,
 * waitReadable and writeUntil. The stored settings and the remembered folder walk each have their
 * own mutex.
 */
#include "platform/serial/SerialPort.h"

#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/system/Clock.h"
#include "platform/serial/SimulatedSerialPort.h"
#include "platform/system/SuiteRoot.h"
#include "platform/serial/TermiosSerialPort.h"

namespace fs = std::filesystem;

namespace korvane::platform {

namespace {

// The ports that the dev folder names otherwise than COMn (com7, COM007), by number, as its last
// walk found them: a reader that reopens a missing port ten times a second walks the folder
// again only when the folder has changed. A walk is kept only once the folder's time stamp is
// more than a second old, so a change made in the same tick as the walk is never hidden.
class DevFolderWalk {
public:
    std::optional<fs::path> find(const fs::path& dev, int comNumber) {
        struct stat folder {};
        // The stamp is taken before the walk: an entry added while the walk runs gives the folder
        // a newer stamp, and the next call walks again.
        const bool stamped = ::stat(dev.c_str(), &folder) == 0;
        std::lock_guard guard(m_mutex);
        if (!m_kept || !stamped || m_folder != dev || folder.st_mtim.tv_sec != m_changed.tv_sec ||
            folder.st_mtim.tv_nsec != m_changed.tv_nsec) {
            walk(dev);
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            m_changed = folder.st_mtim;
            // For a folder changed at second 100, a walk at second 101 is used once and not kept,
            // while one at 102 is.
            m_kept = stamped && now.tv_sec > folder.st_mtim.tv_sec + 1;
        }
        const auto it = m_ports.find(comNumber);
        if (it == m_ports.end()) return std::nullopt;
        return it->second;
    }

private:
    void walk(const fs::path& dev) {
        m_folder = dev;
        m_ports.clear();
        std::error_code ec;
        // The error_code forms keep a missing or unreadable folder from throwing; the map then
        // holds only what was found so far, perhaps nothing.
        for (fs::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec)) {
            if (const auto number = SerialPort::comNumber(it->path().filename().string()))
                m_ports.emplace(*number, it->path());  // the first one the walk meets
        }
    }

    std::mutex m_mutex;
    bool m_kept = false;
    fs::path m_folder;
    timespec m_changed{};
    std::map<int, fs::path> m_ports;
};

}  // namespace

SerialOpenResult SerialOpenResult::failure(const std::filesystem::path& path, int error, std::string step) {
    SerialOpenResult result;
    result.path = path;
    result.error = std::error_code(error, std::generic_category());
    result.step = std::move(step);
    return result;
}

std::string SerialOpenResult::reason() const {
    std::string text = path.string() + ": " + step;
    if (error) text += ": " + error.message();
    return text;
}

// At most three digits get through the length check, so the number cannot overflow: "COM007" gives
// 7, while "COM000" and "COM256" fail the range check.
std::optional<int> SerialPort::comNumber(std::string_view name) {
    if (name.size() > 4 && name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
    if (name.size() < 4 || name.size() > 6) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return std::nullopt;
    }
    int number = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number < kFirstCom || number > kLastCom) return std::nullopt;
    return number;
}

std::string SerialPort::comName(int comNumber) { return "COM" + std::to_string(comNumber); }

fs::path SerialPort::pathOf(int comNumber) {
    const fs::path dev = SuiteRoot::path() / "dev";
    const fs::path exact = dev / comName(comNumber);
    std::error_code ec;
    // A link whose device is unplugged still names this port: opening it then says what is
    // missing instead of quietly reaching another device.
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    // One walk is shared by all callers and lives as long as the process, which is what lets its
    // result be reused between opens.
    static DevFolderWalk walk;
    if (auto named = walk.find(dev, comNumber)) return std::move(*named);
    // COM numbers start at 1 and ttyS numbers at 0, so COM3 becomes /dev/ttyS2.
    return fs::path("/dev") / ("ttyS" + std::to_string(comNumber - 1));
}

SerialOpenResult SerialPort::open(int comNumber, const SerialSettings& settings) {
    if (comNumber < kFirstCom || comNumber > kLastCom) {
        SerialOpenResult result;
        result.path = comName(comNumber);
        result.step = "no such COM port number";
        result.error = std::make_error_code(std::errc::invalid_argument);
        return result;
    }
    const fs::path path = pathOf(comNumber);
    std::error_code ec;
    // fs::status follows links, so a link to a simulator's socket counts as a socket; a path that
    // cannot be examined does not, and goes to the termios class.
    if (fs::is_socket(fs::status(path, ec))) return SimulatedSerialPort::open(path, settings);
    return TermiosSerialPort::open(path, settings);
}

SerialPort::SerialPort(fs::path path, const SerialSettings& settings)
    : m_path(std::move(path)), m_settings(settings) {}

SerialSettings SerialPort::settings() const {
    std::lock_guard guard(m_settingsMutex);
    return m_settings;
}

void SerialPort::configure(const SerialSettings& settings) {
    settings.validate();
    // Held across both steps, so two callers cannot leave the device with one setting and
    // m_settings with the other. When applySettings throws, the old settings stay recorded.
    std::lock_guard guard(m_settingsMutex);
    applySettings(settings);
    m_settings = settings;
}

SerialTransfer SerialPort::read(std::span<std::uint8_t> buffer, const ReadTimeouts& timeouts,
                                const WakeSignal* wake) {
    Clock& clock = Clock::instance();
    const std::uint64_t start = readStartMs(wake);
    // A negative time-out is raised to 0 before the cast, which would otherwise make it a huge
    // unsigned wait.
    const std::uint64_t totalDeadline =
        start + static_cast<std::uint64_t>(std::max<Millis::rep>(timeouts.total.count(), 0));
    std::size_t got = 0;
    std::uint64_t lastByte = start;
    for (;;) {
        // The line is read before any deadline is checked, so even a total time-out of 0 returns
        // bytes that are already there.
        const Received received = readAvailable(buffer.subspan(got));
        if (received.count > 0) {
            got += received.count;
            lastByte = clock.uptimeMs();
        }
        if (got == buffer.size()) return {got, SerialStatus::Ok};
        if (received.gone) return {got, SerialStatus::Disconnected};
        std::uint64_t deadline = totalDeadline;
        bool byInterval = false;
        if (got > 0 && timeouts.interval) {
            const auto interval = static_cast<std::uint64_t>(std::max<Millis::rep>(timeouts.interval->count(), 0));
            if (interval == 0) return {got, SerialStatus::Ok};
            // The interval counts only when it ends before the total. With a total of 1000 ms and
            // an interval of 20, a last byte at 500 ends the read at 520 with Ok; one at 990
            // leaves the limit at 1000, and the result is TimedOut.
            if (lastByte + interval < deadline) {
                deadline = lastByte + interval;
                byInterval = true;
            }
        }
        if (clock.uptimeMs() >= deadline) return {got, byInterval ? SerialStatus::Ok : SerialStatus::TimedOut};
        // Waking promises no data, so the loop reads again and works out the deadline afresh.
        waitReadable(deadline);
    }
}

SerialTransfer SerialPort::write(std::span<const std::uint8_t> data, Millis timeout) {
    return write(data, 0, timeout);
}

SerialTransfer SerialPort::write(std::span<const std::uint8_t> data, std::size_t piece, Millis timeout) {
    if (data.empty()) return {0, SerialStatus::Ok};
    const std::uint64_t deadline =
        Clock::instance().uptimeMs() + static_cast<std::uint64_t>(std::max<Millis::rep>(timeout.count(), 0));
    // Data is not empty at this point, so writeUntil gets a piece of at least 1.
    return writeUntil(data, piece == 0 ? data.size() : piece, deadline);
}

}  // namespace korvane::platform
