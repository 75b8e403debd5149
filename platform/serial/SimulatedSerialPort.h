#pragma once
// A serial port whose line is a simulator: the COMn entry is a Unix socket on which a
// simulator listens, and data and line changes travel both ways as frames (SerialFrame). It
// keeps no thread: the frames that come in are taken whenever the port is used.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/serial/SerialFrame.h"
#include "platform/serial/SerialFrameReader.h"
#include "platform/serial/SerialFrameWriter.h"
#include "platform/serial/SerialPort.h"

namespace korvane::platform {

class SimulatedSerialPort final : public SerialPort {
public:
    // Connects to the simulator listening on `path` and waits for its greeting. Fails when
    // nothing listens, when another port holds the line, or when no greeting comes in time.
    static SerialOpenResult open(const std::filesystem::path& path, const SerialSettings& settings);
    ~SimulatedSerialPort() override;

    // How long open waits for the simulator to take the connection.
    static constexpr Millis kGreetingTimeout{10000};
    // Received data kept before the port stops taking more from the simulator, as a driver's
    // receive buffer would fill; the simulator's writes then wait.
    static constexpr std::size_t kReceiveLimit = 1 << 20;
    // The longest a read waits for a simulator to deal with what it was sent before its own
    // time-out starts all the same: only a simulator that hangs takes this long.
    static constexpr Millis kHandledTimeout{10000};

    bool isSimulated() const override { return true; }
    bool drain(Millis timeout) override;
    void flush(SerialQueue which) override;
    void sendBreak() override;
    bool setRts(bool on) override;
    bool setDtr(bool on) override;
    std::optional<ModemLines> modemLines() override;
    bool enableDirectionControl(bool rtsWhileSending) override;
    // Line changes come as frames on the line's socket: the wait watches it.
    LineWait waitForLineChange(const ModemLines& seen, const WaitDeadline& deadline, const WakeSignal* wake) override;

private:
    SimulatedSerialPort(std::filesystem::path path, int fd, const SerialSettings& settings);

    Received readAvailable(std::span<std::uint8_t> buffer) override;
    void waitReadable(std::uint64_t deadlineMs) override;
    // Once the simulator has dealt with every data byte written (or has answered, or cannot
    // say so), or until `wake` is signalled: then a read's time-out measures the simulated
    // device, not the scheduler.
    std::uint64_t readStartMs(const WakeSignal* wake) override;
    SerialTransfer writeUntil(std::span<const std::uint8_t> data, std::size_t piece,
                              std::uint64_t deadlineMs) override;
    void applySettings(const SerialSettings& settings) override;

    // Takes what the simulator has sent. Called with m_inMutex held.
    void pump();
    // Sends what is left of a half-sent frame when the socket takes it, unless a writer is at it.
    void flushTailIfFree();
    bool onFrame(SerialFrameKind kind, std::span<const std::uint8_t> payload);
    bool sendControl(SerialFrameKind kind, std::span<const std::uint8_t> payload);
    bool sendLines();
    bool sendLinesLocked();  // m_outMutex held

    const int m_fd;

    std::mutex m_inMutex;
    SerialFrameReader m_reader;
    std::vector<std::uint8_t> m_received;
    std::size_t m_receivedHead = 0;
    ModemLines m_lines;
    std::optional<SerialHello> m_hello;
    bool m_busy = false;
    bool m_gone = false;
    std::uint64_t m_handled = 0;  // data bytes the simulator has dealt with, by its last notice
    bool m_justPumped = false;    // a read's start took what the socket held just now

    std::mutex m_outMutex;
    SerialFrameWriter m_writer;
    // Read by a waiting reader without the lock, which a writer may hold for its whole wait.
    std::atomic<bool> m_tailPending{false};
    bool m_rts = true;
    bool m_dtr = true;
    // Data bytes the link has taken from writes: read by a reader without the writer's lock.
    std::atomic<std::uint64_t> m_written{0};
    // A write found the line full (it timed out, or left a tail) since the simulator last
    // caught up with all written.
    std::atomic<bool> m_backlog{false};
};

}  // namespace korvane::platform
