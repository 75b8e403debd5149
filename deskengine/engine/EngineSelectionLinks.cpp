/*
 * Joins the selection parts and the DAW bridge link to the rest of the engine by forwarding their
 * calls to the part that owns the matter. Panel changes go to the MDAC data as change marks or
 * pending flags, with lamp bits copied into the MDAC link's state first; DAW keys and faders go to
 * the bridge link or the selection parts' DAW keys; plug-in questions go to the plug-in link.
 * Little is decided here beyond range checks, the choice of table or record type, and the tests
 * for a missing console or a strip that is no plug-in channel.
 */
#include "deskengine/engine/EngineSelectionLinks.h"

#include "deskengine/links/PluginLink.h"

#include <algorithm>

#include "common/wire/DeskRecords.h"
#include "deskengine/engine/ConsoleInput.h"
#include "platform/system/Clock.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/links/DawBridgeOutlet.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/EngineTimers.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/AssignDlgUpdate.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

// Only joins the parts: the body is empty and no request goes to any of them from here.
CEngineSelectionLinks::CEngineSelectionLinks(Parts parts)
    : m_Engine(parts.engine),
      m_Sends(parts.sends),
      m_Input(parts.input),
      m_DawOutlet(parts.dawOutlet),
      m_MixSetup(parts.mixSetup),
      m_HuiMidi(parts.huiMidi),
      m_MdacLink(parts.mdacLink),
      m_MdacData(parts.mdacData),
      m_PluginLink(parts.pluginLink),
      m_Timers(parts.timers),
      m_Gangs(parts.gangs),
      m_Selection(parts.selection),
      m_DawBridge(parts.dawBridge),
      m_Automation(parts.automation) {}

// --- MDAC change sets ---------------------------------------------------------------------------

void CEngineSelectionLinks::MarkChanged(int changeSet, int strip) {
    m_MdacData.MarkChanged(changeSet, strip);
}

void CEngineSelectionLinks::MarkBankChanged(int changeSet, int bank) {
    m_MdacData.MarkBankChanged(changeSet, bank);
}

void CEngineSelectionLinks::MarkAllChanged(int changeSet) {
    m_MdacData.MarkAllChanged(changeSet);
}

// Copies the lamp bits as they stand now: the master lamps for buffer 1, the section lamps for
// buffer 2. Any other flag copies nothing, so RaiseMasterFlag can pass on whatever flag it was
// given.
void CEngineSelectionLinks::FillMonitorBuffer(int flag) {
    const CSelectionModes& modes = m_Selection.Modes();
    MdacEngineState& state = m_MdacLink.GetState();
    if (flag == kUpdateMonitorBuffer1)
        state.SetMonitorBuffer1(modes.MasterLampBits().Bytes());
    else if (flag == kUpdateMonitorBuffer2)
        state.SetMonitorBuffer2(modes.SectionLampBits().Bytes());
}

// The buffer is filled before the flag is raised, so whoever acts on the pending update finds the
// current lamp bits and not those of an earlier change.
void CEngineSelectionLinks::RaiseMasterFlag(int flag) {
    FillMonitorBuffer(flag);
    m_MdacData.SetPending(flag);
}

void CEngineSelectionLinks::DataMdac(int bank) {
    m_MdacData.DataMdac(bank, 0xFF, 0xFF);
}

// Both monitor buffers are brought up to date before everything is marked, for the same reason as
// in RaiseMasterFlag: the marks must not lead to old lamp bits being used.
void CEngineSelectionLinks::RefreshEverything() {
    FillMonitorBuffer(kUpdateMonitorBuffer1);
    FillMonitorBuffer(kUpdateMonitorBuffer2);
    m_MdacData.MarkEverythingChanged();
}

// The view is a copy put together at each call. Later changes in the bridge link do not show in
// it, so a caller that needs the present state must ask again.
DawBridgeView CEngineSelectionLinks::GetDawBridgeView() const {
    DawBridgeView view;
    view.dawType = m_Input.DawType();
    view.socketOpen = m_DawOutlet.IsOpen();
    const CDawBridgeLink& link = m_DawBridge;
    view.dawType = link.DawType();
    view.view = link.VpotMode();
    view.direct = link.MackieView();
    view.mackieView = link.MackieView();
    view.selectFlags = link.DawSelectFlags();
    view.faderOffset = link.SelectedChannel();
    view.restartRequested = link.IsRestartPending();
    view.lamp108 = link.IsLogicKey108();
    return view;
}

void CEngineSelectionLinks::ApplyDawFader(int offset, bool hui) {
    m_DawBridge.ApplyDawFader(offset, hui);
}

void CEngineSelectionLinks::SetDawViewStart(int strip) {
    m_DawBridge.SetViewStart(strip);
}

