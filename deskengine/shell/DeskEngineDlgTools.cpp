// The front panel's engineering half: the settings it stores, the serial link timing and the
// one-click console tests.

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>

#include "common/names/EnumNames.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/RegCU.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/shell/FrontPanelSettingNames.h"
#include "framework/dialogs/MessageBox.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// Handles the engineer's settings, the serial link timing, the console tests and the locate time.
// Setting handlers read a control and pass its value to WriteSetting, and some also tell the
// engine at once. The link timing lives in the engine: a handler fetches the whole set, changes
// one value and hands it back, with slider drags gathered by a timer and edits sent directly. The
// tests send messages to the console or the screen, or move faders, and keep their step in members
// between clicks. The glide test is started by OnTestGlide and carried on by OnTimer.
constexpr UINT kLinkTimingTimer = 0;
// OnTimer tells the timers apart by these ids and kills one it does not know, so a new timer needs
// its own branch there.
constexpr UINT kGlideTimer = 1;
constexpr std::uint32_t kGlidePeriodMs = 40;
constexpr int kChannel = 1;
constexpr int kRevAux = 6;
constexpr int kMonitor = 7;
constexpr int kKeyboard = 8;
// Addresses the master as one panel of eight lamps. It is not the strip id 72 that the simulated
// buttons use under the same name.
constexpr int kMasterId = 8;
constexpr int kMonitorId = 9;
constexpr int kKeyboardId = 10;

// Fader positions on the 0 to 4095 scale of the panel's sliders. Each belongs to the caption at
// the same index, and OnFaderStep wraps at 3, so both arrays must stay three long.
constexpr std::array<int, 3> kFaderStepLevels{2133, 3246, 4095};
const char* const kFaderStepCaptions[] = {"Fdr -10dB", "Fdr 0dB", "Fdr 10dB"};
// OnFaderLevels picks an entry with % 9, so a change of length must be made there too.
constexpr std::array<std::int16_t, 9> kLevelPattern{800, 400, 0, -400, -800, -1600, -2400, -3200, -8192};

// Writes the lowest byte first: 22 becomes 16 00 00 00 in hex. Going through the unsigned type
// carries the bits of a negative value over unchanged, so -1 becomes four FF bytes.
void PutInt(std::vector<std::uint8_t>& bytes, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}


// The trace of one LED pattern message (eight lamps of one button, all the same state), in the
// two lines the console's own button-state messages are traced with.
void TraceLedStates(int id, int panelType, int button, int state) {
    // Leaves before any text is built, so the lamp tests pay nothing for formatting while tracing
    // is off.
    if (!IsConsoleTraceOn()) return;
    // A state without a name is traced as a question mark and its number, such as ?14.
    const auto name = LedStateNames.find(static_cast<std::uint8_t>(state));
    const std::string led = name ? std::string(*name) : "?" + std::to_string(state);
    const std::string type = PanelTypeName(panelType);
    TraceLine(fmt::sprintf("CD button states ID:%d p:%s bits:%d Button:%d data[0]:%s  Count:%d\n", id, type, 255, button,
                           led, 8));
    TraceLine(fmt::sprintf("CD button states ID:%d p:%s bits:%d Button:%d  data[0..7]:%s %s %s %s %s %s %s %s  Count:%d\n",
                           id, type, 255, button, led, led, led, led, led, led, led, led, 8));
}

}  // namespace

// --- settings ---

void CDeskEngineDlg::OnPretendDesk() { WriteSetting(FrontPanelSetting::PretendDesk, IsDlgButtonChecked(1497) != 0); }

// The engine gets the new flag at once and the setting is stored as well, while OnPretendDesk only
// stores its setting.
void CDeskEngineDlg::OnCalDebug() {
    const bool on = IsDlgButtonChecked(1500) != 0;
    m_pPanelEngine->SetCalibrationDebug(on);
    WriteSetting(FrontPanelSetting::CalDebug, on);
}

