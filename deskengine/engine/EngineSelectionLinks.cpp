#include "deskengine/engine/EngineSelectionLinks.h"

#include "deskengine/links/PluginLink.h"

#include <algorithm>

#include "common/names/FolderNames.h"
#include "common/names/ProcessNames.h"
#include "common/wire/DeskRecords.h"
#include "common/devices/SocketComms.h"
#include "deskengine/engine/ConsoleInput.h"
#include "platform/system/Clock.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/EngineTimers.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/AssignDlgUpdate.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/CompanionPrograms.h"
#include "deskengine/base/ProcessControl.h"

namespace korvane {

namespace {

template <typename Record>
std::vector<std::uint8_t> Encoded(const Record& record) {
    const ByteArray bytes = record.encode();
    return {bytes.span().begin(), bytes.span().end()};
}

template <typename Record>
std::vector<std::uint8_t> Neutral(int strip) {
    Record record;
    record.channel = strip;
    return Encoded(record);
}

}  // namespace

CEngineSelectionLinks::CEngineSelectionLinks(CEngineParts& parts, CEngineSends& sends, CConsoleInput& input,
                                             CSocketComms* dawBridgeSocket)
    : m_Parts(parts), m_Sends(sends), m_Input(input), m_pDawBridgeSocket(dawBridgeSocket) {}

CEngineSections* CEngineSelectionLinks::Sections() const {
    return m_Parts.GetSections();
}

// --- MDAC change sets ---------------------------------------------------------------------------

void CEngineSelectionLinks::MarkChanged(int changeSet, int strip) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkChanged(changeSet, strip);
}

void CEngineSelectionLinks::MarkBankChanged(int changeSet, int bank) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkBankChanged(changeSet, bank);
}

void CEngineSelectionLinks::MarkAllChanged(int changeSet) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkAllChanged(changeSet);
}

void CEngineSelectionLinks::FillMonitorBuffer(int flag) {
    if (m_Parts.GetMdacLink() == nullptr || m_Parts.GetSelectionModes() == nullptr) return;
    const CSelectionModes& modes = *m_Parts.GetSelectionModes();
    MdacEngineState& state = m_Parts.GetMdacLink()->GetState();
    if (flag == kUpdateMonitorBuffer1)
        state.SetMonitorBuffer1(modes.MasterLampBits().Bytes());
    else if (flag == kUpdateMonitorBuffer2)
        state.SetMonitorBuffer2(modes.SectionLampBits().Bytes());
}

void CEngineSelectionLinks::RaiseMasterFlag(int flag) {
    if (m_Parts.GetMdacData() == nullptr) return;
    FillMonitorBuffer(flag);
    m_Parts.GetMdacData()->SetPending(flag);
}

void CEngineSelectionLinks::DataMdac(int bank) {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->DataMdac(bank, 0xFF, 0xFF);
}

void CEngineSelectionLinks::RefreshEverything() {
    if (m_Parts.GetMdacData() == nullptr) return;
    FillMonitorBuffer(kUpdateMonitorBuffer1);
    FillMonitorBuffer(kUpdateMonitorBuffer2);
    m_Parts.GetMdacData()->MarkEverythingChanged();
}

// --- section links ------------------------------------------------------------------------------

int CEngineSelectionLinks::EqStrip() const { return Sections() != nullptr ? Sections()->Eq().GetStrip() : 0; }

void CEngineSelectionLinks::EqLinkChannel(int strip) {
    if (Sections() != nullptr) Sections()->Eq().LinkChannel(strip);
}

void CEngineSelectionLinks::EqLinkChannelIfPanel(int strip) {
    if (Sections() != nullptr) Sections()->Eq().LinkChannelIfPanel(strip);
}

void CEngineSelectionLinks::EqStep(int direction) {
    if (Sections() != nullptr) Sections()->Eq().Step(direction > 0 ? 1 : 0);
}

bool CEngineSelectionLinks::EqKnob(int knob, int value, int count) {
    // The knob is the row, the message's value the action (released, pressed, down, up), the
    // count the amount.
    return Sections() != nullptr && Sections()->Eq().OnKnob(knob, value, count);
}

int CEngineSelectionLinks::DynStrip() const { return Sections() != nullptr ? Sections()->Dyn().GetStrip() : 0; }

void CEngineSelectionLinks::DynLinkChannel(int strip) {
    if (Sections() != nullptr) Sections()->Dyn().LinkChannel(strip);
}

