#pragma once
// A communications device over one COM port (platform::SerialPort: a terminal device or a
// simulated line). The console's panels share half-duplex lines, so the adaptor drives the line
// only while it transmits: RTS goes to the transmit level before a write and back to the
// receive level once the last bit has left, after a turn-around delay of about 12 bit times.
// Where the driver can switch the direction itself (the vendor control), the adaptor hands that
// job over and only reads and writes.
//
// Open, Write, Read, IsDataReady and Close hold the port lock for their whole run, so the poll
// thread, the muxer's firmware exchange and the boot scan never interleave their bytes. Time-outs
// are in milliseconds for this transport.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/base/FastCriticalSection.h"
#include "common/base/FastSingleLock.h"
#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/ConsoleLinkSwitches.h"
#include "platform/serial/SerialPort.h"

namespace korvane {

class CSerialPortAdaptor : public CGenericCommunicationsDevice, public ConsoleLinkSwitches {
public:
    CSerialPortAdaptor(std::uint32_t timeoutMs, std::uint32_t baudRate = 115200, bool vendorControl = false,
                       bool ctsReady = false);
    ~CSerialPortAdaptor() override;

    int GetHandle() override;
    // Milliseconds; kept while the port is closed.
    void SetTimeout(int milliseconds) override;
    // Opens COMn at the adaptor's baud rate, raw 8N1, unless a port is open already (then nothing
    // changes, not even the rate). A port that cannot be opened leaves the adaptor closed.
    void Open(int comNumber) override;
    void Close() override;
    // Writes in blocks of at most m_dwBlockSize bytes. Nothing happens while closed. A write the
    // line does not take within the time-out throws WriteTimeout, a line that is gone HardIOError;
    // either way the line is released to the receive level first.
    void Write(const void* data, int length) override;
    // Nothing arriving within the time-out throws ReadTimeout; a closed adaptor reads 0 bytes, a
    // line that is gone ends the read with what came. After Abort a read throws LinkReadAborted.
    void Read(void* buffer, std::uint32_t count, std::uint32_t& got) override;
    // What the line has brought goes out under one lock; the line is read only when it runs out.
    void ReadWhile(const std::function<bool(std::uint8_t)>& take) override;
    // Close, then Open on the same COM number at the new rate.
    void Reopen(int baudRate) override;
    // A read that waits, also for a simulated line's far end, ends within a read slice and
    // throws LinkReadAborted; ResetAbort lets reads wait again.
    bool Abort() override;
    bool ResetAbort() override;

    void SetName(std::string name) { m_strName = std::move(name); }
    // CTS on, on a port whose CTS tells that a panel has data.
    bool IsDataReady();
    // 1 when the port is open, built with the CTS query on and its CTS input is on; 0 otherwise,
    // also when the lines cannot be read. Under the port lock, so never amid a write or a read.
    int GetCTS();
    // The port's DSR input: 1 on, 0 off, closed or unreadable. Under the port lock.
    int GetDSR();
    // Raises or drops DTR; false when the port is closed or has no such line. Under the port lock.
    bool SetDTR(bool on);
    // How a wait for CTS ended.
    enum class DataWait { Ready, Woken, TimedOut, NoNotice };
    // Waits until CTS is on (Ready), `wake` is signalled (Woken; the signal stays for its owner)
    // or the time has passed (no time, no limit: nothing arms a timer that is never due), without
    // holding the port lock, so the port stays free for others meanwhile. NoNotice at once when
    // the port gives no notice of line changes (a device without it, a closed port, a port whose
    // CTS tells nothing): the caller then looks again itself.
    DataWait WaitForDataReady(std::optional<std::uint32_t> milliseconds, const platform::WakeSignal& wake);
    // Throws away what arrives until the time has passed (or the first read time-out).
    void DrainInput(std::uint32_t milliseconds);

    std::uint32_t GetTimeout() const { return m_dwTimeout; }
    std::uint32_t GetBaudRate() const { return m_dwBaudRate; }
    const std::string& GetPortName() const { return m_strPortName; }
    // Why the last Open failed; empty after a good one.
    const std::string& GetOpenError() const { return m_strOpenError; }
    bool IsDriverRts() const { return m_bDriverRts; }
    // RTS is at the transmit level.
    bool IsTransmitting() {
        CFastSingleLock lock(m_PortLock);
        return m_bTransmitting;
    }

    // The turn-around delay in microseconds for a baud rate: 12,000,000 / baud.
    static std::int32_t RtsDelayFor(std::uint32_t baudRate);

    std::atomic<std::int32_t> m_dwRtsDelay{104};
    std::atomic<std::uint32_t> m_dwBaudRate;
    std::atomic<std::uint32_t> m_dwBlockSize{1};
    bool m_bInvertRts = false;
    bool m_bNoRtsControl = false;
    bool m_bVendorControl;
    bool m_bCtsReady;

protected:
    CFastCriticalSection m_PortLock;
    bool m_bDriverRts = false;
    std::atomic<std::uint32_t> m_dwTimeout;

private:
    bool TransmitLevel() const { return !(m_bInvertRts || m_bVendorControl); }
    void ToTransmit();
    void ToReceive();
    [[noreturn]] void FailWrite(int code);

    // Shared with a wait for CTS, which holds the port without the lock: a Close meanwhile
    // releases it when that wait has ended.
    std::shared_ptr<platform::SerialPort> m_hPort;
    bool m_bTransmitting = true;
    std::string m_strPortName;
    std::string m_strOpenError;
    // What the port delivered beyond what a read asked for.
    std::array<std::uint8_t, 512> m_Received{};
    std::size_t m_nReceivedHead = 0;
    std::size_t m_nReceivedTail = 0;
    // The lines IsDataReady read last, for the wait for CTS that may follow it.
    std::optional<platform::ModemLines> m_LinesSeen;
    // Given with the abort event and left until ResetAbort, so that every read's wait ends.
    platform::WakeSignal m_AbortWake;
};

// Waits, without sleeping, at least the given microseconds; 0 or less returns at once.
void DelayMicroseconds(std::int32_t microseconds);

}  // namespace korvane
