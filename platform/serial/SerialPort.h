#pragma once
// One serial line, named the way the suite names it: COM port numbers. COMn is the suite
// root's dev/COMn when that entry exists (a link an operator or a udev rule made, or the socket
// of a simulator), else /dev/ttyS<n-1>. A Unix socket there is a simulated line; anything else
// is a terminal device driven through termios.
//
// Every operation is safe from several threads; a read and a write may run at the same time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/serial/SerialSettings.h"
#include "platform/sync/WaitDeadline.h"
#include "platform/sync/WakeSignal.h"

namespace korvane::platform {

class SerialPort;

struct SerialOpenResult {
    std::unique_ptr<SerialPort> port;  // null when the open failed
    std::filesystem::path path;        // the path opened or tried
    std::error_code error;             // why it failed
    std::string step;                  // what failed, e.g. "open", "not a serial device"

    // A failed open: errno-style error and the step that failed.
    static SerialOpenResult failure(const std::filesystem::path& path, int error, std::string step);

    explicit operator bool() const { return port != nullptr; }
    // "<path>: <step>: <error message>", for logs and the user.
    std::string reason() const;
};

class SerialPort {
public:
    using Millis = std::chrono::milliseconds;

    // The COM numbers the suite can name.
    static constexpr int kFirstCom = 1;
    static constexpr int kLastCom = 255;

    virtual ~SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // "COM3", "com3" and "\\.\COM12" name ports 3 and 12; anything else (a bare "COM", "COM3A",
    // "COM0", "LPT1") names none.
    static std::optional<int> comNumber(std::string_view name);
    static std::string comName(int comNumber);
    // The path that COMn opens. The root's dev/ entry is matched ignoring case.
    static std::filesystem::path pathOf(int comNumber);
    // Opens COMn exclusively, raw, at the given settings. RTS and DTR are raised, as a terminal
    // device raises them on open.
    static SerialOpenResult open(int comNumber, const SerialSettings& settings = {});

    const std::filesystem::path& path() const { return m_path; }
    virtual bool isSimulated() const = 0;

    SerialSettings settings() const;
    // Changes rate and framing on the open port. Throws std::invalid_argument for settings
    // out of range, std::system_error when the driver does not take them.
    void configure(const SerialSettings& settings);

    // Reads into buffer as `timeouts` says; see ReadTimeouts. A signal on `wake` (left for its
    // owner to take) ends at once the wait for a simulated line's far end that comes before the
    // time-outs start, so that a reader asked to stop is not held by a simulator that lags.
    SerialTransfer read(std::span<std::uint8_t> buffer, const ReadTimeouts& timeouts,
                        const WakeSignal* wake = nullptr);
    // Hands data to the line, waiting at most `timeout` for room. The count is what the
    // driver took.
    SerialTransfer write(std::span<const std::uint8_t> data, Millis timeout);
    // The same, handed to the driver in pieces of at most `piece` bytes (0: one piece). The
    // pieces of one write go in as few system calls as the device allows: a terminal device
    // queues them all at once, a simulated line carries each piece as its own data frame.
    SerialTransfer write(std::span<const std::uint8_t> data, std::size_t piece, Millis timeout);
    // Waits until the bytes written have left the port. False when that takes longer than
    // `timeout` (at the port's rate) or the line is gone.
    virtual bool drain(Millis timeout) = 0;
    // Throws away what has been received and not read, or written and not yet sent.
    virtual void flush(SerialQueue which) = 0;
    virtual void sendBreak() = 0;

    // False when the port has no such line or the line is gone.
    virtual bool setRts(bool on) = 0;
    virtual bool setDtr(bool on) = 0;
    // nullopt when the port has no modem lines or the line is gone.
    virtual std::optional<ModemLines> modemLines() = 0;
    // Hands the switching of the line's direction (RTS at rtsWhileSending while the
    // transmitter sends, the other level otherwise) to the driver. False when the driver
    // cannot; the caller then switches RTS itself.
    virtual bool enableDirectionControl(bool rtsWhileSending) = 0;

    // How a wait for a change of the input lines ended.
    enum class LineWait {
        Changed,      // a line differs from what the caller saw, or the line is gone
        Woken,        // the wake signal was given (it is left for its owner to take)
        TimedOut,     // the deadline passed on the suite's clock
        Unsupported,  // the device gives no notice of line changes: the caller looks itself
    };
    // Waits until one of the input lines (CTS, DSR, RI, DCD) differs from `seen`, `wake` (if
    // any) is signalled, or the deadline passes, so that a thread that waits for a panel to
    // raise CTS sleeps instead of looking every millisecond. One thread waits at a time.
    virtual LineWait waitForLineChange(const ModemLines& seen, const WaitDeadline& deadline,
                                       const WakeSignal* wake) = 0;

protected:
    SerialPort(std::filesystem::path path, const SerialSettings& settings);

    // The descriptor a wait may watch for the signal; -1 without one.
    static int descriptorOf(const WakeSignal* wake) { return wake != nullptr ? wake->descriptor() : -1; }

    struct Received {
        std::size_t count = 0;
        bool gone = false;  // the line is gone and nothing more will come
    };
    // What the line holds now, without waiting.
    virtual Received readAvailable(std::span<std::uint8_t> buffer) = 0;
    // Returns when something may be readable (or the line broke), or at deadlineMs.
    virtual void waitReadable(std::uint64_t deadlineMs) = 0;
    // Where a read's time-outs start, in uptimeMs terms: the moment the bytes written so far
    // are with the far end. A device's are on the wire at once; a simulated line's far end is
    // a thread that may not have run yet, and the wait for it is no part of the time-out; a
    // signal on `wake` ends that wait.
    virtual std::uint64_t readStartMs(const WakeSignal* wake) = 0;
    virtual SerialTransfer writeUntil(std::span<const std::uint8_t> data, std::size_t piece,
                                      std::uint64_t deadlineMs) = 0;
    virtual void applySettings(const SerialSettings& settings) = 0;

private:
    std::filesystem::path m_path;
    mutable std::mutex m_settingsMutex;
    SerialSettings m_settings;
};

}  // namespace korvane::platform
