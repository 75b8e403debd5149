/*
 * Holds the state of the console settings page and turns clicks, control moves and engine messages
 * into changes of it. A click enters through OnArea, changes the settings record, the calibration
 * table or a registry-backed switch, asks for a redraw and is sent to the console link; choosing a
 * speaker set also goes to the monitor link. Engine setters change the same state, mostly without
 * an answer. PrepareCreation must run before FinishCreation, because the second shows the record
 * and speaker set that the first prepares. Console type and first fader go to the registry only
 * and wait for a restart.
 */
#include "deskscreen/pages/settings/ConsoleSettingsWnd.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "common/names/RegistryNames.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/PageSink.h"
#include "deskscreen/pages/modules/2TMixerWnd.h"
#include "deskscreen/pages/modules/HuiMidiSettings.h"
#include "deskscreen/pages/settings/ConverterConfiguratorTarget.h"
#include "deskscreen/widgets/ScreenMessageBox.h"

namespace korvane {

namespace {

// A value that can't be read comes back as 0, which the switches here treat as off or as the first
// choice.
std::uint8_t ReadUserByte(std::string_view name) {
    std::uint8_t value = 0;
    CCurrentUserRegistryObject().ReadByte(SuiteRegistryKey, name, value, 0);
    return value;
}

void WriteUser(std::string_view name, int value) { CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, name, value); }

// The result is 0 or 1 whatever came in, so an odd stored byte such as 5 becomes 0 on the first
// click and 1 on the next.
std::uint8_t Toggle(std::uint8_t value) { return value != 0 ? 0 : 1; }

}  // namespace

// The two links are kept as references and the 2-track page and configurator as bare pointers.
// None is owned, so they must outlive this page. The dialog functions may be empty and are tested
// before each call.
CConsoleSettingsWnd::CConsoleSettingsWnd(Collaborators collaborators)
    : m_ConsoleSocket(collaborators.console),
      m_MonitorSocket(collaborators.monitor),
      m_pTwoTrack(collaborators.twoTrack),
      m_pConfigurator(collaborators.configurator),
      m_fnServices(std::move(collaborators.services)),
      m_fnAutomation(std::move(collaborators.automation)),
      m_fnTalkback(std::move(collaborators.talkback)),
      m_fnExit(std::move(collaborators.exit)) {
    // 100 is the table's zero point, so until the engine sends its table each entry shows as 0
    // rather than as -100.
    for (auto& section : m_Calibration.rows) section.fill(kCalibrationZero);
}

CConsoleSettingsWnd::~CConsoleSettingsWnd() = default;

// A record bound beforehand is used as it is. Otherwise the page makes its own, and m_pRecord is
// non-null from here on, which the setters and click handlers test before they touch it.
void CConsoleSettingsWnd::PrepareCreation() {
    if (m_pRecord == nullptr) {
        // Power-up "As Was" and selector 5 on, everything else clear.
        m_pOwnRecord = std::make_unique<SettingsMessage>();
        m_pOwnRecord->selectors[4] = 1;
        m_pOwnRecord->selectors[5] = 1;
        m_pRecord = m_pOwnRecord.get();
    }
    // The stored set is taken unchecked. With 7, for example, no speaker set button is lit and
    // GetShownLevelsSet falls back to the levels of set 0, so the level array is not read past its
    // end.
    int set = 0;
    CLocalMachineRegistryObject().ReadInt(kMonitorSettingsKey, kSpeakerSetValue, set, 0);
    m_nSpeakerSet = set;
}

void CConsoleSettingsWnd::FinishCreation() {
    CCurrentUserRegistryObject user;
    int delay = 0;
    user.ReadInt(SuiteRegistryKey, kDelayValue, delay, 0);
    // An out-of-range delay is shown as 0 but the registry keeps the old number until the operator
    // moves the control. The first fader below is different: a value above 49 becomes 9 and is
    // written back.
    if (delay < kDelayLower || delay > kDelayUpper) delay = 0;
    int fader = kFirstFaderDefault;
    user.ReadInt(SuiteRegistryKey, kFirstFaderValue, fader, kFirstFaderDefault);
    if (fader > kFirstFaderUpper) {
        fader = kFirstFaderDefault;
        user.WriteInt(SuiteRegistryKey, kFirstFaderValue, fader);
    }
    ShowDelay(delay);
    ShowFirstFader(fader);
    ShowGroupsBox(m_bAutomation);
    ShowSuspendCover(m_Switches.groupsEnable == 0);
    // No reporting here: opening the page must only show the stored trims, not send them to the
    // console as if they had been changed.
    LoadSpeakerSet(false);
    ShowCalibrationValue(SelectedCalibrationValue() - kCalibrationZero);
    // Set last, because OnFirstFaderChanged ignores calls until then. A change notice raised by
    // ShowFirstFader above therefore can't rewrite the stored fader and its buckets.
    m_bCreated = true;
}