void CDeskEngineDlg::OnFireWireDebug() {
    const bool on = IsDlgButtonChecked(1519) != 0;
    m_pPanelEngine->SetFireWireDebug(on);
    WriteSetting(FrontPanelSetting::FireWireDebug, on);
}

void CDeskEngineDlg::OnShowPluginChannel() {
    WriteSetting(FrontPanelSetting::ShowPluginChannel, IsDlgButtonChecked(1501) != 0);
    AfxMessageBox("A restart of the software is required", MB_OK);
}

// The setting is written before the restart is requested, so the restarted suite can find the new
// mode. Cancelling leaves both the setting and the running suite alone, and the message box holds
// the restart back until it is closed.
void CDeskEngineDlg::OnProductionTestingOn() {
    if (!Confirm("FireWire/MADI Production Testing.\r\n\r\nAre you sure you want to change the testing mode? Only Zet "
                 "Velk Engineers should change this!\r\n\r\nClick OK to set the testing mode ON.",
                 MB_OKCANCEL))
        return;
    // The last argument asks for a machine setting; the other settings written here leave it at
    // false.
    WriteSetting(FrontPanelSetting::FWProductionTesting, 1, true);
    AfxMessageBox("FireWire/MADI Production Testing Mode is ON.\r\nThe software will now restart.", MB_OK);
    RequestRestart();
}

void CDeskEngineDlg::OnProductionTestingOff() {
    if (!Confirm("FireWire/MADI Production Testing.\r\n\r\nAre you sure you want to change the testing mode? Only Zet "
                 "Velk Engineers should change this!\r\n\r\nClick OK to set the testing mode OFF.",
                 MB_OKCANCEL))
        return;
    WriteSetting(FrontPanelSetting::FWProductionTesting, 0, true);
    AfxMessageBox("FireWire/MADI Production Testing Mode is OFF.\r\nThe software will now restart.", MB_OK);
    RequestRestart();
}

// The request is broadcast to all top-level windows, so the panel needs no handle to the launcher.
// It is posted, so the call returns without waiting for an answer. The full qualification picks
// the free function, since the window class has a PostMessage of its own.
void CDeskEngineDlg::RequestRestart() {
    ::korvane::PostMessage(HWND_BROADCAST, m_nMsgServiceControl, 0, 0);
    // The launcher's restart takes the suite down: the panel waits for it a second.
    platform::sleepMs(1000);
}

// Does nothing when there is no trace object.
void CDeskEngineDlg::OnExtDebug() {
    if (CDebugTrace* trace = GetDebugTrace()) trace->SetExternalDebug(!trace->IsExternalDebug());
}

// The engine receives the item data of the row, cut to one byte, but the setting keeps the row's
// index. Reordering the list would therefore change what a stored setting selects.
void CDeskEngineDlg::OnTimedBackup() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(1081));
    const int index = combo->GetCurSel();
    if (index < 0) return;
    const std::uint8_t data[] = {static_cast<std::uint8_t>(combo->GetItemData(index))};
    m_pPanelEngine->GenericCommand(kMonitorId, kMonitor, 8, data);
    WriteSetting(FrontPanelSetting::TimedBKSel, index);
}

// UpdateData brings the edit's text into m_nGlideFrames before it is stored. When it fails on text
// it cannot convert, the setting keeps its old value.
void CDeskEngineDlg::OnGlideFrames() {
    if (m_bInitDone && UpdateData(TRUE)) WriteSetting(FrontPanelSetting::GlideFrame, m_nGlideFrames);
}

void CDeskEngineDlg::OnTestCom() { WriteSetting(FrontPanelSetting::TestCom, EditInt(1092)); }

void CDeskEngineDlg::OnTestComMon() { WriteSetting(FrontPanelSetting::TestComMon, EditInt(1050)); }

void CDeskEngineDlg::OnComPort() { WriteSetting(FrontPanelSetting::ComPort, EditInt(1024)); }

// --- link timing ---