void CEngineSelectionLinks::DynStep(int direction) {
    if (Sections() != nullptr) Sections()->Dyn().Step(direction > 0 ? 1 : 0);
}

bool CEngineSelectionLinks::DynKnob(int knob, int value, int count) {
    return Sections() != nullptr && Sections()->Dyn().OnKnob(knob, value, count);
}

int CEngineSelectionLinks::DynModeWord() const { return Sections() != nullptr ? Sections()->Dyn().GetMode() : 0; }

int CEngineSelectionLinks::RevPosition() const { return Sections() != nullptr ? Sections()->Rev().GetPosition() : 0; }

void CEngineSelectionLinks::RevLinkChannel(int position) {
    if (Sections() != nullptr) Sections()->Rev().LinkChannel(position);
}

void CEngineSelectionLinks::RevSetSide(int side) {
    if (Sections() != nullptr) Sections()->Rev().SetSide(side);
}

bool CEngineSelectionLinks::RevKey(int key) { return Sections() != nullptr && Sections()->Rev().OnKey(key) != 0; }

std::vector<std::uint8_t> CEngineSelectionLinks::EqStateRecord(int strip) {
    if (Sections() == nullptr) return Neutral<EqChannelMessage>(strip);
    return Encoded(Sections()->Eq().GetStateRecord(strip));
}

std::vector<std::uint8_t> CEngineSelectionLinks::Eq4StateRecord(int strip) {
    if (Sections() == nullptr) return Neutral<Eq4BandMessage>(strip);
    return Encoded(Sections()->Eq().GetEq4StateRecord(strip));
}

std::vector<std::uint8_t> CEngineSelectionLinks::DynStateRecord(int strip) {
    if (Sections() == nullptr) return Neutral<DynChannelMessage>(strip);
    return Encoded(Sections()->Dyn().GetStateRecord(strip));
}

DawBridgeView CEngineSelectionLinks::GetDawBridgeView() const {
    DawBridgeView view;
    view.dawType = m_Input.DawType();
    view.socketOpen = m_pDawBridgeSocket != nullptr && m_pDawBridgeSocket->IsOpen();
    if (m_Parts.GetDawBridgeLink() != nullptr) {
        const CDawBridgeLink& link = *m_Parts.GetDawBridgeLink();
        view.dawType = link.DawType();
        view.view = link.VpotMode();
        view.direct = link.MackieView();
        view.mackieView = link.MackieView();
        view.selectFlags = link.DawSelectFlags();
        view.faderOffset = link.SelectedChannel();
        view.restartRequested = link.IsRestartPending();
        view.lamp108 = link.IsLogicKey108();
    }
    return view;
}

void CEngineSelectionLinks::ApplyDawFader(int offset, bool hui) {
    if (m_Parts.GetDawBridgeLink() != nullptr) m_Parts.GetDawBridgeLink()->ApplyDawFader(offset, hui);
}

void CEngineSelectionLinks::SetDawViewStart(int strip) {
    if (m_Parts.GetDawBridgeLink() != nullptr) m_Parts.GetDawBridgeLink()->SetViewStart(strip);
}

int CEngineSelectionLinks::DawBucketGroup(int bucket, bool alternate) const {
    const CHuiMidiSettings* settings = m_Parts.GetHuiMidiSettings();
    if (settings == nullptr || bucket < 0 || bucket >= CHuiMidiSettings::kPortCount) return -1;
    const int channel = alternate ? settings->GetSavedChannel(bucket) : settings->GetPortChannel(bucket);
    const int group = alternate ? settings->GetSavedBucket(bucket) : settings->GetPortBucket(bucket);
    return channel < 0 || group < 0 ? -1 : group;
}

void CEngineSelectionLinks::ReadHuiMidiChannels(bool flag) {
    if (m_Parts.GetHuiMidiSettings() != nullptr)
        m_Parts.GetHuiMidiSettings()->ReadHuiMidiChannels(flag);
}

bool CEngineSelectionLinks::SendDawPacket(std::span<const std::uint8_t> packet) {
    return m_pDawBridgeSocket != nullptr && m_pDawBridgeSocket->Send(packet);
}

void CEngineSelectionLinks::RestartBridge() {
    if (m_Parts.GetDawBridgeLink() != nullptr) m_Parts.GetDawBridgeLink()->RestartBridge();
    else RestartBridgeProgram();
}