// --- from the engine ---------------------------------------------------------------------------

void CConsoleSettingsWnd::SetDawMode(int flag) {
    // Without a surface the flag is dropped, not kept for later, so the caller has to send it
    // again once the page exists.
    if (!HasSurface()) return;
    // This is the automation flag that both group handlers test first. The DAW mode flag that
    // makes them refuse with a notice is m_bDawMode, set in SetOption16.
    m_bAutomation = flag != 0;
    ShowGroupsBox(m_bAutomation);
    RedrawSurface();
}

// Nothing is redrawn, since no area's lit state depends on this flag. It is only looked at when a
// groups button is clicked.
void CConsoleSettingsWnd::SetOption16(int value) {
    if (!HasSurface()) return;
    m_bDawMode = value != 0;
}

// The flag blocks OnGroupsEnable only; OnGroupsSuspend does not look at it.
void CConsoleSettingsWnd::SetLockedMode(bool on) {
    if (!HasSurface()) return;
    m_bMixLoaded = on;
}

// The copy is made into the bound record, so a caller that bound its own record sees the new
// contents there too. Before a record exists the message is ignored.
void CConsoleSettingsWnd::SetSettingsRecord(const SettingsMessage& record) {
    if (m_pRecord == nullptr) return;
    *m_pRecord = record;
    // The shown set takes the new levels; the set on show does not change and nothing of the
    // record goes back.
    const int set = GetShownLevelsSet();
    // Levels lie as six speakers per set, so set 2, speaker 3 is index 15. The bytes are signed
    // trims: 246 must be read as -10, hence the cast.
    for (int k = 0; k < kSpeakers; ++k)
        ShowTrim(k, static_cast<std::int8_t>(m_pRecord->levels[static_cast<std::size_t>(kSpeakers * set + k)]));
    ReannounceSwitches();
    RedrawSurface();
}

// Reads the switches afresh from the registry, replacing the copies in memory, and sends one event
// after each read. The events carry just their code, so the registry has to hold the value before
// an event goes out; the click handlers keep the same order.
void CConsoleSettingsWnd::ReannounceSwitches() {
    m_Switches.talkback = ReadUserByte(kTalkbackValue);
    SendEvent(TalkbackEvent);
    m_Switches.fnc = ReadUserByte(kFncValue);
    SendEvent(FncEvent);
    // No event follows, because a console type change takes effect only after a restart.
    m_Switches.consoleType = ReadUserByte(kConsoleTypeValue);
    m_Switches.lockMonitor = ReadUserByte(kLockMonitorValue);
    SendEvent(LockMonitorEvent);
    m_Switches.dline = ReadUserByte(kDLineValue);
    // Availability comes from SetDLine, not from the registry. While the D-line is unavailable its
    // stored state is loaded but not announced.
    if (m_Switches.dlineAvailable != 0) SendEvent(DLineEvent);
    m_Switches.talkbackOutput = ReadUserByte(kTalkbackOutputValue);
    SendEvent(TalkbackOutputEvent);
    // The last two events have no switch in this class. They are the ones otherwise sent after the
    // external talkback and automation dialogs close.
    SendEvent(ExternalTalkbackEvent);
    SendEvent(AutomationEvent);
}

// Takes any flag of the record, including those OnArea refuses to toggle, and sends nothing back
// to the console.
void CConsoleSettingsWnd::SetBitFlag(int bit, bool on) {
    if (m_pRecord == nullptr || bit < 0 || bit >= kFlags) return;
    m_pRecord->setFlag(bit, on);
    RedrawArea({SettingsArea::Flag, bit});
}

// The index names both set and speaker: 14 is set 2, speaker 2. A level for the set on show just
// moves its trim. One for another set brings that set up, which also stores the choice, tells the
// monitor link and reports its enabled trims to the console. The value is stored first so that the
// newly loaded set already shows it.
void CConsoleSettingsWnd::SetLevel(int index, std::uint8_t value) {
    if (m_pRecord == nullptr || index < 0 || index >= kLevels) return;
    m_pRecord->levels[static_cast<std::size_t>(index)] = value;
    if (index / kSpeakers == m_nSpeakerSet) {
        ShowTrim(index % kSpeakers, static_cast<std::int8_t>(value));
    } else {
        SelectSpeakerSet(index / kSpeakers, true);
    }
}