void CDeskEngineDlg::OnHScroll(UINT code, UINT position, CWnd* scrollBar) {
    // A drag updates the engine's copy of the values at once but does not send or store them.
    // SetTimer with the same id restarts the running timer, so the work in OnTimer is put off
    // until the slider has rested for 50 ms.
    if (code == TB_THUMBTRACK && scrollBar != nullptr) {
        CFrontPanelEngine::LinkTiming timing = m_pPanelEngine->GetLinkTiming();
        const int id = scrollBar->GetDlgCtrlID();
        const auto value = static_cast<std::int32_t>(position);
        if (id == 1027) timing.rtsDelay = value;
        if (id == 1028) timing.comPortTimeout = value;
        if (id == 1029) timing.writeDelay = value;
        if (id == 1027 || id == 1028 || id == 1029) {
            m_pPanelEngine->SetLinkTimingValues(timing);
            SetTimer(kLinkTimingTimer, 50);
        }
    }
    Default();
}

// Only sends; storing the settings is left to the callers.
void CDeskEngineDlg::ApplyLinkTiming(const CFrontPanelEngine::LinkTiming& timing) {
    m_pPanelEngine->SendLinkTiming(timing);
}

// Starts from the engine's current set, so the three other values are sent unchanged. SetPos
// raises no scroll message, so moving the slider here does not come back through OnHScroll.
void CDeskEngineDlg::OnRtsEdit() {
    CFrontPanelEngine::LinkTiming timing = m_pPanelEngine->GetLinkTiming();
    timing.rtsDelay = EditInt(1025);
    WriteSetting(FrontPanelSetting::RTSDelay, timing.rtsDelay);
    if (auto* bar = static_cast<CSliderCtrl*>(GetDlgItem(1027))) bar->SetPos(timing.rtsDelay);
    ApplyLinkTiming(timing);
}

void CDeskEngineDlg::OnTimeoutEdit() {
    CFrontPanelEngine::LinkTiming timing = m_pPanelEngine->GetLinkTiming();
    timing.comPortTimeout = EditInt(1022);
    WriteSetting(FrontPanelSetting::ComPortTimeout, timing.comPortTimeout);
    if (auto* bar = static_cast<CSliderCtrl*>(GetDlgItem(1028))) bar->SetPos(timing.comPortTimeout);
    ApplyLinkTiming(timing);
}

void CDeskEngineDlg::OnWriteDelayEdit() {
    CFrontPanelEngine::LinkTiming timing = m_pPanelEngine->GetLinkTiming();
    timing.writeDelay = EditInt(1023);
    WriteSetting(FrontPanelSetting::SerialDelay, timing.writeDelay);
    if (auto* bar = static_cast<CSliderCtrl*>(GetDlgItem(1029))) bar->SetPos(timing.writeDelay);
    ApplyLinkTiming(timing);
}

// The block size has no slider to bring into line, unlike the other three values.
void CDeskEngineDlg::OnBlockSizeEdit() {
    CFrontPanelEngine::LinkTiming timing = m_pPanelEngine->GetLinkTiming();
    timing.blockSize = EditInt(1091);
    WriteSetting(FrontPanelSetting::BlockSize, timing.blockSize);
    ApplyLinkTiming(timing);
}