void CEngineSelectionLinks::RestartBridgeProgram() {
    // As the start-up does: every bridge ended, then the configured one started.
    CompanionPrograms& programs = CompanionPrograms::Instance();
    for (const SuiteProcess bridge : {SuiteProcess::HuiLink, SuiteProcess::LogicLink, SuiteProcess::NuendoLink})
        programs.KillProgram(SuiteProcessName(bridge));
    programs.RestartProgram(ProgramFolder, SuiteProcessName(DawBridgeProcess(ReadDawType())), "", true);
}

void CEngineSelectionLinks::SetWindowTitle(const std::string& title) {
    if (IsConsoleTraceOn()) TraceLine("Title: " + title);
    if (m_Parts.GetMdacLink() != nullptr) m_Parts.GetMdacLink()->ShowWindowTitle(title);
}

int CEngineSelectionLinks::TitleMirrorId() const { return m_Parts.State().desk.titleMirrorId; }

void CEngineSelectionLinks::PostFrontPanelUpdate(int code, int value) { PostAssignDlgUpdate(code, value); }

int CEngineSelectionLinks::AutomationType() const { return m_Parts.State().settings.automationType; }

bool CEngineSelectionLinks::IsKnobAccelerated(int mode) const {
    const DeskSettings& desk = m_Parts.State().desk;
    return (mode == 1 && desk.eqAccel) || (mode == 2 && desk.dynAccel);
}

bool CEngineSelectionLinks::ShowsPluginChannel() const { return m_Parts.State().desk.showPluginChannel; }

bool CEngineSelectionLinks::IsDirectFaderMdac() const { return m_Parts.State().desk.directFaderMdac; }

bool CEngineSelectionLinks::IsRoutingQueryPending() const {
    const CEngineTimers* timers = m_Parts.GetTimers();
    return timers != nullptr && timers->IsRoutingHardwareCheckPending();
}

SelectionAutomationParts CEngineSelectionLinks::AutomationParts() const {
    CEngineAutomation* automation = m_Parts.GetAutomation();
    if (automation == nullptr) return {};
    return {&automation->KeyModes(), m_Parts.GetGangStore(),
            {&automation->PathLinks(0), &automation->PathLinks(1), &automation->PathLinks(2), &automation->PathLinks(3)}};
}

void CEngineSelectionLinks::LeaveLinksMode(int section) {
    static constexpr int kKinds[] = {CKeyModes::kEqLinks, CKeyModes::kEq4Links, CKeyModes::kDynLinks};
    CEngineAutomation* automation = m_Parts.GetAutomation();
    if (automation != nullptr && section >= 0 && section < 3) automation->KeyModes().LeaveLinksMode(kKinds[section]);
}

void CEngineSelectionLinks::SetAutoMode(std::uint8_t on) { m_Parts.State().automation.SetAutoMode(on); }

std::optional<bool> CEngineSelectionLinks::TrimSelection(int path, int section) const {
    return m_Parts.State().automation.TrimSelection(path, section);
}

// --- the DAW bridge link's view -------------------------------------------------------------------

DawState& CEngineSelectionLinks::GetDawState() { return m_Parts.GetMdacLink()->GetDawState(); }

CHuiMidiSettings& CEngineSelectionLinks::GetHuiMidiSettings() { return *m_Parts.GetHuiMidiSettings(); }

int CEngineSelectionLinks::SurfaceMode() const { return m_Input.ConsoleType(); }
bool CEngineSelectionLinks::IsDawMode() const { return m_Input.DawMode() != 0; }
bool CEngineSelectionLinks::IsNDawMode() const { return m_Input.NDawMode() != 0; }

bool CEngineSelectionLinks::IsDawModeSwitchOn() const {
    return m_Parts.GetDawKeys() != nullptr && m_Parts.GetDawKeys()->DawMeterMode() != 0;
}

int CEngineSelectionLinks::DawFaderBase() const { return m_Input.FirstDawFader(); }
int CEngineSelectionLinks::SelectionMode() const { return m_Parts.MixSetup().selectionMode; }
bool CEngineSelectionLinks::IsDawFader(int path) const { return m_Input.IsDawFader(path); }
bool CEngineSelectionLinks::IsDawChannel(int path) const { return m_Input.IsDawChannel(path); }

std::uint32_t CEngineSelectionLinks::MsSinceConsoleFaderMove(int channel) const {
    if (channel < 0 || channel >= CConsoleInput::kPathCount) return ~std::uint32_t{0};
    return platform::Clock::instance().tickCount() - m_Input.DawFaderTime(channel);
}