void CConsoleSettingsWnd::SetSwitch(int index, std::uint8_t value) {
    if (m_pRecord == nullptr || index < 0 || index >= kRows) return;
    m_pRecord->switches[static_cast<std::size_t>(index)] = value;
    // One byte holds a whole row with one bit per output, so all six cells are redrawn; row 3
    // covers cells 18 to 23.
    for (int c = 0; c < kSpeakers; ++c) RedrawArea({SettingsArea::MonitorCell, kSpeakers * index + c});
}

void CConsoleSettingsWnd::SetSelector(int index, std::uint8_t value) {
    if (m_pRecord == nullptr || index < 0 || index >= kSelectors) return;
    m_pRecord->selectors[static_cast<std::size_t>(index)] = value;
    // The power-up selector holds a number from four options rather than on or off, so the option
    // losing its light must be redrawn along with the one gaining it.
    if (index == kPowerUpSelector) {
        for (int o = 0; o < 4; ++o) RedrawArea({SettingsArea::PowerUp, o});
    } else {
        RedrawArea({SettingsArea::Selector, index});
    }
}

void CConsoleSettingsWnd::SetMonitorRecord(const MonitorTableMessage& record) {
    m_Calibration = record;
    // The pages come first: this may move the page back to 0, and the value shown next is looked
    // up by page and entry.
    ReadCalibrationPages();
    ShowCalibrationValue(SelectedCalibrationValue() - kCalibrationZero);
    RedrawSurface();
}

void CConsoleSettingsWnd::ReadCalibrationPages() {
    CConsoleConfig().Read(true);
    // Eight strips make one page: 24 strips give 3 pages, 0 strips still give 1, and 96 strips are
    // held to 8. The lower bound of 1 also keeps the modulo in OnCalibrationSection from dividing
    // by zero.
    const int strips = GetConsoleConfiguration().NumberOfChannelStrips;
    // A section holds 64 entries: more than eight pages would name entries beyond it.
    m_nCalPages = std::clamp(strips / kEntriesPerPage, 1, kEntries / kEntriesPerPage);
    if (m_nCalPage >= m_nCalPages) m_nCalPage = 0;
}

// Passes the set on unchecked, and SelectSpeakerSet drops it if it is already selected, so a
// selection echoed back by the engine does not bounce between the two sides.
void CConsoleSettingsWnd::SetMonitorSelection(int entry) { SelectSpeakerSet(entry, true); }

void CConsoleSettingsWnd::SetDLine(bool on) {
    if (!HasSurface()) return;
    m_Switches.dlineAvailable = on ? 1 : 0;
    // Losing the D-line also clears the saved switch and announces it. Its return only makes the
    // button usable again; the switch is not turned back on.
    if (!on) {
        m_Switches.dline = 0;
        WriteUser(kDLineValue, 0);
        SendEvent(DLineEvent);
    }
    RedrawArea({SettingsArea::DLine, 0});
}

void CConsoleSettingsWnd::Set8TGroups(std::span<const std::uint8_t, 2> groups) {
    m_Switches.groupsEnable = groups[0] != 0 ? 1 : 0;
    // Suspend counts only while the groups are enabled: {1, 1} gives both on, but {0, 1} gives
    // both off. No groups event is sent, as this state came from the engine.
    m_Switches.groupsSuspend = (groups[0] != 0 && groups[1] != 0) ? 1 : 0;
    WriteGroups();
    ShowSuspendCover(m_Switches.groupsEnable == 0);
    RedrawSurface();
}

// Writes both values together, because switching the groups off clears suspend as well and the
// registry must not keep a suspend without an enable.
void CConsoleSettingsWnd::WriteGroups() {
    WriteUser(kGroupsEnableValue, m_Switches.groupsEnable);
    WriteUser(kGroupsSuspendValue, m_Switches.groupsSuspend);
    RedrawArea({SettingsArea::GroupsEnable, 0});
    RedrawArea({SettingsArea::GroupsSuspend, 0});
}

// --- speaker sets --------------------------------------------------------------------------------

void CConsoleSettingsWnd::SelectSpeakerSet(int set, bool report) {
    // This early return is what ends an echo. It also means that choosing the current set again
    // does not resend its trims.
    if (set == m_nSpeakerSet) return;
    m_nSpeakerSet = set;
    for (int s = 0; s < kSpeakerSets; ++s) RedrawArea({SettingsArea::SpeakerSet, s});
    m_MonitorSocket.Send(MonitorSelectMessage{set}.encode().span());
    // PrepareCreation reads this value back, so the page reopens on the same set.
    CLocalMachineRegistryObject().WriteInt(kMonitorSettingsKey, kSpeakerSetValue, set);
    LoadSpeakerSet(report);
}