void CDeskEngineDlg::OnTimer(UINT_PTR id) {
    if (id == kLinkTimingTimer) {
        // A Windows timer repeats until it is killed, so this makes it fire once for each rest in
        // a drag.
        KillTimer(kLinkTimingTimer);
        const CFrontPanelEngine::LinkTiming timing = m_pPanelEngine->GetLinkTiming();
        ApplyLinkTiming(timing);
        if (auto* bar = static_cast<CSliderCtrl*>(GetDlgItem(1027))) bar->SetPos(timing.rtsDelay);
        if (auto* bar = static_cast<CSliderCtrl*>(GetDlgItem(1029))) bar->SetPos(timing.writeDelay);
        if (auto* bar = static_cast<CSliderCtrl*>(GetDlgItem(1028))) bar->SetPos(timing.comPortTimeout);
        // The edits and settings catch up with a slider drag only here, since OnHScroll touches
        // neither.
        SetDlgItemText(1023, std::to_string(timing.writeDelay));
        SetDlgItemText(1022, std::to_string(timing.comPortTimeout));
        SetDlgItemText(1025, std::to_string(timing.rtsDelay));
        SetDlgItemText(1091, std::to_string(timing.blockSize));
        WriteSetting(FrontPanelSetting::SerialDelay, timing.writeDelay);
        WriteSetting(FrontPanelSetting::RTSDelay, timing.rtsDelay);
        WriteSetting(FrontPanelSetting::ComPortTimeout, timing.comPortTimeout);
        WriteSetting(FrontPanelSetting::BlockSize, timing.blockSize);
    } else if (id == kGlideTimer) {
        const std::uint32_t now = platform::Clock::instance().tickCount();
        // The first tick after a start only sets the time base, so the first step comes 40 ms
        // later.
        if (!m_bGlideTickSeen) {
            m_bGlideTickSeen = true;
            m_dwGlideTick = now;
        }
        if (now - m_dwGlideTick >= kGlidePeriodMs) {
            // Moves on by one period instead of jumping to now, so late ticks are made up. With a
            // base of 1000 and a tick at 1095 the base becomes 1040, and the very next tick steps
            // again.
            m_dwGlideTick += kGlidePeriodMs;
            // Each step starts from the engine's present value for the first strip of the bank,
            // not from a value kept here.
            auto d = static_cast<std::int16_t>(m_pPanelEngine->GetTrimSum(m_pPanelEngine->GetBank() * 8));
            if (!m_bGlideFalling) {
                // Rises until a step passes 0, stops exactly there and turns round. With a step of
                // 8, -4 would become 4 and is set to 0.
                d = static_cast<std::int16_t>(d + m_nGlideStep);
                if (d > 0) {
                    m_bGlideFalling = true;
                    d = 0;
                }
            } else {
                // Falls until a step goes below the target, then holds the target and ends the
                // glide. With a target of -800, -796 would become -804 and is set to -800.
                d = static_cast<std::int16_t>(d - m_nGlideStep);
                if (d < m_nGlideTarget) {
                    KillTimer(kGlideTimer);
                    d = m_nGlideTarget;
                }
            }
            SetFaders(d);
        }
    } else {
        KillTimer(id);
    }
    Default();
}

// --- the test tools ---

int CDeskEngineDlg::ChannelBanks() const { return m_pPanelEngine->ChannelCount() / 8; }

// Sends one message for each bank of eight channels and a last one for the master. With 48
// channels the ids are 0 to 5, then 8.
void CDeskEngineDlg::SendLedPattern(int button, int value) {
    const int last = ChannelBanks();
    for (int e = 0; e <= last; ++e) {
        const int id = e == last ? kMasterId : e;
        // The 0xFF mask selects all eight lamps, and one state byte for each follows, making 14
        // bytes.
        std::vector<std::uint8_t> message{0, 0x1E, static_cast<std::uint8_t>(id), 0, static_cast<std::uint8_t>(button), 0xFF};
        message.insert(message.end(), 8, static_cast<std::uint8_t>(value));
        TraceLedStates(id, 0, button, value);
        m_pPanelEngine->ToConsole(message);
    }
    // The same button and state then go to the master panel as generic command 43.
    const std::uint8_t data[] = {static_cast<std::uint8_t>(button), static_cast<std::uint8_t>(value)};
    m_pPanelEngine->GenericCommand(kMasterId, 0, 43, data);
    // Blocks the GUI thread, so repeated clicks cannot send patterns less than 50 ms apart.
    platform::sleepMs(50);
}

// Steps before sending, so the first click shows state 1; after 12 it returns to 0.
void CDeskEngineDlg::OnSelLeds() {
    m_nSelLeds = (m_nSelLeds + 1) % 13;
    SendLedPattern(5, m_nSelLeds);
}

void CDeskEngineDlg::OnGlideLeds() {
    m_nGlideLeds = (m_nGlideLeds + 1) % 13;
    SendLedPattern(6, m_nGlideLeds);
}

