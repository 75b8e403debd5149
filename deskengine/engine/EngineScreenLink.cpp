#include "deskengine/engine/EngineScreenLink.h"

#include "deskengine/base/EngineCodes.h"
#include "deskengine/links/PluginLink.h"

#include "common/base/StringConversions.h"
#include "deskengine/engine/SnapshotStore.h"

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/SelectionModes.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "common/wire/DataPacket.h"
#include "common/wire/SocketComms.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/ProcessObjects.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/MixSetupStore.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

// The Channel/BP panel's preamplifier slot display.

}  // namespace

CEngineScreenLink::CEngineScreenLink(CMainAss& engine) : m_Engine(engine), m_Handler(*this) {}

void CEngineScreenLink::OnScreenPacket(CMainAss&, const CDataPacket& packet) {
    m_Handler.Handle({packet.GetData(), static_cast<std::size_t>(packet.GetLength())});
}

void CEngineScreenLink::SetDirectFaderMdac(bool on) { m_Engine.m_bDirectFaderMdac = on; }

void CEngineScreenLink::SetPendingUpdate(int update) {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->SetPending(update);
}

void CEngineScreenLink::MarkChanged(int changeSet, int channel) {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkChanged(changeSet, channel);
}

void CEngineScreenLink::MarkAllChanged(int changeSet) {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkAllChanged(changeSet);
}

