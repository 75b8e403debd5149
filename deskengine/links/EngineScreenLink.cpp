/*
 * Carries packets from DeskScreen into m_Handler and gives that handler its way back into the
 * engine: sockets, mix setup, console commands and tracing. OnScreenPacket is the way in; the
 * handler is made with a reference to this object so that it can call the other methods while it
 * works. A missing socket or mix setup throws std::logic_error, because those getters return
 * references, while a missing console, panel map, store or timecode receiver turns the call into
 * nothing, false or 0. The state lives in CMainAss, apart from the selected and EQ-linked channels
 * kept here.
 */
#include "deskengine/links/EngineScreenLink.h"

#include "deskengine/engine/ConsoleInput.h"

#include <stdexcept>
#include <vector>

#include "common/wire/DataPacket.h"
#include "common/wire/SocketComms.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "deskengine/shell/EngineLog.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/MixSetupStore.h"

namespace korvane {

namespace {

// Keeps the low eight bits, so 256 becomes 0 and -1 becomes 255; panel ids and types must already
// fit a byte.
std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

}  // namespace

CEngineScreenLink::CEngineScreenLink(CMainAss& engine) : m_Engine(engine), m_Handler(*this) {}

void CEngineScreenLink::OnScreenPacket(CMainAss&, const CDataPacket& packet) {
    m_Handler.Handle({packet.GetData(), static_cast<std::size_t>(packet.GetLength())});
}

CSocketComms& CEngineScreenLink::GetScreenSocket() {
    if (m_Engine.m_pScreenSocket == nullptr) throw std::logic_error("The engine's link to DeskScreen is gone");
    return *m_Engine.m_pScreenSocket;
}

CSocketComms& CEngineScreenLink::GetPreampSocket() {
    if (m_Engine.m_pPreampLinkSocket == nullptr) throw std::logic_error("The engine's PreampLink server is gone");
    return *m_Engine.m_pPreampLinkSocket;
}

MixSetupRecord& CEngineScreenLink::GetMixSetup() {
    if (m_Engine.m_pMixSetup == nullptr) throw std::logic_error("The engine has no mix setup yet");
    return *m_Engine.m_pMixSetup;
}

int CEngineScreenLink::GetChannelCount() const {
    return m_Engine.m_pPanelMap != nullptr ? m_Engine.m_pPanelMap->GetChannelCount() : 0;
}

void CEngineScreenLink::SetMixSetupChanged() { m_Engine.m_bMixChanged = 1; }

void CEngineScreenLink::SendDeskMode() {
    if (CConsoleInput* input = m_Engine.GetConsoleInput()) input->SendDeskMode();
}

void CEngineScreenLink::Set8TGroups(std::span<const std::uint8_t, 2> groups) {
    if (CConsoleInput* input = m_Engine.GetConsoleInput()) input->Set8TGroups(groups[0], groups[1], 0, 0);
}

// The korvane:: prefix picks the free function; without it the member would call itself without
// end.
bool CEngineScreenLink::IsConsoleTraceOn() const { return korvane::IsConsoleTraceOn(); }

void CEngineScreenLink::Trace(std::string_view text) { TraceLine(text); }

void CEngineScreenLink::SaveCurrentMixSetup() {
    if (CMixSetupStore* store = m_Engine.GetMixSetupStore()) store->SaveCurrentMixSetup(true);
}

// Fills in the channel alone; the other fields keep the values EqChannelMessage starts with.
// Channel -1 stands for the EQ-linked channel: with m_nEqLinkedChannel at 12, -1 gives 12 and 5
// gives 5.
EqChannelMessage CEngineScreenLink::GetEqStateRecord(int channel) {
    EqChannelMessage record;
    record.channel = channel == -1 ? m_nEqLinkedChannel : channel;
    return record;
}

Eq4BandMessage CEngineScreenLink::GetEq4StateRecord(int channel) {
    Eq4BandMessage record;
    record.channel = channel == -1 ? m_nEqLinkedChannel : channel;
    return record;
}

DynChannelMessage CEngineScreenLink::GetDynStateRecord(int channel) {
    DynChannelMessage record;
    // Dynamics resolve -1 to the selected channel, not to the EQ-linked one that the two EQ
    // records use.
    record.channel = channel == -1 ? m_nSelectedChannel : channel;
    return record;
}

bool CEngineScreenLink::IsPanelPresent(int panelId, int panelType) const {
    return m_Engine.m_pPanelMap != nullptr && m_Engine.m_pPanelMap->IsPanelPresent(panelId, panelType);
}

void CEngineScreenLink::SendPanelLed(int panelId, int panelType, std::uint8_t lamp, std::uint8_t state) {
    if (m_Engine.m_pToConsole == nullptr) return;
    korvane::SendPanelLed(*m_Engine.m_pToConsole, Byte(panelId), Byte(panelType), lamp, state);
}

void CEngineScreenLink::SendGenericCommand(int panelId, int panelType, std::uint8_t command,
                                           std::span<const std::uint8_t> data) {
    if (m_Engine.m_pToConsole == nullptr) return;
    korvane::SendGenericCommand(*m_Engine.m_pToConsole, Byte(panelId), Byte(panelType), command, data);
}

void CEngineScreenLink::SendAudioCal(int panelId, int panelType, std::uint8_t kind, std::uint8_t mask,
                                     std::span<const std::uint8_t> data) {
    if (m_Engine.m_pToConsole == nullptr) return;
    korvane::SendAudioCal(*m_Engine.m_pToConsole, Byte(panelId), Byte(panelType), kind, mask, data);
}

void CEngineScreenLink::SendConsoleMessage(std::span<const std::uint8_t> message) {
    if (m_Engine.m_pToConsole == nullptr || message.empty()) return;
    // SendMessage is handed a pointer to writable bytes, so it gets a private copy and the
    // caller's const span is left alone.
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    SendMessage(*m_Engine.m_pToConsole, copy.data(), static_cast<int>(copy.size()));
}

void CEngineScreenLink::SetTimecodeLockedMode(int ltc) {
    if (m_Engine.m_pTimecode != nullptr) m_Engine.m_pTimecode->SetLockedMode(ltc);
}

}  // namespace korvane