// Looks up the group of a DAW bucket, in the saved assignment when alternate is set and in the
// port's own otherwise. The answer is -1 for a bucket outside 0 to kPortCount - 1, and also when
// either half of the assignment is negative: channel 3 with group 2 gives 2, but channel -1 with
// group 2 gives -1.
int CEngineSelectionLinks::DawBucketGroup(int bucket, bool alternate) const {
    const CHuiMidiSettings& settings = m_HuiMidi;
    if (bucket < 0 || bucket >= CHuiMidiSettings::kPortCount) return -1;
    const int channel = alternate ? settings.GetSavedChannel(bucket) : settings.GetPortChannel(bucket);
    const int group = alternate ? settings.GetSavedBucket(bucket) : settings.GetPortBucket(bucket);
    return channel < 0 || group < 0 ? -1 : group;
}

void CEngineSelectionLinks::ReadHuiMidiChannels(bool flag) {
    m_HuiMidi.ReadHuiMidiChannels(flag);
}

void CEngineSelectionLinks::RestartBridge() {
    m_DawBridge.RestartBridge();
}

void CEngineSelectionLinks::SetWindowTitle(const std::string& title) {
    // The trace test comes first so that the joined text is built only when it will be traced. The
    // title is shown in either case.
    if (IsConsoleTraceOn()) TraceLine("Title: " + title);
    m_MdacLink.ShowWindowTitle(title);
}

// No request, key or setting names another display: the title mirrors the Keyboard panel's.
int CEngineSelectionLinks::TitleMirrorId() const { return CDawBridgeLink::kKeyboardDisplayId; }

void CEngineSelectionLinks::PostFrontPanelUpdate(int code, int value) { PostAssignDlgUpdate(code, value); }

int CEngineSelectionLinks::AutomationType() const { return m_Engine.settings.automationType; }

// Mode 1 asks for the EQ switch and mode 2 for the dynamics switch; any other mode is never
// accelerated, whatever the switches say.
bool CEngineSelectionLinks::IsKnobAccelerated(int mode) const {
    const DeskSettings& desk = m_Engine.desk;
    return (mode == 1 && desk.eqAccel) || (mode == 2 && desk.dynAccel);
}

bool CEngineSelectionLinks::ShowsPluginChannel() const { return m_Engine.desk.showPluginChannel; }

bool CEngineSelectionLinks::IsDirectFaderMdac() const { return m_Engine.desk.directFaderMdac; }

bool CEngineSelectionLinks::IsRoutingQueryPending() const {
    return m_Timers.IsRoutingHardwareCheckPending();
}

// Hands out pointers to the live parts, not copies, so what the receiver changes is changed for
// the engine, and the pointers hold only while those parts exist. The path-link tables go in table
// order, which CEngineSections::ResetPathLinkTable gives as A, B, D, C; a ring number therefore
// cannot be used as an index here without its mapping.
SelectionAutomationParts CEngineSelectionLinks::AutomationParts() const {
    return {&m_Automation.KeyModes(), &m_Gangs,
            {&m_Automation.PathLinks(0), &m_Automation.PathLinks(1), &m_Automation.PathLinks(2), &m_Automation.PathLinks(3)}};
}

void CEngineSelectionLinks::LeaveLinksMode(int section) {
    static constexpr int kKinds[] = {CKeyModes::kEqLinks, CKeyModes::kEq4Links, CKeyModes::kDynLinks};
    // Sections 0, 1 and 2 stand for EQ, four-band EQ and dynamics. The range test guards the array
    // index, and any other section leaves the modes as they are.
    if (section >= 0 && section < 3) m_Automation.KeyModes().LeaveLinksMode(kKinds[section]);
}

void CEngineSelectionLinks::SetAutoMode(std::uint8_t on) { m_Engine.automation.SetAutoMode(on); }

std::optional<bool> CEngineSelectionLinks::TrimSelection(int path, int section) const {
    // The optional is passed on as it is, so an empty answer stays distinct from false.
    return m_Engine.automation.TrimSelection(path, section);
}

// --- the DAW bridge link's view -------------------------------------------------------------------

DawState& CEngineSelectionLinks::GetDawState() { return m_MdacLink.GetDawState(); }

CHuiMidiSettings& CEngineSelectionLinks::GetHuiMidiSettings() { return m_HuiMidi; }

int CEngineSelectionLinks::SurfaceMode() const { return m_Input.ConsoleType(); }
bool CEngineSelectionLinks::IsDawMode() const { return m_Input.DawMode() != 0; }
bool CEngineSelectionLinks::IsNDawMode() const { return m_Input.NDawMode() != 0; }

// Reads the meter mode held by the DAW keys, whereas IsDawMode asks the console input. The two
// come from different places, so one must not be put in for the other.
bool CEngineSelectionLinks::IsDawModeSwitchOn() const {
    return m_Selection.DawKeys().DawMeterMode() != 0;
}

int CEngineSelectionLinks::DawFaderBase() const { return m_Input.FirstDawFader(); }
int CEngineSelectionLinks::SelectionMode() const { return m_MixSetup.selectionMode; }
bool CEngineSelectionLinks::IsDawFader(int path) const { return m_Input.IsDawFader(path); }
bool CEngineSelectionLinks::IsDawChannel(int path) const { return m_Input.IsDawChannel(path); }