void CEngineScreenLink::MarkBankChanged(int changeSet, int bank) {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkBankChanged(changeSet, bank);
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

void CEngineScreenLink::SendPreampState(int unit, int slot) {
    if (!m_Preamps.refresh || !CPreampTables::IsSlot(unit, slot)) return;
    const CPreampTables::HuiState state = CPreampTables::HuiStateOf(m_Preamps.Slot(unit, slot));
    m_Engine.SendPreampHuiRecord(unit, slot, state.flags, state.gain);
    m_Preamps.lastStateSentMs[static_cast<std::size_t>(unit)][static_cast<std::size_t>(slot)] = platform::uptimeMs();
}

void CEngineScreenLink::SendPreampSelect(int unit, int slot) {
    if (!CPreampTables::IsSlot(unit, slot)) return;
    const int card = m_Preamps.assignment[static_cast<std::size_t>(unit)];
    if (card == 0) return;
    const int group = (card - 1) / 2;
    if (group > 11 || !IsPanelPresent(group, enChannelBP)) return;
    SendGenericCommand(group, enChannelBP, PanelCommand::PreampSelect,
                       CPreampTables::PanelSelectData(m_Preamps.Slot(unit, slot), card, slot));
}

void CEngineScreenLink::SetMixSetupChanged() { m_Engine.m_bMixChanged = true; }

void CEngineScreenLink::SetExitPending(bool on) {
    m_bExitPending = on;
    m_bExitSaveWritten = on;
    m_Engine.m_bMixSaveHold = on;
    if (!on) return;
    if (CMixSetupStore* store = m_Engine.GetMixSetupStore()) store->WaitForWrites();
}

void CEngineScreenLink::SetSelMode(int mode, int fromScreen, int quiet) {
    if (CSelectionModes* modes = m_Engine.GetSelectionModes()) modes->SetSelMode(mode, fromScreen != 0, quiet != 0);
}

void CEngineScreenLink::SetDawMode(bool on) {
    if (CDawKeys* daw = m_Engine.GetDawKeys()) daw->SetDawMeterMode(on ? 1 : 0);
}

void CEngineScreenLink::SetNDawMode(bool on) {
    if (CDawKeys* daw = m_Engine.GetDawKeys()) daw->SetDawPanelMode(on ? 1 : 0);
}

void CEngineScreenLink::SetDawKeyOption(bool on) {
    if (CDawKeys* daw = m_Engine.GetDawKeys()) daw->m_bNDawKeyFlag = on;
}

void CEngineScreenLink::SetRecallMode(bool on) {
    if (CConsoleInput* input = m_Engine.GetConsoleInput()) input->SetRecallMode(on);
}

void CEngineScreenLink::SendDeskMode() {
    if (CConsoleInput* input = m_Engine.GetConsoleInput()) input->SendDeskMode();
}

void CEngineScreenLink::Set8TGroups(std::span<const std::uint8_t, 2> groups) {
    if (CConsoleInput* input = m_Engine.GetConsoleInput()) input->Set8TGroups(groups[0], groups[1], 0, 0);
}

bool CEngineScreenLink::IsConsoleTraceOn() const { return korvane::IsConsoleTraceOn(); }

void CEngineScreenLink::Trace(std::string_view text) { TraceLine(text); }

bool CEngineScreenLink::SaveCurrentMixSetup() {
    // Written here and now: the answer tells DeskScreen the mix is on the disk.
    CMixSetupStore* store = m_Engine.GetMixSetupStore();
    m_bExitSaveWritten = store != nullptr && store->SaveCurrentMixSetup(false);
    if (!m_bExitSaveWritten)
        EngineEventLog().LogError("The mix setup could not be saved for the exit: the last changes are not in " +
                                  std::string(DefaultMixSetupPath));
    return m_bExitSaveWritten;
}

namespace {

// The screen's records carry the values as little-endian int16.
template <std::size_t N>
std::array<std::int16_t, N / 2> Words(std::span<const std::uint8_t, N> bytes) {
    std::array<std::int16_t, N / 2> words{};
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

}  // namespace

CEngineSections* CEngineScreenLink::Sections() const { return m_Engine.GetSections(); }

int CEngineScreenLink::GetSelectedChannel() const {
    // The keys share the selection modes' strip; their own member is only the default.
    return Sections() != nullptr ? Sections()->Keys().SelectedStrip() : -1;
}

void CEngineScreenLink::ReplyEqState(int kind, int argument) {
    if (Sections() != nullptr) Sections()->Keys().ReplyEqState(kind, argument);
}

void CEngineScreenLink::ReplyDynState(int kind, int argument) {
    if (Sections() != nullptr) Sections()->Keys().ReplyDynState(kind, argument);
}

EqChannelMessage CEngineScreenLink::GetEqStateRecord(int channel) {
    if (Sections() != nullptr) return Sections()->Eq().GetStateRecord(channel);
    EqChannelMessage record;
    record.channel = channel;
    return record;
}

Eq4BandMessage CEngineScreenLink::GetEq4StateRecord(int channel) {
    if (Sections() != nullptr) return Sections()->Eq().GetEq4StateRecord(channel);
    Eq4BandMessage record;
    record.channel = channel;
    return record;
}

DynChannelMessage CEngineScreenLink::GetDynStateRecord(int channel) {
    if (Sections() != nullptr) return Sections()->Dyn().GetStateRecord(channel);
    DynChannelMessage record;
    record.channel = channel;
    return record;
}

void CEngineScreenLink::SetEqValues(std::span<const std::uint8_t, 14> values, int channel, std::uint8_t flag) {
    if (Sections() != nullptr) Sections()->Eq().SetEqValues(Words(values), channel, flag);
}

void CEngineScreenLink::SetEq4Values(std::span<const std::uint8_t, 24> values, int channel, std::uint8_t flag) {
    if (Sections() != nullptr) Sections()->Eq().SetEq4Values(Words(values), channel, flag);
}

void CEngineScreenLink::LinkEqChannel(int channel) {
    if (Sections() != nullptr) Sections()->Eq().LinkChannel(channel);
}

void CEngineScreenLink::SetDynParams(std::span<const std::uint8_t, 24> values, int channel, std::int32_t mode,
                                     std::uint8_t firstFlag, std::uint8_t secondFlag) {
    if (Sections() != nullptr) Sections()->Dyn().SetParams(Words(values), channel, mode, firstFlag, secondFlag);
}

void CEngineScreenLink::ToggleGateCompressor() {
    if (Sections() != nullptr) Sections()->Dyn().ToggleGateCompressor();
}

int CEngineScreenLink::GetRevLinkedChannel() const {
    return Sections() != nullptr ? Sections()->Rev().GetPosition() : 0;
}

void CEngineScreenLink::LinkRevChannel(int channel) {
    if (Sections() != nullptr) Sections()->Rev().LinkChannel(channel);
}

void CEngineScreenLink::SetRevLinkSwitch(bool on) {
    if (Sections() != nullptr) Sections()->Rev().m_nSide = on ? 1 : 0;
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
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    SendMessage(*m_Engine.m_pToConsole, copy.data(), static_cast<int>(copy.size()));
}

// Generic command 7 to MixEngine: the flag and 0.
void CEngineScreenLink::SendTag140(int flag) { m_Engine.SendTag140(static_cast<std::uint8_t>(flag), 0); }

void CEngineScreenLink::SetTimecodeLockedMode(int ltc) {
    if (m_Engine.m_pTimecode != nullptr) m_Engine.m_pTimecode->SetLockedMode(ltc);
}

void CEngineScreenLink::LoadSnapshotFile(const std::u16string& path) {
    if (m_Engine.m_pSnapshotStore != nullptr) m_Engine.m_pSnapshotStore->LoadSnapshotFile(WideToAnsi(path), false);
}

void CEngineScreenLink::SetSnapshotFileName(const std::u16string& path) {
    if (m_Engine.m_pSnapshotStore != nullptr) m_Engine.m_pSnapshotStore->SetStoreName(WideToAnsi(path));
}

void CEngineScreenLink::SetSnapshotMode(int mode) {
    if (m_Engine.m_pSnapshotStore != nullptr) m_Engine.m_pSnapshotStore->SetMode(mode);
}

void CEngineScreenLink::ResetSnapshotCounters() {
    if (m_Engine.m_pSnapshotStore != nullptr) m_Engine.m_pSnapshotStore->ResetCounters();
}

void CEngineScreenLink::SnapshotStep(int next) {
    if (m_Engine.m_pSnapshotStore != nullptr) m_Engine.m_pSnapshotStore->Step(next != 0);
}

void CEngineScreenLink::RefuseSnapshotSave(const std::u16string& path, const std::string& cause) {
    if (m_Engine.m_pSnapshotStore != nullptr) m_Engine.m_pSnapshotStore->RefuseSave(WideToAnsi(path), cause);
}

void CEngineScreenLink::SelectSnapshotPath(int path, bool on) {
    if (m_Engine.m_pSnapshotStore != nullptr) m_Engine.m_pSnapshotStore->SelectPath(path, on);
}

void CEngineScreenLink::SendDawPageCommand(int command) {
    if (m_Engine.m_pDawBridgeLink != nullptr) m_Engine.m_pDawBridgeLink->SendDawPageCommand(command != 0);
}

void CEngineScreenLink::SyncEqParameters(const EqChannelMessage& before) {
    if (m_Engine.m_pPluginLink != nullptr) m_Engine.m_pPluginLink->SyncEqParameters(before);
}

void CEngineScreenLink::SyncEq4BandParameters(const Eq4BandMessage& before) {
    if (m_Engine.m_pPluginLink != nullptr) m_Engine.m_pPluginLink->SyncEq4BandParameters(before);
}

void CEngineScreenLink::SyncDynamicsParameters(const DynChannelMessage& before) {
    if (m_Engine.m_pPluginLink != nullptr) m_Engine.m_pPluginLink->SyncDynamicsParameters(before);
}

void CEngineScreenLink::SendPluginTextCommand(const std::string& textWithNul) {
    if (m_Engine.m_pPluginLink == nullptr) return;
    m_Engine.m_pPluginLink->SendTextCommand(
        std::span(reinterpret_cast<const std::uint8_t*>(textWithNul.data()), textWithNul.size()));
}

void CEngineScreenLink::SetPluginTimecodeMode4(bool on) {
    if (m_Engine.m_pPluginLink != nullptr) m_Engine.m_pPluginLink->SetTimecodeMode4(on);
}

}  // namespace korvane
