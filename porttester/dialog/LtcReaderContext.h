#pragma once
// The LTC reader test: the reader box on port start + 6 answers each query byte 0xE9 with seven
// bytes (frames, seconds, minutes, hours in BCD, status bits, an 11-bit sum of those five). The
// context lives from the first click of the reader box to the end of the program; its thread
// polls the box and shows each new good reply, and counts the bad ones.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "common/devices/SerialPortAdaptor.h"
#include "platform/sync/Event.h"
#include "porttester/ports/LtcReply.h"

namespace korvane {

class CComPortProbeDlg;

class LtcReaderContext {
public:
    static constexpr std::uint32_t kTimeoutMs = 50;
    static constexpr std::uint32_t kBaudRate = 115200;

    LtcReaderContext(CComPortProbeDlg& owner, platform::Event& started, platform::Event& stop);
    ~LtcReaderContext();
    LtcReaderContext(const LtcReaderContext&) = delete;
    LtcReaderContext& operator=(const LtcReaderContext&) = delete;

    // Starts the reader thread (the previous run must have ended: its started event is reset).
    void Start();
    // Waits for the thread to end; the caller has signalled the stop event.
    void Join();

private:
    void Run();

    CComPortProbeDlg& m_owner;
    platform::Event& m_started;
    platform::Event& m_stop;
    std::mutex m_lastLock;
    std::array<std::uint8_t, 7> m_lastShown{};
    CSerialPortAdaptor m_port{kTimeoutMs, kBaudRate, false, false};
    std::thread m_thread;
};

}  // namespace korvane
