#pragma once
// The base of every byte stream of the suite: TCP sockets, memory channels, console-link
// adaptors, the automation engine's PC links and the panels' serial ports. Owners hold a
// device through this class, call its operations and catch CGenericCommunicationsDeviceError
// at the loop that owns the link. The base also reads and writes the tag byte that starts
// every tag message, and reports tags to the tag debugger window when asked to.
//
// Transports read by one thread and written by another hold the read lock around a whole Read
// and the write lock around a whole Write; the tag sender holds the write lock around a whole
// tag message. The base itself takes neither.

#include <array>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/devices/DeviceEvent.h"
#include "common/base/EventLogEntry.h"
#include "common/base/FastCriticalSection.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/Tag.h"
#include "platform/sync/WakeSignal.h"

namespace korvane {

class ConsoleLinkSwitches;

class CGenericCommunicationsDevice {
public:
    // The tag debugger is the top-level window of this class.
    static constexpr const char* kTagDebuggerClass = "ZULServerTagDebugger";

    // The device's events.
    enum EventIndex { SpareEvent = 0, AbortEvent = 1, DataEvent = 2, AckEvent = 3, EventCount = 4 };
    // What a report to the tag debugger says happened.
    enum TagReport : std::uint8_t { TagReceived = 0, TagSent = 1, LinkControl0Done = 4, LinkControl1Done = 5 };

    // Told of each block SendFile has sent: bytes so far and the file's size.
    using SendFileProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

    CGenericCommunicationsDevice();
    virtual ~CGenericCommunicationsDevice();
    CGenericCommunicationsDevice(const CGenericCommunicationsDevice&) = delete;
    CGenericCommunicationsDevice& operator=(const CGenericCommunicationsDevice&) = delete;

    // The operations every transport offers; the defaults suit a transport that has no use
    // for the operation.
    virtual int GetLinkDelay() const { return 0; }
    virtual bool IsOpen() const { return m_bOpen.load(); }
    // The event set while data waits to be read; nullptr once closed.
    virtual DeviceEvent* GetDataEvent();
    // Throws a CGenericCommunicationsDeviceError carrying the code.
    [[noreturn]] virtual void ThrowError(int code);
    // Makes the four events: unnamed, auto-reset, not set.
    virtual void CreateEvents();
    // Abort sets the abort event, which ends the waits of a transport's reads with
    // LinkReadAborted; ResetAbort makes the device usable again. False once the abort event
    // is closed.
    virtual bool ResetAbort();
    virtual bool Abort();
    virtual bool CloseAbortEvent();
    // Called by the tag sender after each message.
    virtual void Flush() {}
    virtual int BytesAvailable() { return 0; }
    virtual int GetHandle() = 0;
    virtual bool CheckAutomationLink() { return true; }
    virtual bool CheckFileServerLink() { return true; }
    virtual int ProbeLink(int /*attempts*/) { return 1; }
    virtual void LinkControl2() {}
    virtual void LinkControl1() {}
    virtual void WriteBlock(const std::uint8_t* /*data*/, std::uint32_t /*length*/) {}
    virtual void SendFile(const std::string& /*path*/, bool /*sendLength*/, const SendFileProgress& /*progress*/) {}
    // In seconds; -1 waits without limit (the serial adaptor takes milliseconds).
    virtual void SetTimeout(int /*seconds*/) {}
    virtual void LinkControl0() {}
    virtual void DiscardInput() {}
    // For an owner that serves several links from one thread and sleeps while all are quiet:
    // a transport whose own thread takes in the data (a receive thread, a channel's writer)
    // signals this each time something arrives for the owner to read. nullptr stops it.
    void SetArrivalSignal(std::shared_ptr<platform::WakeSignal> signal) {
        std::lock_guard lock(m_ArrivalMutex);
        m_pArrivalSignal = std::move(signal);
    }
    // Waits until something may be there to read, wake is signalled or the time-out passes.
    // A transport read straight from its connection watches the connection too; the others
    // wait on wake alone, since their arrivals signal it.
    virtual void WaitForInput(platform::WakeSignal& wake, std::chrono::milliseconds timeout) { wake.wait(timeout); }