void CConsoleSettingsWnd::LoadSpeakerSet(bool report) {
    if (m_pRecord == nullptr) return;
    const int set = GetShownLevelsSet();
    // Sets 0 and 1 use all six trims. Sets 2 and 3 use only speakers 0 and 2, so the other four
    // are disabled there; they still show their stored levels but are not reported.
    const bool surround = set < 2;
    for (int k = 0; k < kSpeakers; ++k) {
        const int position = static_cast<std::int8_t>(m_pRecord->levels[static_cast<std::size_t>(kSpeakers * set + k)]);
        const bool stereo = k == 0 || k == 2;
        ShowTrim(k, position);
        if (!stereo) EnableTrim(k, surround);
        // Loading is not the engine's doing: the enabled controls report their values.
        if (report && (surround || stereo)) ReportTrim(k, position);
    }
}

// The clamped position is stored in the set on show. A negative trim is kept as its two's
// complement byte, so -100 is stored as 156 and LoadSpeakerSet reads it back as -100.
void CConsoleSettingsWnd::OnTrimChanged(int speaker, int position) {
    if (m_pRecord == nullptr || speaker < 0 || speaker >= kSpeakers) return;
    position = std::clamp(position, kTrimLower, kTrimUpper);
    const int set = GetShownLevelsSet();
    m_pRecord->levels[static_cast<std::size_t>(kSpeakers * set + speaker)] = static_cast<std::uint8_t>(position);
    // In sets 2 and 3 the disabled speakers may still deliver a position, for example when
    // LoadSpeakerSet shows one. It is stored but not sent.
    if (set >= 2 && speaker != 0 && speaker != 2) return;
    ReportTrim(speaker, position);
}

void CConsoleSettingsWnd::ReportTrim(int speaker, int position) {
    // Uses the shown set, not the raw selection, so the index stays within 0 to 23; set 3, speaker
    // 2 gives 20.
    SendItem(SettingsItemMessage::Level, kSpeakers * GetShownLevelsSet() + speaker, position);
}

// --- the operator's clicks ------------------------------------------------------------------------

void CConsoleSettingsWnd::OnArea(const SettingsArea& area, bool rightButton) {
    // The right button has a meaning only on calibration entries, where it resets the value.
    // Elsewhere it must not act like a left click.
    if (rightButton) {
        if (area.kind == SettingsArea::CalEntry) OnCalibrationEntry(area.index, true);
        return;
    }
    const int i = area.index;
    switch (area.kind) {
        case SettingsArea::MonitorCell: {
            if (m_pRecord == nullptr || i < 0 || i >= kRows * kSpeakers) return;
            auto& row = m_pRecord->switches[static_cast<std::size_t>(i / kSpeakers)];
            // Index 20 is row 3, output 2, so bit 2 (value 4) of that row is flipped. The whole
            // row byte is then sent, not the single cell.
            row = static_cast<std::uint8_t>(row ^ (1u << (i % kSpeakers)));
            RedrawArea(area);
            SendItem(SettingsItemMessage::Switch, i / kSpeakers, row);
            return;
        }
        case SettingsArea::Flag: {
            // Flags 8 and 9 have no area on the surface and are refused, though SetBitFlag accepts
            // them from the engine.
            const bool shown = (i >= 0 && i <= 7) || (i >= 10 && i <= 17);
            if (m_pRecord == nullptr || !shown) return;
            const bool on = !m_pRecord->flag(i);
            m_pRecord->setFlag(i, on);
            // The 2-track page is told directly as well, since it shows or uses the same
            // oscillator flag outside this record.
            if (i == kOscTo2TFlag && m_pTwoTrack != nullptr) m_pTwoTrack->SetOscillator(on);
            RedrawArea(area);
            SendItem(SettingsItemMessage::Flag, i, on ? 1 : 0);
            return;
        }
        case SettingsArea::SpeakerSet:
            if (InSpeakerRange(i)) SelectSpeakerSet(i, true);
            return;
        case SettingsArea::Selector: {
            // The power-up selector is left out on purpose: toggling it to 0 or 1 would destroy
            // its option number. It has its own case below.
            const bool shown = (i >= 0 && i <= 2) || i == kSetByStoreSelector;
            if (m_pRecord == nullptr || !shown) return;
            auto& selector = m_pRecord->selectors[static_cast<std::size_t>(i)];
            selector = Toggle(selector);
            RedrawArea(area);
            SendItem(SettingsItemMessage::Selector, i, selector);
            return;
        }
        case SettingsArea::PowerUp: {
            if (m_pRecord == nullptr || i < 0 || i > 3) return;
            auto& mode = m_pRecord->selectors[kPowerUpSelector];
            if (mode == i) return;
            mode = static_cast<std::uint8_t>(i);
            for (int o = 0; o < 4; ++o) RedrawArea({SettingsArea::PowerUp, o});
            SendItem(SettingsItemMessage::Selector, kPowerUpSelector, i);
            return;
        }
        case SettingsArea::AutoTalkback:
        case SettingsArea::LatchTalkback: {
            const std::uint8_t mode = area.kind == SettingsArea::AutoTalkback ? AutoTalkbackMode : LatchTalkbackMode;
            // The two modes share one byte and exclude each other. From auto (1), a click on latch
            // gives 2, and a second click on latch gives 0. Both buttons are redrawn because
            // either may have changed.
            m_Switches.talkback = m_Switches.talkback == mode ? static_cast<std::uint8_t>(NoTalkback) : mode;
            WriteUser(kTalkbackValue, m_Switches.talkback);
            SendEvent(TalkbackEvent);
            RedrawArea({SettingsArea::AutoTalkback, 0});
            RedrawArea({SettingsArea::LatchTalkback, 0});
            return;
        }
        case SettingsArea::TalkbackOutput:
            m_Switches.talkbackOutput = Toggle(m_Switches.talkbackOutput);
            WriteUser(kTalkbackOutputValue, m_Switches.talkbackOutput);
            SendEvent(TalkbackOutputEvent);
            RedrawArea(area);
            return;
        case SettingsArea::LockMonitor:
            m_Switches.lockMonitor = Toggle(m_Switches.lockMonitor);
            WriteUser(kLockMonitorValue, m_Switches.lockMonitor);
            SendEvent(LockMonitorEvent);
            RedrawArea(area);
            return;
        case SettingsArea::DLine:
            if (m_Switches.dlineAvailable == 0) return;
            m_Switches.dline = Toggle(m_Switches.dline);
            WriteUser(kDLineValue, m_Switches.dline);
            SendEvent(DLineEvent);
            RedrawArea(area);
            return;
        case SettingsArea::FncBravik:
        case SettingsArea::FncQ290:
            m_Switches.fnc = area.kind == SettingsArea::FncQ290 ? 1 : 0;
            WriteUser(kFncValue, m_Switches.fnc);
            SendEvent(FncEvent);
            RedrawArea({SettingsArea::FncBravik, 0});
            RedrawArea({SettingsArea::FncQ290, 0});
            return;
        case SettingsArea::GroupsEnable: OnGroupsEnable(); return;
        case SettingsArea::GroupsSuspend: OnGroupsSuspend(); return;
        case SettingsArea::ConsoleKorvane: OnConsoleType(0); return;
        case SettingsArea::ConsoleBlack: OnConsoleType(1); return;
        case SettingsArea::CalSection: OnCalibrationSection(i); return;
        case SettingsArea::CalEntry: OnCalibrationEntry(i, false); return;
    }
}