// Cycles through states 0 to 3 on buttons 10 to 32. With 48 channels that is 23 buttons times 7
// panels, or 161 messages a click. It does not use SendLedPattern because the panel type here
// depends on whether the panel is a channel bank or the master.
void CDeskEngineDlg::OnEventLeds() {
    m_nEventLeds = (m_nEventLeds + 1) % 4;
    const int last = ChannelBanks();
    for (int button = 10; button <= 32; ++button)
        for (int e = 0; e <= last; ++e) {
            const bool master = e == last;
            std::vector<std::uint8_t> message{0,
                                              0x1E,
                                              static_cast<std::uint8_t>(master ? kMasterId : e),
                                              static_cast<std::uint8_t>(master ? kRevAux : kChannel),
                                              static_cast<std::uint8_t>(button),
                                              0xFF};
            message.insert(message.end(), 8, static_cast<std::uint8_t>(m_nEventLeds));
            TraceLedStates(message[2], message[3], button, m_nEventLeds);
            m_pPanelEngine->ToConsole(message);
        }
}

// The 32 characters go out without a closing zero, 36 bytes with the header. The keyboard's panel
// type is used for the channel banks as well as for the keyboard itself.
void CDeskEngineDlg::OnTextTest() {
    static constexpr std::string_view kText = "VELKTESTVELKTESTVELKTESTVELKTEST";
    const auto send = [this](int id) {
        std::vector<std::uint8_t> message{0, 0x0B, static_cast<std::uint8_t>(id), kKeyboard};
        message.insert(message.end(), kText.begin(), kText.end());
        m_pPanelEngine->ToConsole(message);
    };
    for (int e = 0; e < ChannelBanks(); ++e) send(e);
    send(kKeyboardId);
}

// The first click always resets. Later ones must come more than 3000 ms after the last accepted
// reset, and a refused click does not restart the wait: after a reset at 10000, a click at 12000
// is refused and one at 13001 goes through.
void CDeskEngineDlg::OnResetMon() {
    const std::uint32_t now = platform::Clock::instance().tickCount();
    if (!m_bResetMonDone || now - m_dwLastResetMon > kResetMonitorGapMs) {
        m_bResetMonDone = true;
        m_dwLastResetMon = now;
        TraceIfTracing(fmt::format("cd_flash(: ID:{} P:{} Com:{}\n", kMonitorId, "Monitor", 0));
        const std::uint8_t message[] = {0, 0x18, kMonitorId, kMonitor, 0};
        m_pPanelEngine->ToConsole(message);
        SetWindowText("Reset Monitor");
    } else {
        SetWindowText("NOT Reset Monitor");
    }
}

// Asks for links 0 to 14 in separate messages. Five header bytes and the four-byte link number are
// padded with zeros to 64 bytes.
void CDeskEngineDlg::OnFailCounts() {
    for (int link = 0; link < 15; ++link) {
        std::vector<std::uint8_t> message{0, 0x16, 0xFF, 0xFF, 7};
        PutInt(message, link);
        message.resize(64, 0);
        m_pPanelEngine->ToConsole(message);
    }
}

void CDeskEngineDlg::OnFaderLevels() {
    const int faders = m_pPanelEngine->FaderCount();
    for (int p = 0; p <= 72; ++p) {
        // The pattern starts again at path 64, so path 64 gets 800 and the master, path 72, gets
        // the last entry, -8192.
        const std::size_t i = static_cast<std::size_t>(p < 64 ? p % 9 : (p - 64) % 9);
        m_pPanelEngine->SetFaderLevel(p, kLevelPattern[i]);
        // Paths between the fader count and 63 get a level but are not marked as changed.
        if (p < faders || (p >= 64 && p <= 75)) m_pPanelEngine->MarkChanged(ChangeKind::MdacSection0, p);
    }
}

// Uses the step before advancing it, so the caption names the level just sent; the first click
// sends 2133.
void CDeskEngineDlg::OnFaderStep() {
    const auto s = static_cast<std::size_t>(m_nFaderStep);
    SetFaders(kFaderStepLevels[s]);
    SetDlgItemText(1004, kFaderStepCaptions[s]);
    m_nFaderStep = (m_nFaderStep + 1) % 3;
}

