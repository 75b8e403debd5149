#pragma once
// The far end of a simulated serial line, for simulators and tests: listens on the suite
// root's dev/COMn, takes the port that opens COMn (again after each close), carries data both
// ways, drives CTS/DSR/RI/DCD and reports what the port does with its side: rate and framing,
// RTS and DTR, flushes, breaks, direction control.
//
// Thread-safe. One service thread per peer waits on the socket and sleeps while nothing
// happens; data moves in large frames.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/SerialFrame.h"
#include "platform/SerialFrameReader.h"
#include "platform/SerialFrameWriter.h"
#include "platform/SerialSettings.h"

namespace korvane::testkit {

struct SerialPeerState {
    bool connected = false;
    unsigned connections = 0;  // opens of the line so far
    platform::SerialSettings settings;  // as the port last set them
    bool rts = false;  // the port's lines; both drop when it closes
    bool dtr = false;
    platform::SerialDirection direction;  // the direction control the port asked for
    platform::ModemLines lines;           // the lines this peer drives
    std::uint64_t bytesReceived = 0;      // data from ports, in all
    unsigned flushes = 0;
    unsigned breaks = 0;
};

struct SerialPeerEvent {
    enum class Kind { Connected, Disconnected, Settings, OutputLines, Flush, Break, DirectionControl };
    Kind kind;
    SerialPeerState state;  // just after the event; state.bytesReceived places it in the data
    platform::SerialQueue flushed = platform::SerialQueue::Both;  // for Flush
};

class SimulatedSerialPeer {
public:
    using Millis = std::chrono::milliseconds;

    struct Options {
        // Whether ports may hand the line's direction to this "driver".
        bool directionControl = true;
        // Received data held before the port's writes are made to wait.
        std::size_t receiveLimit = 1 << 20;
        // Events kept for nextEvent(); the oldest go first.
        std::size_t eventLimit = 4096;
    };

    // Creates the socket at <root>/dev/COMn. A stale socket left there is replaced; a live one,
    // or anything that is not a socket (an operator's device link), throws std::runtime_error.
    explicit SimulatedSerialPeer(int comNumber);
    SimulatedSerialPeer(int comNumber, Options options);
    // Closes the line and removes the socket.
    ~SimulatedSerialPeer();
    SimulatedSerialPeer(const SimulatedSerialPeer&) = delete;
    SimulatedSerialPeer& operator=(const SimulatedSerialPeer&) = delete;

    int comNumber() const { return m_comNumber; }
    const std::filesystem::path& path() const { return m_path; }

    // Waits up to `timeout` until min(atLeast, buffer size) bytes have come, then takes all that
    // is there up to the buffer's size. TimedOut (with what came) when too few came.
    platform::SerialTransfer read(std::span<std::uint8_t> buffer, Millis timeout, std::size_t atLeast = 1);
    std::size_t available() const;
    // Sends to the port, waiting at most `timeout` while it does not read. Disconnected when
    // no port has the line open.
    platform::SerialTransfer write(std::span<const std::uint8_t> data, Millis timeout);

    void setLines(const platform::ModemLines& lines);
    void setCts(bool on);
    void setDsr(bool on);
    void setRi(bool on);
    void setDcd(bool on);

    SerialPeerState state() const;
    // Waits until pred holds for the state; false at the time-out.
    bool waitFor(const std::function<bool(const SerialPeerState&)>& pred, Millis timeout) const;
    std::optional<SerialPeerEvent> nextEvent(Millis timeout);

    // Drops the port's connection, as a pulled cable would; the next open is taken again.
    // Returns when the line is down.
    void disconnect();

private:
    void run();
    void wake();
    void acceptPorts();
    void adopt(int fd);
    void receiveFrames();
    void dropConnection();
    bool onFrame(platform::SerialFrameKind kind, std::span<const std::uint8_t> payload);
    void changeLines(const std::function<void(platform::ModemLines&)>& change);
    void record(SerialPeerEvent::Kind kind, platform::SerialQueue flushed = platform::SerialQueue::Both);
    bool throttled() const;  // m_mutex held

    const int m_comNumber;
    const Options m_options;
    std::filesystem::path m_path;
    int m_listen = -1;
    int m_wake = -1;
    std::uint64_t m_socketInode = 0;

    // The connection: changed by the service thread alone, under m_writeMutex.
    int m_conn = -1;
    platform::SerialFrameReader m_reader;  // service thread only
    bool m_hangUpWhileFull = false;        // service thread only

    std::mutex m_writeMutex;  // taken before m_mutex when both are needed
    platform::SerialFrameWriter m_writer;
    std::atomic<bool> m_tailPending{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dropRequested{false};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    SerialPeerState m_state;
    std::vector<std::uint8_t> m_received;
    std::size_t m_receivedHead = 0;
    std::deque<SerialPeerEvent> m_events;

    std::thread m_thread;
};

}  // namespace korvane::testkit
