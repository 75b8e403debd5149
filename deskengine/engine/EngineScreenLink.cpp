/*
 * Carries out what DeskScreen asks of the engine and reports the engine's state back to it.
 * Packets from the screen enter at OnScreenPacket and go to the handler, which is given this
 * object to act through; most methods then hand the request to the section, selection, store or
 * link that owns the matter. When the screen connects again, OnScreenConnected sends it the
 * present state piece by piece. The methods that write to the panels use the engine's to-console
 * link and do nothing while that link is null. The preamplifier tables and the flags of a pending
 * exit are kept here.
 */
#include "deskengine/engine/EngineScreenLink.h"

#include "deskengine/base/EngineCodes.h"
#include "deskengine/links/PluginLink.h"

#include "deskengine/engine/SnapshotStore.h"

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/SelectionModes.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "common/wire/DataPacket.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "common/wire/StoreMessage.h"
#include "common/devices/SocketComms.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/ProcessObjects.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/MixSetupStore.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// Panel ids and types are cut to one byte for the console writers. The cast keeps the low eight
// bits, so 256 would become 0 and -1 would become 255.
std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

// The Channel/BP panel's preamplifier slot display.

}  // namespace

// The timecode receiver alone comes as a pointer and may be null, so SendTimecodeLockMode and
// SetTimecodeLockedMode test it. The handler is given *this while the object is still being built,
// so its constructor may keep the reference but must not call through it yet.
CEngineScreenLink::CEngineScreenLink(EngineState& engine, CEngineSends& sends, MixSetupRecord& mixSetup,
                                     CMixSetupStore& store, CMdacData& mdacData, CConsolePanelMap& panelMap,
                                     CConsoleInput& input, CTimecodeReceiver* timecode, CEngineSections& sections,
                                     CSelectionParts& selection, CSnapshotStore& snapshots, CPluginLink& pluginLink,
                                     CDawBridgeLink& dawBridge, CAutomationControl& automationControl)
    : m_Engine(engine),
      m_Sends(sends),
      m_MixSetup(mixSetup),
      m_Store(store),
      m_MdacData(mdacData),
      m_PanelMap(panelMap),
      m_Input(input),
      m_pTimecode(timecode),
      m_Sections(sections),
      m_Selection(selection),
      m_Snapshots(snapshots),
      m_PluginLink(pluginLink),
      m_DawBridge(dawBridge),
      m_AutomationControl(automationControl),
      m_Handler(*this, snapshots) {}

void CEngineScreenLink::OnScreenPacket(const CDataPacket& packet) {
    m_Handler.Handle({packet.GetData(), static_cast<std::size_t>(packet.GetLength())});
}

// Sends present values and does not replay events, so it can run at each new connection, whatever
// the screen missed. State that the screen must know after a reconnect needs a send of its own
// here.
void CEngineScreenLink::OnScreenConnected() {
    EngineEventLog().LogInformation("DeskScreen connected again: it is sent the engine's state");
    SendEngineStarted();
    SendPanelList();
    // The mode number is reduced to a flag: a mode of 2 goes out as 1 in the single byte of event
    // 38.
    const std::uint8_t ndaw[] = {static_cast<std::uint8_t>(m_Input.NDawMode() != 0 ? 1 : 0)};
    m_Sends.SendToScreen(EventMessage::withBytes(38, ndaw).encode().span());
    SendTimecodeLockMode();
    SendCardsFound();
    // No store is being loaded between two passes: the screen waits for none.
    StoreMessage idle;
    idle.action = StoreMessage::kEnded;
    m_Sends.SendToScreen(idle.encode().span());
}

void CEngineScreenLink::SendEngineStarted() {
    EventMessage started;
    started.code = 1;
    started.argument = 2;
    // Both settings are cut to one byte each, so they arrive unchanged only within 0 to 255; the
    // automation link stands in byte 0 and the disabled setting in byte 1.
    started.data[0] = static_cast<std::uint8_t>(m_Engine.settings.automationLink);
    started.data[1] = static_cast<std::uint8_t>(m_Engine.settings.automationDisabled);
    m_Sends.SendToScreen(started.encode().span());
}

void CEngineScreenLink::SendPanelList() {
    PanelListMessage panels;
    const std::vector<PanelEntry>& found = m_PanelMap.GetFoundPanels();
    // Copies at most kMaxPanels entries, taking the smaller of the two counts so that the end
    // iterator stays inside the found list. With no panels found the range is empty and an empty
    // list is still sent.
    panels.panels.assign(found.begin(),
                         found.begin() + static_cast<std::ptrdiff_t>(std::min(found.size(), PanelListMessage::kMaxPanels)));
    m_Sends.SendToScreen(panels.encode().span());
}