// Decides how far a move reaches, both for slider drags and for SetFaders, which the fader step
// and the glide use.
void CDeskEngineDlg::OnLinkFaders() {
    m_bFadersLinked = !m_bFadersLinked;
    SetDlgItemText(1009, m_bFadersLinked ? "Linked" : "Link Faders");
}

// The target is the trim sum of path 64, the first strip of bank 8. A target of 0 or more leaves
// no room to fall, so no glide starts.
void CDeskEngineDlg::OnTestGlide() {
    const auto target = static_cast<std::int16_t>(m_pPanelEngine->GetTrimSum(64));
    m_nGlideTarget = target;
    if (target >= 0) return;
    m_bGlideFalling = false;
    // Half the distance is spread over the frame count: a target of -800 with 50 frames gives 400
    // / 50 = 8 a step. The max keeps a frame count of 0 from dividing by zero.
    m_nGlideStep = (target / -2) / std::max(1, m_nGlideFrames);
    // Without this, a base left from an earlier glide would lie far back, and OnTimer would step
    // on every tick to catch up.
    m_bGlideTickSeen = false;
    SetTimer(kGlideTimer, 1);
}

// Sends the command with no data, once for each bank of eight channels.
void CDeskEngineDlg::OnGetChType() {
    for (int id = 0; id < ChannelBanks(); ++id) m_pPanelEngine->GenericCommand(id, kChannel, 28, {});
}

void CDeskEngineDlg::OnMixMatch() {
    m_bMixMatch = !m_bMixMatch;
    const int banks = ChannelBanks();
    for (int id = 0; id < banks; ++id) {
        const std::uint8_t data[] = {static_cast<std::uint8_t>(m_bMixMatch ? 0xFF : 0)};
        m_pPanelEngine->GenericCommand(id, kChannel, 21, data);
        m_pPanelEngine->SetAutomationLock(m_bMixMatch);
    }
    // Waits only if there was a bank to send to.
    if (banks > 0) platform::sleepMs(50);
}

void CDeskEngineDlg::OnKeep() { m_pPanelEngine->SaveMixSetupInBackground(); }

void CDeskEngineDlg::OnAllAut() {
    m_bAllAut = !m_bAllAut;
    m_pPanelEngine->SetAllChannelsAutomation(m_bAllAut);
}

// The caption follows the state the engine reports back, so no copy is kept here.
void CDeskEngineDlg::OnInternalTc() {
    SetDlgItemText(1002, m_pPanelEngine->ToggleAutomationMode() ? "Int TC On" : "Int TC Off");
}

// --- the locate time ---

void CDeskEngineDlg::OnLocateForward() {
    // Hours are converted by the engine into its own timecode units. Passing 24 hours goes to 0
    // and drops the remainder: 23:30 plus one hour gives 0:00, not 0:30.
    std::int32_t locate = m_pPanelEngine->GetLocateTime() + m_pPanelEngine->TimecodeHours(1);
    if (locate >= m_pPanelEngine->TimecodeHours(24)) locate = 0;
    m_pPanelEngine->SetLocateTime(locate);
    m_nLocateTime = static_cast<UINT>(locate);
    UpdateData(FALSE);
}

// Stops at 0 instead of wrapping to the end of the day, so 0:30 goes back to 0:00.
void CDeskEngineDlg::OnLocateBack() {
    const std::int32_t locate = std::max(0, m_pPanelEngine->GetLocateTime() - m_pPanelEngine->TimecodeHours(1));
    m_pPanelEngine->SetLocateTime(locate);
    // Set before UpdateData(FALSE), which copies the member into the edit.
    m_nLocateTime = static_cast<UINT>(locate);
    UpdateData(FALSE);
}

void CDeskEngineDlg::OnLocateEdit() {
    if (m_bInitDone && UpdateData(TRUE)) m_pPanelEngine->SetLocateTime(static_cast<std::int32_t>(m_nLocateTime));
}