    // The argument means what the transport says: card index, port, link number, wait flag,
    // COM number.
    virtual void Open(int argument) = 0;
    virtual void Close() = 0;
    virtual void Write(const void* data, int length) = 0;
    // got holds the number of bytes read, also when the read ends with an error.
    virtual void Read(void* buffer, std::uint32_t length, std::uint32_t& got) = 0;
    // Waits as Read does for the first byte, then takes what has come, up to length, without
    // waiting for the rest: a reader with a buffer takes a burst of messages in one call. The
    // default takes one byte, for transports that cannot tell what has come.
    virtual void ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) {
        Read(buffer, length == 0 ? 0 : 1, got);
    }
    // Hands the stream's bytes to take one at a time, in order, until take answers false (that
    // byte is taken too), for a reader that must not read past the end of what it reads (a
    // frame) and cannot know it before. Waits and fails for each byte as Read does; a byte
    // Read does not deliver throws GenericLinkError. The default reads a byte a call; a
    // transport that holds what it has received hands that out in one call.
    virtual void ReadWhile(const std::function<bool(std::uint8_t)>& take);
    // Where each write waits for the reader to take its block (a memory channel), writes the
    // block and returns at once: the next write waits for it to be taken first. Elsewhere the
    // same as Write.
    virtual void WriteAhead(const void* data, int length) { Write(data, length); }
    // Whether the reader has taken every block written ahead (always, where writes do not wait).
    virtual bool IsWriteTaken() { return true; }
    virtual void Reopen(int /*argument*/) {}

    // One tag byte, alone on the wire: no link of the suite puts a marker or a length in front
    // of a tag. A short read throws GenericLinkError.
    void ReadTag(std::uint8_t& tag);
    void WriteTag(std::uint8_t tag);
    void ReadTagArguments(CTag& tag) { tag.ReadFrom(*this); }
    void WriteTagArguments(CTag& tag) { tag.WriteTo(*this); }
    // Posts one report to the tag debugger window: wParam the calling thread's id, lParam the
    // tag in bits 0-15, the link in bits 16-23 and the kind in bits 24-31. Posted, never sent:
    // the link's thread does not wait for a diagnostic window (nothing reads its answer). True
    // when the debugger's queue took the report; false without a debugger window.
    bool NotifyTagDebugger(std::uint16_t tag, std::uint8_t link, std::uint8_t kind);

    std::int32_t GetLinkNumber() const { return m_nLinkNumber; }
    void SetLinkNumber(std::int32_t number) { m_nLinkNumber = number; }
    bool GetTagDebugging() const { return m_bTagDebugging; }
    std::uint32_t GetTagDebugMessage() const { return m_nTagDebugMessage; }
    // Flag and message number go together: the reports are sent with that message.
    void SetTagDebugging(bool on, std::uint32_t message) {
        m_bTagDebugging = on;
        m_nTagDebugMessage = message;
    }
    const std::string& GetName() const { return m_strName; }
    CFastCriticalSection& GetReadLock() { return m_ReadLock; }
    CFastCriticalSection& GetWriteLock() { return m_WriteLock; }
    CEventLogEntry& GetEventLog() { return m_EventLog; }

protected:
    void SignalArrival() {
        std::shared_ptr<platform::WakeSignal> signal;
        {
            std::lock_guard lock(m_ArrivalMutex);
            signal = m_pArrivalSignal;
        }
        if (signal) signal->signal();
    }

    std::atomic<bool> m_bOpen{false};
    std::int32_t m_nLinkNumber = -1;
    bool m_bTagDebugging = false;
    std::uint32_t m_nTagDebugMessage = 0;
    std::array<DeviceEvent, EventCount> m_hEvents;
    CFastCriticalSection m_ReadLock;
    CFastCriticalSection m_WriteLock;
    std::string m_strName;
    CEventLogEntry m_EventLog;

private:
    friend class ConsoleLinkSwitches;
    // The console-link switches the device carries, which set this as they are made: every
    // console message read or written looks at them, and a cross-cast each time costs more
    // than the framing of a short message.
    ConsoleLinkSwitches* m_pLinkSwitches = nullptr;
    // A plain lock rather than std::atomic<std::shared_ptr>: the library's atomic form hides its
    // lock from ThreadSanitizer, and the lock is taken once per arrival, never contended for long.
    std::mutex m_ArrivalMutex;
    std::shared_ptr<platform::WakeSignal> m_pArrivalSignal;
};

}  // namespace korvane