void CEngineSelectionLinks::SetMasterBit(int control, int state) {
    if (m_Parts.GetSelectionModes() != nullptr)
        m_Parts.GetSelectionModes()->SetMasterBit(control, state);
}

bool CEngineSelectionLinks::OnHuiAutoTB(std::uint8_t code, std::uint8_t value) {
    return m_Parts.GetDawKeys() != nullptr && m_Parts.GetDawKeys()->OnHuiAutoTB(code, value);
}

bool CEngineSelectionLinks::OnHuiSpecialKey(std::uint8_t code, std::uint8_t value) {
    return m_Parts.GetDawKeys() != nullptr &&
           m_Parts.GetDawKeys()->OnHuiSpecialKey(code, value);
}

void CEngineSelectionLinks::SendDawButton(int channel, int button, int state) {
    if (m_Parts.GetDawKeys() != nullptr)
        m_Parts.GetDawKeys()->SendDawButton(channel, button, state);
}

void CEngineSelectionLinks::SendDawAllButton(int code, int state) {
    if (m_Parts.GetDawKeys() != nullptr)
        m_Parts.GetDawKeys()->SendDawAllButton(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(state));
}

void CEngineSelectionLinks::SendToScreen(std::span<const std::uint8_t> bytes) {
    m_Sends.SendToScreen(bytes);
}

void CEngineSelectionLinks::SendToConsole(std::span<const std::uint8_t> message) {
    if (m_Parts.State().links.toConsole == nullptr) return;
    std::vector<std::uint8_t> bytes(message.begin(), message.end());
    SendMessage(*m_Parts.State().links.toConsole, bytes.data(), static_cast<int>(bytes.size()));
}

void CEngineSelectionLinks::PauseLoop(std::uint32_t milliseconds) {
    m_Parts.Pause(milliseconds);
}

bool CEngineSelectionLinks::IsConsoleTraceOn() const { return korvane::IsConsoleTraceOn(); }

void CEngineSelectionLinks::Trace(std::string_view text) { TraceLine(text); }

void CEngineSelectionLinks::LogMessage(std::string_view text) {
    TraceLine(text);
    EngineEventLog().LogInformation(std::string(text));
}

bool CEngineSelectionLinks::IsPluginChannel(int strip) const {
    return m_Parts.GetPluginLink() != nullptr && m_Parts.GetPluginLink()->IsPluginChannel(strip);
}

bool CEngineSelectionLinks::PluginTakesDawButton(int /*unit*/, int button, int state) {
    return m_Parts.GetPluginLink() != nullptr && m_Parts.GetPluginLink()->OnConsoleButton(button, state);
}

void CEngineSelectionLinks::PluginSetActiveSection(int section, int previous) {
    if (m_Parts.GetPluginLink() != nullptr) m_Parts.GetPluginLink()->SetActiveSection(section, previous);
}

bool CEngineSelectionLinks::PluginTakesKnob(int strip, int knob, int value, int count) {
    // The dynamics section's knobs go to the host while it asked for them and the section's
    // channel is its own.
    if (m_Parts.GetPluginLink() == nullptr || !m_Parts.GetPluginLink()->IsKnobForwarding() || strip != DynStrip() || !IsPluginChannel(strip))
        return false;
    return m_Parts.GetPluginLink()->SendKnobMove(knob, value, count);
}

void CEngineSelectionLinks::PluginSyncSection(std::span<const std::uint8_t> before) {
    if (m_Parts.GetPluginLink() == nullptr || before.empty()) return;
    switch (before[0]) {
        case EqChannelMessage::kType:
            if (const auto record = EqChannelMessage::decode(before)) m_Parts.GetPluginLink()->SyncEqParameters(record.value());
            break;
        case Eq4BandMessage::kType:
            if (const auto record = Eq4BandMessage::decode(before)) m_Parts.GetPluginLink()->SyncEq4BandParameters(record.value());
            break;
        case DynChannelMessage::kType:
            if (const auto record = DynChannelMessage::decode(before)) m_Parts.GetPluginLink()->SyncDynamicsParameters(record.value());
            break;
        default: break;
    }
}

int CEngineSelectionLinks::PluginOptionBit() const { return IsPluginChannel(64) ? 1 : 0; }

int CEngineSelectionLinks::PluginSectionMode() const {
    return m_Parts.GetPluginLink() != nullptr ? m_Parts.GetPluginLink()->DynSectionMode() : 4;
}

}  // namespace korvane
