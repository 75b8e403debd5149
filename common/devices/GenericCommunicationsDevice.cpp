/*
 * Builds the shared part of a link device on the virtual Read and Write that a transport supplies.
 * The constructor makes the events, the abort calls act on one of them, and the tag calls move one
 * byte and then, if tag debugging is on, report it. Reports follow the transfer, so a tag that
 * failed to cross the link is not reported.
 */
#include "common/devices/GenericCommunicationsDevice.h"

#include <unistd.h>

#include <optional>

#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

// The debugger's window, kept across reports and looked up again once it is gone.
std::atomic<platform::WindowHandle> g_tagDebugger{0};

// Devices share the kept handle, hence the atomic; two threads searching at once merely repeat the
// lookup. A failed search stores 0, so the next report searches again.
std::optional<platform::WindowHandle> findTagDebugger() {
    const platform::WindowHandle kept = g_tagDebugger.load();
    if (kept != 0 && platform::WindowDirectory::isWindow(kept)) return kept;
    const std::optional<platform::WindowEntry> found = platform::WindowDirectory::find(
        CGenericCommunicationsDevice::kTagDebuggerClass);
    g_tagDebugger.store(found ? found->handle : 0);
    if (!found) return std::nullopt;
    return found->handle;
}

}  // namespace

// During construction the call reaches this class's CreateEvents, even if a derived class
// overrides it.
CGenericCommunicationsDevice::CGenericCommunicationsDevice() { CreateEvents(); }

CGenericCommunicationsDevice::~CGenericCommunicationsDevice() { CloseAbortEvent(); }

// The pointer leads into the device's own array and must not outlive the device.
DeviceEvent* CGenericCommunicationsDevice::GetDataEvent() {
    DeviceEvent& event = m_hEvents[DataEvent];
    return event.isOpen() ? &event : nullptr;
}

void CGenericCommunicationsDevice::ThrowError(int code) { throw Error(code); }

void CGenericCommunicationsDevice::CreateEvents() {
    for (DeviceEvent& event : m_hEvents) event = DeviceEvent::unnamed(platform::ResetMode::Auto);
}

bool CGenericCommunicationsDevice::ResetAbort() { return m_hEvents[AbortEvent].reset(); }

bool CGenericCommunicationsDevice::Abort() { return m_hEvents[AbortEvent].set(); }

bool CGenericCommunicationsDevice::CloseAbortEvent() {
    const bool wasOpen = m_hEvents[AbortEvent].isOpen();
    m_hEvents[AbortEvent].close();
    return wasOpen;
}

// At least one byte is read before take can stop the loop. With 5, 7, 0, 9 waiting and a take that
// refuses 0, three bytes are consumed and 9 stays for the next read.
void CGenericCommunicationsDevice::ReadWhile(const std::function<bool(std::uint8_t)>& take) {
    std::uint8_t byte = 0;
    do {
        std::uint32_t got = 0;
        Read(&byte, 1, got);
        if (got != 1) ThrowError(Error::GenericLinkError);
    } while (take(byte));
}

void CGenericCommunicationsDevice::ReadTag(std::uint8_t& tag) {
    std::uint32_t got = 0;
    Read(&tag, 1, got);
    if (got < 1) ThrowError(Error::GenericLinkError);
    // Only the low byte of the link number fits the report: the unset number -1 shows as 255.
    if (m_bTagDebugging) NotifyTagDebugger(tag, static_cast<std::uint8_t>(m_nLinkNumber & 0xFF), TagReceived);
}

void CGenericCommunicationsDevice::WriteTag(std::uint8_t tag) {
    Write(&tag, 1);
    if (m_bTagDebugging) NotifyTagDebugger(tag, static_cast<std::uint8_t>(m_nLinkNumber & 0xFF), TagSent);
}

bool CGenericCommunicationsDevice::NotifyTagDebugger(std::uint16_t tag, std::uint8_t link, std::uint8_t kind) {
    try {
        const std::optional<platform::WindowHandle> window = findTagDebugger();
        if (!window) return false;
        // Tag 91 sent on link 2 gives 91 + 2 * 65536 + 1 * 16777216 = 16908379.
        const std::int64_t lParam = static_cast<std::int64_t>(tag) | (static_cast<std::int64_t>(link) << 16) |
                                    (static_cast<std::int64_t>(kind) << 24);
        const auto wParam = static_cast<std::uint64_t>(::gettid());
        return platform::MessageBus::post(*window, m_nTagDebugMessage, wParam, lParam) ==
               platform::MessageBus::PostResult::Posted;
    } catch (const std::system_error&) {
        // The debugger is a diagnostic: a failure to reach it never breaks the link.
        return false;
    }
}

}  // namespace korvane