void CEngineScreenLink::SendTimecodeLockMode() {
    // Without a receiver the mode is reported as 0, so the screen gets an event in either case.
    const int locked = m_pTimecode != nullptr ? m_pTimecode->GetLockedMode() : 0;
    m_Sends.SendToScreen(EventMessage::withValue(0, locked).encode().span());
}

void CEngineScreenLink::SendCardsFound() {
    // The screen learns just whether some card bit is set, not which one: card bits of 6 are sent
    // as 1.
    const std::uint8_t cards[] = {static_cast<std::uint8_t>(m_Engine.desk.cardBits != 0 ? 1 : 0)};
    m_Sends.SendToScreen(EventMessage::withBytes(14, cards).encode().span());
}

void CEngineScreenLink::SetDirectFaderMdac(bool on) { m_Engine.desk.directFaderMdac = on; }

void CEngineScreenLink::SetPendingUpdate(int update) { m_MdacData.SetPending(update); }

void CEngineScreenLink::MarkChanged(int changeSet, int channel) { m_MdacData.MarkChanged(changeSet, channel); }

void CEngineScreenLink::MarkAllChanged(int changeSet) { m_MdacData.MarkAllChanged(changeSet); }

void CEngineScreenLink::MarkBankChanged(int changeSet, int bank) { m_MdacData.MarkBankChanged(changeSet, bank); }

// Throws when there is no socket, so a caller that gets a reference need not test it. The pointer
// is fetched from the sends at each call.
CSocketComms& CEngineScreenLink::GetScreenSocket() {
    CSocketComms* socket = m_Sends.ScreenSocket();
    if (socket == nullptr) throw std::logic_error("The engine's link to DeskScreen is gone");
    return *socket;
}

// Keeps the same contract as GetScreenSocket, for the preamplifier link's server.
CSocketComms& CEngineScreenLink::GetPreampSocket() {
    CSocketComms* socket = m_Sends.PreampLinkSocket();
    if (socket == nullptr) throw std::logic_error("The engine's PreampLink server is gone");
    return *socket;
}

MixSetupRecord& CEngineScreenLink::GetMixSetup() { return m_MixSetup; }

int CEngineScreenLink::GetChannelCount() const { return m_PanelMap.GetChannelCount(); }

void CEngineScreenLink::SendPreampState(int unit, int slot) {
    // Nothing is sent while refresh is off. The slot test has to come before the table accesses
    // below, which index by unit and slot without a test of their own.
    if (!m_Preamps.refresh || !CPreampTables::IsSlot(unit, slot)) return;
    const CPreampTables::HuiState state = CPreampTables::HuiStateOf(m_Preamps.Slot(unit, slot));
    m_Sends.SendPreampHuiRecord(unit, slot, state.flags, state.gain);
    // The time is noted after the send, for this unit and slot alone; a call turned away above
    // leaves the earlier time standing.
    m_Preamps.lastStateSentMs[static_cast<std::size_t>(unit)][static_cast<std::size_t>(slot)] = platform::uptimeMs();
}

// Finds the panel that serves a preamplifier slot through the card assigned to the slot's unit,
// and sends that panel the selection. It gives up quietly when the slot is not in the tables, the
// unit has no card or the panel is not there.
void CEngineScreenLink::SendPreampSelect(int unit, int slot) {
    if (!CPreampTables::IsSlot(unit, slot)) return;
    const int card = m_Preamps.assignment[static_cast<std::size_t>(unit)];
    // Card 0 means no assignment and has to leave here: (0 - 1) / 2 is 0 in C++, so an unassigned
    // unit would otherwise be taken for one on panel 0.
    if (card == 0) return;
    // Cards count from 1 and two of them share a panel: cards 1 and 2 give panel 0, cards 3 and 4
    // give panel 1, and cards 23 and 24 give panel 11, the last one allowed. Card 25 would give 12
    // and is refused.
    const int group = (card - 1) / 2;
    if (group > 11 || !IsPanelPresent(group, enChannelBP)) return;
    // The card is passed on along with the slot, since the panel number alone no longer tells card
    // 3 from card 4.
    SendGenericCommand(group, enChannelBP, PanelCommand::PreampSelect,
                       CPreampTables::PanelSelectData(m_Preamps.Slot(unit, slot), card, slot));
}