// --- 8T groups ------------------------------------------------------------------------------------

void CConsoleSettingsWnd::OnGroupsEnable() {
    // Switching on happens at once; switching off first asks where the faders should go. No state
    // changes before the answer, so a cancelled question leaves everything as it was.
    if (!m_bAutomation) return;
    if (m_bDawMode) return Notice(kDawModeText, kDawModeCaption);
    if (m_bMixLoaded) return Notice(kMixLoadedText, kMixLoadedCaption);
    std::uint8_t exitChoice = 0, target = 0;
    if (m_Switches.groupsEnable != 0) {
        const bool suspended = m_Switches.groupsSuspend != 0;
        const std::string buttons = std::string(suspended ? "Groups/Gangs" : "Groups/Gangs (Current)") + "\n" +
                                    (suspended ? "8T Audio (Current)" : "8T Audio") + "\nCancel";
        MessageBoxParams params = ScreenMessageBoxParams(kQuestionIcon, buttons);
        params.checkBoxText = kGroupsCheckText;
        CWnd* parent = DialogParent();
        const int answer = XMessageBox(parent != nullptr ? parent->GetSafeHwnd() : nullptr, kGroupsText, kGroupsCaption,
                                       MB_TOPMOST | MB_SETFOREGROUND, &params);
        // The tick of the check box is a bit added to the button's number, so it has to be masked
        // off before the comparison below or a ticked answer would match no button.
        const int button = answer & ~MB_TICKBOX_CHECKED;
        if (button != IDCUSTOM1 && button != IDCUSTOM1 + 1) return;  // Cancel, or the box closed
        // 1 means leaving the mode, 3 leaving it with the check box ticked. Both this and the
        // target stay 0 when the groups are being switched on.
        exitChoice = static_cast<std::uint8_t>(1 + ((answer & MB_TICKBOX_CHECKED) != 0 ? 2 : 0));
        target = button == IDCUSTOM1 ? 0 : 1;
    }
    m_Switches.groupsEnable = Toggle(m_Switches.groupsEnable);
    if (m_Switches.groupsEnable == 0) m_Switches.groupsSuspend = 0;
    ShowSuspendCover(m_Switches.groupsEnable == 0);
    // The four bytes are enable, suspend, exit choice and target. Switching on sends {1, 0, 0, 0};
    // leaving by "8T Audio" with the tick sends {0, 0, 3, 1}.
    const std::uint8_t data[] = {m_Switches.groupsEnable,
                                 static_cast<std::uint8_t>(m_Switches.groupsEnable != 0 ? m_Switches.groupsSuspend : 0),
                                 exitChoice, target};
    SendEvent(EventMessage::withBytes(GroupsEvent, data));
    WriteGroups();
}