// The selected row is the rate number, and it goes to both the keyboard and the monitor panel.
void CDeskEngineDlg::OnAutomationRate() {
    const int rate = static_cast<CComboBox*>(GetDlgItem(1196))->GetCurSel();
    if (rate < 0) return;
    const std::uint8_t data[] = {static_cast<std::uint8_t>(rate)};
    m_pPanelEngine->GenericCommand(kKeyboardId, kKeyboard, 13, data);
    m_pPanelEngine->GenericCommand(kMonitorId, kMonitor, 13, data);
    // The engine's own desk-mode message would undo the choice at once: it waits 20 s.
    m_pPanelEngine->HoldDeskMode(20000);
}

// --- the recall value test ---

void CDeskEngineDlg::OnRecallStrip() {
    // Rows 0 to 15 are strips of the same number, rows 16 to 19 become 64 to 67, and row 20
    // becomes 68. With no selection the earlier strip stays.
    const int index = static_cast<CComboBox*>(GetDlgItem(1170))->GetCurSel();
    if (index < 0) return;
    if (index == 20)
        m_nRecallStrip = 68;
    else if (index >= 16)
        m_nRecallStrip = index + 48;
    else
        m_nRecallStrip = index;
}

void CDeskEngineDlg::OnRecallKind() {
    const int kind = static_cast<CComboBox*>(GetDlgItem(1089))->GetCurSel();
    auto* pots = static_cast<CComboBox*>(GetDlgItem(1088));
    // Cleared first so that names of the earlier kind do not stay in the list. With no kind
    // selected the list is left empty.
    pots->ResetContent();
    // The recall value test's pot kinds: channel, reverb/aux return, cue mix.
    const auto fill = [pots](const auto& names) {
        // A string_view need not end in a zero, so each name is copied into a string before c_str.
        // The order of the names matters, because SendRecallValue sends the selected row as the
        // pot number.
        for (const std::string_view name : names) pots->AddString(std::string(name).c_str());
    };
    switch (kind) {
        case 0: fill(ChannelControlNames); break;
        case 1: fill(ReverbControlNames); break;
        case 2: fill(CueMixControlNames); break;
        default: return;
    }
    pots->SetCurSel(0);
}

// Builds 12 bytes: two four-byte numbers, then strip, pot, value and a zero. Strip 64, pot 2 and
// value 128 end in 40 02 80 00 in hex. The kind is only checked and is not part of the message.
void CDeskEngineDlg::SendRecallValue() {
    const int kind = static_cast<CComboBox*>(GetDlgItem(1089))->GetCurSel();
    if (kind < 0 || kind > 2) return;
    std::vector<std::uint8_t> message;
    PutInt(message, 22);
    PutInt(message, 5);
    message.push_back(static_cast<std::uint8_t>(m_nRecallStrip));
    message.push_back(static_cast<std::uint8_t>(static_cast<CComboBox*>(GetDlgItem(1088))->GetCurSel()));
    message.push_back(m_nRecallValue);
    message.push_back(0);
    m_pPanelEngine->ToScreen(message);
}

// At the lower limit of 21 the value stays but is sent again, so a click always produces a message
// if a kind is selected.
void CDeskEngineDlg::OnRecallDown() {
    if (m_nRecallValue > 21) --m_nRecallValue;
    SendRecallValue();
    SetDlgItemText(1169, std::to_string(m_nRecallValue));
    m_recallSlider.SetPos(m_nRecallValue);
}

void CDeskEngineDlg::OnRecallUp() {
    // Stopping at 232 also keeps the one-byte value from wrapping past 255.
    if (m_nRecallValue < 232) ++m_nRecallValue;
    SendRecallValue();
    SetDlgItemText(1169, std::to_string(m_nRecallValue));
    m_recallSlider.SetPos(m_nRecallValue);
}

// Reads the check box instead of flipping the member, so the flag follows what the box shows.
void CDeskEngineDlg::OnRecallLoopback() {
    m_bRecallLoopback = IsDlgButtonChecked(1164) != 0;
    m_pPanelEngine->SetRecallLoopback(m_bRecallLoopback);
}

}  // namespace korvane