void CEngineScreenLink::SetMixSetupChanged() { m_Engine.save.mixChanged = true; }

// Moves three flags together, and turning the exit off clears them all without waiting.
// m_bExitSaveWritten begins as true, so an exit for which no save is asked does not count as a
// failed one; SaveCurrentMixSetup later puts the real result there. A second call with true after
// that save would overwrite its result.
void CEngineScreenLink::SetExitPending(bool on) {
    m_bExitPending = on;
    m_bExitSaveWritten = on;
    m_Engine.save.hold = on;
    // The hold is set before the wait, so code that looks at it sees it during the whole time that
    // WaitForWrites takes.
    if (on) m_Store.WaitForWrites();
}

void CEngineScreenLink::SetSelMode(int mode, int fromScreen, int quiet) {
    m_Selection.Modes().SetSelMode(mode, fromScreen != 0, quiet != 0);
}

// Sets the meter mode of the DAW keys; their panel mode is set by SetNDawMode, so the two requests
// are not interchangeable.
void CEngineScreenLink::SetDawMode(bool on) {
    m_Selection.DawKeys().SetDawMeterMode(on ? 1 : 0);
}

void CEngineScreenLink::SetNDawMode(bool on) {
    m_Selection.DawKeys().SetDawPanelMode(on ? 1 : 0);
}

void CEngineScreenLink::SetDawKeyOption(bool on) {
    m_Selection.DawKeys().SetNDawKeyOption(on);
}

void CEngineScreenLink::SetRecallMode(bool on) { m_Input.SetRecallMode(on); }

void CEngineScreenLink::SendDeskMode() { m_Input.SendDeskMode(); }

void CEngineScreenLink::Set8TGroups(std::span<const std::uint8_t, 4> groups) {
    m_Input.Set8TGroups(groups[0], groups[1], groups[2], groups[3]);
}

// The prefix reaches the free function of the same name; without it the method would call itself.
bool CEngineScreenLink::IsConsoleTraceOn() const { return korvane::IsConsoleTraceOn(); }

void CEngineScreenLink::Trace(std::string_view text) { TraceLine(text); }

// The result goes to the caller and also into m_bExitSaveWritten, where it replaces the true that
// SetExitPending put there. A failure is logged but not thrown, so the caller has to look at the
// answer.
bool CEngineScreenLink::SaveCurrentMixSetup() {
    // Written here and now: the answer tells DeskScreen the mix is on the disk.
    m_bExitSaveWritten = m_Store.SaveCurrentMixSetup(false);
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
    // The low byte comes first: 0x38 followed by 0xFF gives 0xFF38, which is -200 as int16. Both
    // bytes are promoted to int before the shift, so the high byte is not lost, and << binds
    // tighter than |. The size is part of the type, so 14 bytes give 7 words and 24 bytes give 12.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

}  // namespace

int CEngineScreenLink::GetSelectedChannel() const {
    // The keys share the selection modes' strip; their own member is only the default.
    return m_Sections.Keys().SelectedStrip();
}

void CEngineScreenLink::ReplyEqState(int kind, int argument) {
    m_Sections.Keys().ReplyEqState(kind, argument);
}

void CEngineScreenLink::ReplyDynState(int kind, int argument) {
    m_Sections.Keys().ReplyDynState(kind, argument);
}

EqChannelMessage CEngineScreenLink::GetEqStateRecord(int channel) {
    return m_Sections.Eq().GetStateRecord(channel);
}

Eq4BandMessage CEngineScreenLink::GetEq4StateRecord(int channel) {
    return m_Sections.Eq().GetEq4StateRecord(channel);
}

DynChannelMessage CEngineScreenLink::GetDynStateRecord(int channel) {
    return m_Sections.Dyn().GetStateRecord(channel);
}

// The array made by Words is a temporary that lives until the call returns, so the section must
// not keep a view of it. The same holds for SetEq4Values and SetDynParams.
void CEngineScreenLink::SetEqValues(std::span<const std::uint8_t, 14> values, int channel, std::uint8_t flag) {
    m_Sections.Eq().SetEqValues(Words(values), channel, flag);
}

void CEngineScreenLink::SetEq4Values(std::span<const std::uint8_t, 24> values, int channel, std::uint8_t flag) {
    m_Sections.Eq().SetEq4Values(Words(values), channel, flag);
}

void CEngineScreenLink::LinkEqChannel(int channel) {
    m_Sections.Eq().LinkChannel(channel);
}

