/*
 * Runs a worker thread that writes the poll byte, reads and checks the reply, stores it and passes
 * it to the owner's callback. Two locks divide the shared state: m_StopLock guards the stop flag
 * that Pause waits on, and m_Lock guards the last reply and the counters that other threads read.
 * The port is a local of the thread, so no other thread touches it.
 */
#include "deskengine/links/SerialTimecodeReader.h"

#include <algorithm>

#include "common/base/FastSingleLock.h"
#include "common/base/LogNewThread.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/devices/SerialPortAdaptor.h"
#include "platform/process/Thread.h"
#include "platform/system/Clock.h"

namespace korvane {

CSerialTimecodeReader::CSerialTimecodeReader(ReplySink owner) : m_Owner(std::move(owner)) {}

// Joins the thread before the members it uses are destroyed.
CSerialTimecodeReader::~CSerialTimecodeReader() { Start(false); }

// With no setting the result is max(0, 3) + 6 = 9; a setting of 5 gives 11.
int CSerialTimecodeReader::ReadComNumber() {
    int comPort = 0;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, ComPortOffsetValueName, comPort, 0);
    return std::max(comPort, 3) + 6;
}

// Stopping joins the thread, so it must not be called from the owner's callback, which runs on
// that thread.
void CSerialTimecodeReader::Start(bool run) {
    if (run) {
        if (m_Thread.joinable()) return;
        {
            std::lock_guard lock(m_StopLock);
            // Cleared before the thread exists, or a restarted thread would see the old stop and
            // end at once.
            m_bStop = false;
        }
        m_Thread = std::thread([this] { Run(); });
        return;
    }
    {
        std::lock_guard lock(m_StopLock);
        m_bStop = true;
    }
    m_StopSignal.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

bool CSerialTimecodeReader::IsRunning() const { return m_Thread.joinable(); }

// A stop that is already set returns false without waiting.
bool CSerialTimecodeReader::Pause(std::uint32_t ms) {
    std::unique_lock lock(m_StopLock);
    platform::Clock::instance().waitFor(m_StopSignal, lock, platform::Clock::Millis(ms), [this] { return m_bStop; });
    return !m_bStop;
}

// Returns a copy; until the first good reply its bytes are all zero.
SerialTimecodeReply CSerialTimecodeReader::GetLastReply() const {
    CFastSingleLock lock(m_Lock);
    return m_LastReply;
}

std::uint64_t CSerialTimecodeReader::GetGoodReplies() const {
    CFastSingleLock lock(m_Lock);
    return m_nGood;
}

std::uint64_t CSerialTimecodeReader::GetBadReplies() const {
    CFastSingleLock lock(m_Lock);
    return m_nBad;
}

void CSerialTimecodeReader::Run() {
    LogNewThread("LTC");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::AboveNormal);
    auto port = std::make_unique<CSerialPortAdaptor>(kReadTimeoutMs);
    port->SetName("LTC");
    const int comNumber = ReadComNumber();
    port->Open(comNumber);
    for (;;) {
        {
            std::lock_guard lock(m_StopLock);
            if (m_bStop) break;
        }
        if (!port->IsOpen()) {
            port->Open(comNumber);
            if (!Pause(kReopenPauseMs)) break;
            continue;
        }
        try {
            const std::uint8_t poll = SerialTimecodeReply::kPollByte;
            port->Write(&poll, 1);
            std::array<std::uint8_t, SerialTimecodeReply::kSize> reply{};
            std::uint32_t got = 0;
            port->Read(reply.data(), static_cast<std::uint32_t>(reply.size()), got);
            // A short read becomes a link error and not a bad sum, so m_nBad counts only full
            // replies that fail the check.
            if (got < reply.size()) port->ThrowError(CGenericCommunicationsDeviceError::GenericLinkError);
            const auto decoded = SerialTimecodeReply::Decode(reply);
            if (!decoded) {
                CFastSingleLock lock(m_Lock);
                ++m_nBad;
            } else {
                {
                    CFastSingleLock lock(m_Lock);
                    m_LastReply = *decoded;
                    ++m_nGood;
                }
                // Called with m_Lock released, so the owner may call GetLastReply, which already
                // returns this reply. A slow owner delays the next poll.
                m_Owner(*decoded);
            }
            if (!Pause(1)) break;
        } catch (const CGenericCommunicationsDeviceError& e) {
            // Other errors, such as a short read, fall through to the next poll without a pause.
            if (e.GetErrorCode() == CGenericCommunicationsDeviceError::LinkNotOpened) {
                if (!Pause(kNotOpenedPauseMs)) break;
                port->Close();
                port->Open(comNumber);
            }
        }
    }
    port->Close();
}

}  // namespace korvane