void CConsoleSettingsWnd::OnGroupsSuspend() {
    if (!m_bAutomation) return;
    if (m_bDawMode) return Notice(kDawModeText, kDawModeCaption);
    if (m_Switches.groupsEnable == 0) {
        m_Switches.groupsSuspend = 0;
        return;
    }
    // From here on the groups are known to be enabled, which is why the event's first byte is a
    // plain 1 and only the suspend value needs to be stored.
    m_Switches.groupsSuspend = Toggle(m_Switches.groupsSuspend);
    const std::uint8_t data[] = {1, m_Switches.groupsSuspend, 0, 0};
    SendEvent(EventMessage::withBytes(GroupsEvent, data));
    WriteUser(kGroupsSuspendValue, m_Switches.groupsSuspend);
    RedrawArea({SettingsArea::GroupsSuspend, 0});
}

// --- console type and the DAW faders ---------------------------------------------------------------

void CConsoleSettingsWnd::OnConsoleType(int type) {
    // Rebuilds the fader map for the chosen type. All rows are unset first, since the branches
    // below fill only one or two of them and old ports or buckets would otherwise remain. Nothing
    // is sent to the engine; the notice asks for a restart.
    m_Switches.consoleType = static_cast<std::uint8_t>(type);
    WriteUser(kConsoleTypeValue, type);
    HuiMidiSettings map;
    for (int row = 0; row < HuiMidiSettings::kPorts; ++row) {
        map.SetMidiChannel(row, HuiMidiSettings::kUnset);
        map.SetBucket(row, HuiMidiSettings::kUnset);
    }
    if (type == 0) {
        map.SetMidiChannel(0, 0);
        map.SetBucket(0, HuiMidiSettings::kMasterBucket);
    } else {
        int fader = kFirstFaderDefault;
        CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, kFirstFaderValue, fader, kFirstFaderDefault);
        // Guards the bucket numbers derived from the fader. A bad stored value is replaced by 9
        // for this use only and not written back.
        if (fader < kFirstFaderLower || fader > kFirstFaderUpper) fader = kFirstFaderDefault;
        WriteBlackFaders(fader);
        CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, HuiMidiSettings::kUnset);
    }
    // Redrawn before the notice, which is modal, so the buttons already show the new type while it
    // is open.
    RedrawArea({SettingsArea::ConsoleKorvane, 0});
    RedrawArea({SettingsArea::ConsoleBlack, 0});
    Notice(type == 0 ? kKorvaneText : kBlackText, kRestartCaption);
}

// Gives two neighbouring buckets to ports 0 and 1. Buckets count from 0 in eights, so first fader
// 9 gives buckets 1 and 2, and the highest, 49, gives 6 and 7. Other rows are left alone.
void CConsoleSettingsWnd::WriteBlackFaders(int firstFader) {
    HuiMidiSettings map;
    map.SetBucket(0, firstFader / 8);
    map.SetBucket(1, firstFader / 8 + 1);
    map.SetMidiChannel(0, 0);
    map.SetMidiChannel(1, 1);
}

int CConsoleSettingsWnd::FirstFaderOf(int position) {
    // Position 14 gives 8 * (13 / 8) + 1 = 9, the start of its block. Positions 50 to 56 still
    // give 49; from 57 on the result passes the limit and 9 is used.
    const int fader = 8 * ((position - 1) / 8) + 1;
    return fader > kFirstFaderUpper || fader < kFirstFaderLower ? kFirstFaderDefault : fader;
}

void CConsoleSettingsWnd::OnFirstFaderChanged(int position) {
    if (!m_bCreated) return;
    // Asks the registry because m_Switches.consoleType stays 0 until a settings record arrives or
    // the operator picks a type. On the other console type the buckets must not be overwritten.
    if (ReadUserByte(kConsoleTypeValue) != 1) return;
    const int fader = FirstFaderOf(position);
    WriteUser(kFirstFaderValue, fader);
    WriteBlackFaders(fader);
}

void CConsoleSettingsWnd::OnDelayChanged(int position) {
    WriteUser(kDelayValue, std::clamp(position, kDelayLower, kDelayUpper));
}

