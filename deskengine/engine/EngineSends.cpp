/*
 * Carries the engine's outgoing records and tags to sockets and a tag sender that it owns. The
 * record sends answer false when their link cannot take the record. The tag sends answer nothing:
 * a device error from the tag sender ends here as a trace line and a call to the callback given at
 * construction. Closing a link leaves its pointer null, which the later record sends test for.
 */
#include "deskengine/engine/EngineSends.h"

#include <array>
#include <string>
#include <utility>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/SocketComms.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/links/AutomationTagSender.h"

namespace korvane {

namespace {

bool SendRecord(CSocketComms* socket, int a, int b, int c, int d) {
    if (socket == nullptr) return false;
    // Each cast keeps the value modulo 256, so 300 goes out as 44 and -1 as 255, with no sign to
    // the caller that it was cut.
    const std::array<std::uint8_t, 4> record{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                             static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
    return socket->Send(record);
}

// Takes the owning pointer by reference so that the member itself ends up null; a second close
// then does nothing.
void Close(std::unique_ptr<CSocketComms>& socket) {
    if (socket) socket->Abort();
    socket.reset();
}

}  // namespace

CEngineSends::CEngineSends(Sockets sockets, bool automationLink, const std::atomic<bool>& greeted,
                           CGenericCommunicationsDevice* writeLink, std::chrono::milliseconds tagTime,
                           TagLinkError onTagLinkError)
    : m_bAutomationLink(automationLink),
      m_OnTagLinkError(std::move(onTagLinkError)),
      m_pScreen(std::move(sockets.screen)),
      m_pPreampLink(std::move(sockets.preampLink)),
      m_pPreampHui(std::move(sockets.preampHui)),
      // The record tags wait in the connection's (or the memory channel's) queue for a writer of
      // its own: a MixEngine that stops reading holds up no pass, and is dropped after tagTime.
      m_pTagSender(std::make_unique<CAutomationTagSender>(&greeted, writeLink, tagTime)) {}

// Defined here because the header only forward-declares the socket and tag sender classes, and
// deleting them through unique_ptr needs their full types.
CEngineSends::~CEngineSends() = default;

bool CEngineSends::SendToScreen(std::span<const std::uint8_t> bytes) {
    if (m_pScreen == nullptr || !m_pScreen->IsOpen()) return false;
    return m_pScreen->Send(bytes);
}

void CEngineSends::SendMixEngineTag(const ByteArray& message) {
    if (!m_bAutomationLink) return;
    // The error is caught for each message, so a caller sending many blocks in a row goes on to
    // its next one.
    try {
        m_pTagSender->SendEncoded(message);
    } catch (const CGenericCommunicationsDeviceError& error) {
        LogIfTracing(std::string("Tag not sent: ") + error.what());
        m_OnTagLinkError(error);
    }
}

void CEngineSends::ReleaseMixEngineTags() {
    try {
        m_pTagSender->Release();
    } catch (const CGenericCommunicationsDeviceError& error) {
        LogIfTracing(std::string("Tags not sent: ") + error.what());
        m_OnTagLinkError(error);
    }
}

bool CEngineSends::SendPreampLinkRecord(int a, int b, int c, int d) {
    return SendRecord(m_pPreampLink.get(), a, b, c, d);
}

bool CEngineSends::SendPreampHuiRecord(int a, int b, int c, int d) {
    return SendRecord(m_pPreampHui.get(), a, b, c, d);
}

void CEngineSends::ClosePreampLinks() {
    Close(m_pPreampLink);
    Close(m_pPreampHui);
}

void CEngineSends::CloseScreenLink() { Close(m_pScreen); }

}  // namespace korvane