std::uint32_t CEngineSelectionLinks::MsSinceConsoleFaderMove(int channel) const {
    // A channel out of range gets the largest 32-bit value, which reads as a move very long ago
    // and not as one just made.
    if (channel < 0 || channel >= CConsoleInput::kPathCount) return ~std::uint32_t{0};
    // The result is taken modulo 2^32, so it stays right when the tick count wraps: a move at
    // 0xFFFFFFF0 asked about at 0x00000010 gives 32 ms.
    return platform::Clock::instance().tickCount() - m_Input.DawFaderTime(channel);
}

void CEngineSelectionLinks::SetMasterBit(int control, int state) {
    m_Selection.Modes().SetMasterBit(control, state);
}

bool CEngineSelectionLinks::OnHuiAutoTB(std::uint8_t code, std::uint8_t value) {
    return m_Selection.DawKeys().OnHuiAutoTB(code, value);
}

bool CEngineSelectionLinks::OnHuiSpecialKey(std::uint8_t code, std::uint8_t value) {
    return m_Selection.DawKeys().OnHuiSpecialKey(code, value);
}

void CEngineSelectionLinks::SendDawButton(int channel, int button, int state) {
    m_Selection.DawKeys().SendDawButton(channel, button, state);
}

void CEngineSelectionLinks::SendDawAllButton(int code, int state) {
    // Only the low byte of each value is kept, so code and state must lie within 0 to 255 to
    // arrive unchanged.
    m_Selection.DawKeys().SendDawAllButton(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(state));
}

void CEngineSelectionLinks::SendToScreen(std::span<const std::uint8_t> bytes) {
    m_Sends.SendToScreen(bytes);
}

// Without a console channel the message is dropped and the caller is not told.
void CEngineSelectionLinks::SendToConsole(std::span<const std::uint8_t> message) {
    if (m_Engine.links.toConsole == nullptr) return;
    // SendMessage works on a local copy, so the caller's read-only bytes stay untouched whatever
    // is done with the buffer.
    std::vector<std::uint8_t> bytes(message.begin(), message.end());
    SendMessage(*m_Engine.links.toConsole, bytes.data(), static_cast<int>(bytes.size()));
}

// The namespace must be spelled out: the bare name would find this member first and call itself
// without end.
bool CEngineSelectionLinks::IsConsoleTraceOn() const { return korvane::IsConsoleTraceOn(); }

void CEngineSelectionLinks::Trace(std::string_view text) { TraceLine(text); }

// Writes the text to both the trace and the event log, and does not ask IsConsoleTraceOn first, as
// SetWindowTitle does.
void CEngineSelectionLinks::LogMessage(std::string_view text) {
    TraceLine(text);
    EngineEventLog().LogInformation(std::string(text));
}

bool CEngineSelectionLinks::IsPluginChannel(int strip) const {
    return m_PluginLink.IsPluginChannel(strip);
}

bool CEngineSelectionLinks::PluginTakesDawButton(int /*unit*/, int button, int state) {
    return m_PluginLink.OnConsoleButton(button, state);
}

void CEngineSelectionLinks::PluginSetActiveSection(int section, int previous) {
    m_PluginLink.SetActiveSection(section, previous);
}

// False means that nothing was sent to the plug-in. The strip serves only for the test and is not
// passed on, so the link gets just the knob, its value and the count.
bool CEngineSelectionLinks::PluginTakesKnob(int strip, int knob, int value, int count) {
    // The knobs go to the host while it asked for them and the strip is its own.
    if (!m_PluginLink.IsKnobForwarding() || !IsPluginChannel(strip)) return false;
    return m_PluginLink.SendKnobMove(knob, value, count);
}

// Takes a section record in its wire form and picks the matching sync by its first byte, the
// message type. An unknown type, or a record that does not decode, is dropped without a sync.
void CEngineSelectionLinks::PluginSyncSection(std::span<const std::uint8_t> before) {
    // The type is read from before[0], which an empty span does not have.
    if (before.empty()) return;
    switch (before[0]) {
        case EqChannelMessage::kType:
            if (const auto record = EqChannelMessage::decode(before)) m_PluginLink.SyncEqParameters(record.value());
            break;
        case Eq4BandMessage::kType:
            if (const auto record = Eq4BandMessage::decode(before)) m_PluginLink.SyncEq4BandParameters(record.value());
            break;
        case DynChannelMessage::kType:
            if (const auto record = DynChannelMessage::decode(before)) m_PluginLink.SyncDynamicsParameters(record.value());
            break;
        default: break;
    }
}

// Asks about strip 64 whatever strip is selected, and gives the answer as a number, 1 or 0.
int CEngineSelectionLinks::PluginOptionBit() const { return IsPluginChannel(64) ? 1 : 0; }

int CEngineSelectionLinks::PluginSectionMode() const {
    // Asks the link directly, so there is no stand-by value such as the 4 that
    // CEngineSections::PluginDynSectionMode gives when it has no link.
    return m_PluginLink.DynSectionMode();
}

}  // namespace korvane
