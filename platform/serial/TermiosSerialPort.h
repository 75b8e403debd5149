#pragma once
// A serial port that is a terminal device: a UART, a USB adaptor, or a pseudo-terminal in
// tests. Raw bytes, no flow control, any rate the driver takes.

#include <filesystem>
#include <optional>

#include "platform/serial/SerialPort.h"

namespace korvane::platform {

class TermiosSerialPort final : public SerialPort {
public:
    // Opens the device exclusively and non-blocking, checks that it is a terminal and applies
    // the settings. A failure says which step and why.
    static SerialOpenResult open(const std::filesystem::path& path, const SerialSettings& settings);
    ~TermiosSerialPort() override;

    bool isSimulated() const override { return false; }
    bool drain(Millis timeout) override;
    void flush(SerialQueue which) override;
    void sendBreak() override;
    bool setRts(bool on) override;
    bool setDtr(bool on) override;
    std::optional<ModemLines> modemLines() override;
    bool enableDirectionControl(bool rtsWhileSending) override;
    // On a driver that gives notice of line changes (TIOCMIWAIT; most UARTs and USB adaptors
    // do) the wait sleeps until one comes; a device without modem lines or without the notice
    // (a pseudo-terminal) is Unsupported.
    LineWait waitForLineChange(const ModemLines& seen, const WaitDeadline& deadline, const WakeSignal* wake) override;

private:
    TermiosSerialPort(std::filesystem::path path, int fd, const SerialSettings& settings);

    Received readAvailable(std::span<std::uint8_t> buffer) override;
    void waitReadable(std::uint64_t deadlineMs) override;
    std::uint64_t readStartMs(const WakeSignal* wake) override;
    SerialTransfer writeUntil(std::span<const std::uint8_t> data, std::size_t piece,
                              std::uint64_t deadlineMs) override;
    void applySettings(const SerialSettings& settings) override;

    bool setLine(int bit, bool on);

    int m_fd;
    // The thread that sleeps in the driver's wait for line changes, made by the first wait.
    class LineWatch;
    std::mutex m_lineWatchMutex;
    std::unique_ptr<LineWatch> m_lineWatch;
    // The driver keeps its direction control after close; what this port changed is put back.
    struct Rs485;
    std::unique_ptr<Rs485> m_savedRs485;
    std::mutex m_rs485Mutex;
};

}  // namespace korvane::platform