// --- calibration -----------------------------------------------------------------------------------

bool CConsoleSettingsWnd::IsCalibrationEntryValid(int section, int index) const {
    // The sections differ in length, so the row number alone is not enough: section 3 has 2
    // entries, and index 5 there is refused. Reads and writes of the table go through this test.
    return section >= 0 && section < kSections && index >= 0 && index < kSectionCounts[static_cast<std::size_t>(section)];
}

// Returns the raw byte; callers subtract 100 for the control, so a stored 120 shows as 20.
std::uint8_t CConsoleSettingsWnd::SelectedCalibrationValue() const {
    const int index = m_nCalPage * kEntriesPerPage + m_nCalEntry;
    if (!IsCalibrationEntryValid(m_nCalSection, index)) return kCalibrationZero;
    return m_Calibration.rows[static_cast<std::size_t>(m_nCalSection)][static_cast<std::size_t>(index)];
}

void CConsoleSettingsWnd::OnCalibrationSection(int section) {
    if (section < 0 || section >= kSections) return;
    // Only sections 0 and 1 have more than one page. Clicking the selected one again turns the
    // page, with three pages 0, 1, 2 and back to 0. Moving between these two keeps the page, while
    // the shorter sections start at page 0.
    if (section == m_nCalSection && section <= 1) {
        m_nCalPage = (m_nCalPage + 1) % m_nCalPages;
    } else {
        m_nCalSection = section;
        if (section >= 2) m_nCalPage = 0;
    }
    // Keeps the entry button across sections where it exists. Going to section 3 with button 5
    // selected falls back to button 0.
    const int entry = IsCalibrationEntryValid(section, m_nCalPage * kEntriesPerPage + m_nCalEntry) ? m_nCalEntry : 0;
    RedrawSurface();
    SelectCalibrationEntry(entry);
}

void CConsoleSettingsWnd::OnCalibrationEntry(int entry, bool rightButton) {
    if (entry < 0 || entry >= kEntriesPerPage) return;
    if (!IsCalibrationEntryValid(m_nCalSection, m_nCalPage * kEntriesPerPage + entry)) return;
    SelectCalibrationEntry(entry);
    if (!rightButton) return;
    // Works on the selected entry, so the selection above has to come first.
    SetCalibrationEntry(kCalibrationZero);
    ShowCalibrationValue(SelectedCalibrationValue() - kCalibrationZero);
}

void CConsoleSettingsWnd::SelectCalibrationEntry(int entry) {
    const int old = m_nCalEntry;
    // Changed before the value is shown: if the control reports its new text back, it then lands
    // on this entry and not on the old one.
    m_nCalEntry = entry;
    RedrawArea({SettingsArea::CalEntry, old});
    RedrawArea({SettingsArea::CalEntry, entry});
    ShowCalibrationValue(SelectedCalibrationValue() - kCalibrationZero);
}

void CConsoleSettingsWnd::SetCalibrationEntry(std::uint8_t value) {
    const int index = m_nCalPage * kEntriesPerPage + m_nCalEntry;
    if (!IsCalibrationEntryValid(m_nCalSection, index)) return;
    std::uint8_t& stored = m_Calibration.rows[static_cast<std::size_t>(m_nCalSection)][static_cast<std::size_t>(index)];
    // An unchanged value is not sent, which also stops the text reported after merely showing an
    // entry from going out as an edit.
    if (stored == value) return;
    stored = value;
    m_ConsoleSocket.Send(MonitorTableItemMessage{m_nCalSection, index, value}.encode().span());
}

std::uint8_t CConsoleSettingsWnd::CalibrationValueOf(std::string_view text) {
    // The field's own format: an optional sign, digits and a point, whatever the locale says.
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // from_chars accepts neither leading spaces nor a plus sign, so both are removed here; a minus
    // sign it reads itself.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double d = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    // One step is 0.05 and the half rounds to the nearest: "1.5" gives 130.5, cut to 130, and
    // "-0.25" gives 95. The rounding also absorbs the error of 0.05 in binary. Text that is no
    // number leaves d at 0 and so yields 100.
    const double v = std::trunc(d / 0.05 + 0.5 + kCalibrationZero);
    if (!std::isfinite(v)) return kCalibrationZero;
    // The clamp comes before the cast because converting a double too large for the integer type
    // is undefined behaviour.
    return static_cast<std::uint8_t>(static_cast<long long>(std::clamp(v, -1e9, 1e9)) & 0xFF);
}

void CConsoleSettingsWnd::OnCalibrationText(std::string_view text) { SetCalibrationEntry(CalibrationValueOf(text)); }

// --- utility dialogs ---------------------------------------------------------------------------------