void CEngineScreenLink::SetDynParams(std::span<const std::uint8_t, 24> values, int channel, std::int32_t mode,
                                     std::uint8_t firstFlag, std::uint8_t secondFlag) {
    m_Sections.Dyn().SetParams(Words(values), channel, mode, firstFlag, secondFlag);
}

void CEngineScreenLink::ToggleGateCompressor() {
    m_Sections.Dyn().ToggleGateCompressor();
}

int CEngineScreenLink::GetRevLinkedChannel() const {
    return m_Sections.Rev().GetPosition();
}

void CEngineScreenLink::LinkRevChannel(int channel) {
    m_Sections.Rev().LinkChannel(channel);
}

void CEngineScreenLink::SetRevLinkSwitch(bool on) {
    m_Sections.Rev().SetSide(on ? 1 : 0);
}

bool CEngineScreenLink::IsPanelPresent(int panelId, int panelType) const {
    return m_PanelMap.IsPanelPresent(panelId, panelType);
}

void CEngineScreenLink::SendPanelLed(int panelId, int panelType, std::uint8_t lamp, std::uint8_t state) {
    if (m_Engine.links.toConsole == nullptr) return;
    // The prefix is needed because the method hides the free function of the same name, which
    // takes the link as an additional first argument.
    korvane::SendPanelLed(*m_Engine.links.toConsole, Byte(panelId), Byte(panelType), lamp, state);
}

void CEngineScreenLink::SendGenericCommand(int panelId, int panelType, std::uint8_t command,
                                           std::span<const std::uint8_t> data) {
    if (m_Engine.links.toConsole == nullptr) return;
    korvane::SendGenericCommand(*m_Engine.links.toConsole, Byte(panelId), Byte(panelType), command, data);
}

void CEngineScreenLink::SendAudioCal(int panelId, int panelType, std::uint8_t kind, std::uint8_t mask,
                                     std::span<const std::uint8_t> data) {
    if (m_Engine.links.toConsole == nullptr) return;
    korvane::SendAudioCal(*m_Engine.links.toConsole, Byte(panelId), Byte(panelType), kind, mask, data);
}

// An empty message is dropped, as is any message without a console link. The bytes are copied so
// that SendMessage gets a writable buffer of its own and the caller's read-only bytes stay as they
// are.
void CEngineScreenLink::SendConsoleMessage(std::span<const std::uint8_t> message) {
    if (m_Engine.links.toConsole == nullptr || message.empty()) return;
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    SendMessage(*m_Engine.links.toConsole, copy.data(), static_cast<int>(copy.size()));
}

// Generic command 7 to MixEngine: the flag and 0.
void CEngineScreenLink::SendTag140(int flag) {
    m_AutomationControl.SendTag140(static_cast<std::uint8_t>(flag), 0);
}

// Without a receiver the request is dropped, and SendTimecodeLockMode goes on reporting 0.
void CEngineScreenLink::SetTimecodeLockedMode(int ltc) {
    if (m_pTimecode != nullptr) m_pTimecode->SetLockedMode(ltc);
}

void CEngineScreenLink::SelectSnapshotPath(int path, bool on) {
    m_Snapshots.SelectPath(path, on);
}

void CEngineScreenLink::SendDawPageCommand(int command) {
    // The number is reduced to a flag, so commands 1 and 2 have the same effect.
    m_DawBridge.SendDawPageCommand(command != 0);
}

void CEngineScreenLink::SyncEqParameters(const EqChannelMessage& before) {
    m_PluginLink.SyncEqParameters(before);
}

void CEngineScreenLink::SyncEq4BandParameters(const Eq4BandMessage& before) {
    m_PluginLink.SyncEq4BandParameters(before);
}

void CEngineScreenLink::SyncDynamicsParameters(const DynChannelMessage& before) {
    m_PluginLink.SyncDynamicsParameters(before);
}

// The length is the string's size, not the distance to a NUL, so the terminator has to be one of
// the string's own characters: "abc" with its NUL goes out as 4 bytes. The span points into the
// caller's string and is good only while that string lives unchanged.
void CEngineScreenLink::SendPluginTextCommand(const std::string& textWithNul) {
    m_PluginLink.SendTextCommand(
        std::span(reinterpret_cast<const std::uint8_t*>(textWithNul.data()), textWithNul.size()));
}

void CEngineScreenLink::SetPluginTimecodeMode4(bool on) {
    m_PluginLink.SetTimecodeMode4(on);
}

}  // namespace korvane
