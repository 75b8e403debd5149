#pragma once
// The LTC reader box on a serial port, polled on a thread of its own: the poll byte 0xE9, then
// the 7-byte reply (SerialTimecodeReply). Good replies go to the owner; bad sums are dropped; a
// port that is not open is opened again every 100 ms, and a port the system says is not open
// waits 15 s. The port is COM(max("ComPort", 3) + 6). Every wait ends at once when the reader
// is told to stop.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/base/FastCriticalSection.h"
#include "deskengine/links/SerialTimecodeReply.h"

namespace korvane {

class CSerialPortAdaptor;

class CSerialTimecodeReader {
public:
    static constexpr std::uint32_t kReadTimeoutMs = 50;
    static constexpr std::uint32_t kReopenPauseMs = 101;
    static constexpr std::uint32_t kNotOpenedPauseMs = 15000;

    using ReplySink = std::function<void(const SerialTimecodeReply&)>;

    explicit CSerialTimecodeReader(ReplySink owner);
    ~CSerialTimecodeReader();
    CSerialTimecodeReader(const CSerialTimecodeReader&) = delete;
    CSerialTimecodeReader& operator=(const CSerialTimecodeReader&) = delete;

    // The COM number from the operator's "ComPort" setting.
    static int ReadComNumber();

    // With run set, starts the thread unless one runs; with run clear, stops it and waits for it.
    void Start(bool run);
    bool IsRunning() const;
    SerialTimecodeReply GetLastReply() const;
    // Replies taken and dropped so far, for the tests.
    std::uint64_t GetGoodReplies() const;
    std::uint64_t GetBadReplies() const;

private:
    void Run();
    // Waits on the suite clock; false when told to stop.
    bool Pause(std::uint32_t ms);

    ReplySink m_Owner;
    mutable CFastCriticalSection m_Lock;  // the last reply and the counts
    SerialTimecodeReply m_LastReply;
    std::uint64_t m_nGood = 0;
    std::uint64_t m_nBad = 0;
    mutable std::mutex m_StopLock;
    std::condition_variable m_StopSignal;
    bool m_bStop = false;
    std::thread m_Thread;
};

}  // namespace korvane