void CConsoleSettingsWnd::OnServices() {
    if (!m_fnServices) return;
    const ServicesResult result = m_fnServices(DialogParent());
    // Sent after each run of the dialog, before the restart question, so the engine gets the
    // banking state even if the operator declines the restart.
    SendEvent(EventMessage::withValue(ServicesEvent, result.banking));
    if (result.restartNeeded == 0) return;
    if (ScreenMessageBox(DialogParent(), kRestartQuestion, kRestartQuestionCaption, MB_YESNO, kQuestionIcon) == IDYES &&
        m_fnExit)
        m_fnExit(1);
}

void CConsoleSettingsWnd::OnConverters() {
    if (m_pConfigurator != nullptr) m_pConfigurator->ShowConfigurator();
}

void CConsoleSettingsWnd::OnExternalTalkback() {
    if (!m_fnTalkback) return;
    m_fnTalkback(DialogParent());
    // Sent once the modal dialog has returned, so it follows whatever the operator did there.
    SendEvent(ExternalTalkbackEvent);
}

void CConsoleSettingsWnd::OnAutomation() {
    if (!m_fnAutomation) return;
    // A non-zero answer leads to the exit sequence, and the event is then skipped; it is sent only
    // when the software carries on running.
    if (m_fnAutomation(DialogParent()) != 0) {
        if (m_fnExit) m_fnExit(1);
        return;
    }
    SendEvent(AutomationEvent);
}

// --- what the surface shows ----------------------------------------------------------------------------

bool CConsoleSettingsWnd::IsLit(const SettingsArea& area) const {
    const int i = area.index;
    // Null until a record is bound or made, so each case that uses it tests it first and reports
    // unlit.
    const SettingsMessage* r = m_pRecord;
    switch (area.kind) {
        case SettingsArea::MonitorCell:
            return r != nullptr && i >= 0 && i < kRows * kSpeakers &&
                   (r->switches[static_cast<std::size_t>(i / kSpeakers)] & (1u << (i % kSpeakers))) != 0;
        case SettingsArea::Flag: return r != nullptr && i >= 0 && i < kFlags && r->flag(i);
        // An out-of-range selection matches no button, although the trims then show set 0.
        case SettingsArea::SpeakerSet: return m_nSpeakerSet == i;
        case SettingsArea::Selector:
            return r != nullptr && i >= 0 && i < kSelectors && r->selectors[static_cast<std::size_t>(i)] != 0;
        case SettingsArea::PowerUp: return r != nullptr && r->selectors[kPowerUpSelector] == i;
        case SettingsArea::AutoTalkback: return m_Switches.talkback == AutoTalkbackMode;
        case SettingsArea::LatchTalkback: return m_Switches.talkback == LatchTalkbackMode;
        case SettingsArea::TalkbackOutput: return m_Switches.talkbackOutput != 0;
        case SettingsArea::LockMonitor: return m_Switches.lockMonitor != 0;
        case SettingsArea::DLine: return m_Switches.dline != 0 && m_Switches.dlineAvailable != 0;
        // The two FNC areas test for exact values, as do the console type areas, so a stored byte
        // other than 0 or 1 lights neither.
        case SettingsArea::FncBravik: return m_Switches.fnc == 0;
        case SettingsArea::FncQ290: return m_Switches.fnc == 1;
        case SettingsArea::GroupsEnable: return m_Switches.groupsEnable != 0;
        case SettingsArea::GroupsSuspend: return m_Switches.groupsEnable != 0 && m_Switches.groupsSuspend != 0;
        case SettingsArea::ConsoleKorvane: return m_Switches.consoleType == 0;
        case SettingsArea::ConsoleBlack: return m_Switches.consoleType == 1;
        case SettingsArea::CalSection: return m_nCalSection == i;
        case SettingsArea::CalEntry: return m_nCalEntry == i;
    }
    return false;
}

// --- sending --------------------------------------------------------------------------------------------

void CConsoleSettingsWnd::SendItem(SettingsItemMessage::Kind kind, int index, std::int32_t value) {
    // What the index counts depends on the kind: a level (0 to 23), a switch row, a flag or a
    // selector.
    m_ConsoleSocket.Send(SettingsItemMessage{kind, index, value}.encode().span());
}

// For events whose code alone is the message; those with data build an EventMessage and use the
// overload below.
void CConsoleSettingsWnd::SendEvent(std::int32_t code) {
    EventMessage message;
    message.code = code;
    SendEvent(message);
}

void CConsoleSettingsWnd::SendEvent(const EventMessage& message) {
    m_ConsoleSocket.Send(message.encode().span());
}

void CConsoleSettingsWnd::Notice(const char* text, const char* caption) {
    ScreenMessageBox(DialogParent(), text, caption, MB_OK, kNoticeIcon);
}

}  // namespace korvane
