// The engine's display updates ("AssignDlgUpdate", posted): each code refreshes the controls it
// names from a copy of the engine state taken under the engine lock.

#include <fmt/format.h>

#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/base/FrontPanelUpdate.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/shell/DeskEngineDlg.h"
#include "deskengine/shell/EngineLabelTables.h"
#include "framework/dialogs/MessageBox.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/shell/FaderPositionToLevel.h"
#include "deskengine/shell/FrontPanelDialogs.h"
#include "deskengine/shell/LedStateColour.h"

namespace korvane {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The automation masters' lamp colours, in the group's order.
constexpr COLORREF kAutomationLamps[] = {kRed, kRed, kGreen, kYellow, kGreen, kRed, kGreen, kYellow};
// The ids have gaps, so the strip's label is looked up by its place 0 to 7 rather than computed;
// the table needs one entry for each pass of the loop in ShowStripNames.
constexpr int kNameIds[] = {1101, 1106, 1107, 1109, 1110, 1111, 1112, 1113};

struct ModeKey {
    int id;
    int mode;
    const char* caption;
};
// A posted mode stars the caption of the row whose mode equals it, and the others get their plain
// caption back. A mode without a row, such as 3, leaves them all plain.
constexpr ModeKey kModeKeys[] = {{1011, 1, "EQ"}, {1012, 2, "DYN"}, {1013, 4, "2T"}, {1015, 7, "SEL"}, {1020, 6, "Filing"}};

// Section and parameter of the switches that show one mix value.
struct ValueButton {
    int button;
    int section;
    int parameter;
};
// The first number is a selection of combo box 1168, the other two index mixValues. Two selections
// may show the same value, as 14 and 23 do with section 3, parameter 1. Selections that
// UpdateOtherButton handles in a case of its own don't belong here, since the table is read only
// in its default branch.
constexpr ValueButton kValueButtons[] = {{10, 2, 0},  {11, 2, 7},  {12, 2, 1},  {13, 2, 6},  {14, 3, 1},
                                         {15, 3, 2},  {16, 3, 3},  {17, 3, 4},  {18, 3, 5},  {21, 3, 3},
                                         {22, 3, 5},  {23, 3, 1},  {24, 2, 1},  {25, 2, 6},  {28, 3, 8}};

}  // namespace

// Strips are 0 to 7 and 8 stands for the master, here and in ShowPathSwitch.
void CDeskEngineDlg::ShowFaderPosition(int f, int value) {
    CFaderCtrl& fader = f == 8 ? m_masterFader : m_faders[static_cast<std::size_t>(f)];
    if (fader.m_hWnd == nullptr) return;
    // The control counts against the fader: value 4095 puts it at position 0, value 0 at position
    // 4095.
    fader.SetPos(4095 - value);
    SetDlgItemText(f == 8 ? 1160 : 1030 + f, FaderLevelText(FaderPositionToLevel(value)));
}

void CDeskEngineDlg::ShowPathSwitch(ColourButtonGroup& group, int f, int which, int value) {
    // A strip's path depends on the engine's current bank, so strip 3 in bank 2 is path 19. The
    // master has one fixed path whatever the bank.
    const int path = f == 8 ? CFrontPanelEngine::kMasterPath : m_pPanelEngine->GetBank() * 8 + f;
    if (path < 0 || path >= CFrontPanelEngine::kPaths) return;
    const CFrontPanelEngine::PathView view = m_pPanelEngine->GetPathView(path);
    if (which == 'M') {
        bool red = false;
        // For a strip whose path is a DAW fader the posted value decides the colour. Otherwise,
        // and for the master, the posted value is ignored and the engine's own zero flag is used,
        // touchSwap choosing which of the two sections the fader stands for.
        if (f < 8 && view.dawFader)
            red = value != 0;
        else
            red = view.valueZero[view.touchSwap ? 1 : 0];
        group.SetColour(f, red ? kRed : kWhite);
    } else if (which == 'S') {
        group.SetLook(f, LedStateColour(view.selState[1]));
    } else {
        group.SetLook(f, LedStateColour(view.flag40));
    }
}

// Redraws one strip's switch in m_groupO, whose meaning is chosen by combo box 1168. It takes a
// whole path, not a strip number, and finds the button as path modulo 8: path 19 is button 3.
void CDeskEngineDlg::UpdateOtherButton(int path) {
    if (path < 0 || path >= CFrontPanelEngine::kPaths) return;
    const int b = path % 8;
    const int c = static_cast<CComboBox*>(GetDlgItem(1168))->GetCurSel();
    const CFrontPanelEngine::PathView view = m_pPanelEngine->GetPathView(path);
    const bool d = view.dawFader;
    // Blinking ends before the selection is looked at, so it stops even for one that sets no
    // colour, such as 4, or -1 when nothing is selected.
    m_groupO.StopBlink(b);
    const auto colour = [&](bool on, COLORREF lit) { m_groupO.SetColour(b, on ? lit : kWhite); };
    switch (c) {
    case 0: colour(d && view.dawStrip[3] != 0, kYellow); break;
    case 1: colour(d ? view.dawStrip[0] != 0 : view.valueZero[0], kRed); break;
    case 2: colour(false, kWhite); break;
    case 3: m_groupO.SetLook(b, LedStateColour(view.selState[0])); break;
    case 5: m_groupO.SetLook(b, LedStateColour(view.selState[1])); break;
    case 6: m_groupO.SetLook(b, LedStateColour(view.flag40)); break;
    case 7: {
        // The monitor cut shows the section the fader does not stand for.
        const CFrontPanelEngine::PathView& v = view;
        // The index is the reverse of the one in ShowPathSwitch: without touchSwap the mute switch
        // shows flag 0 and this one flag 1.
        colour(v.valueZero[v.touchSwap ? 0 : 1], kRed);
        break;
    }
    case 9: {
        const std::int16_t trim = view.mixValues[3][0];
        if (trim == 0)
            m_groupO.SetColour(b, kRed);
        else if (trim == 1)
            m_groupO.SetColour(b, kGreen);
        else if (trim == 2)
            m_groupO.SetColour(b, RGB(0, 255, 128));
        break;
    }
    case 19: colour(view.faderSwap, kRed); break;
    case 20: colour(view.inDawMode, kRed); break;
    case 33: colour(view.faderTouched, kRed); break;
    default:
        // Only a selection listed in the table colours the button, green for a non-zero value; any
        // other leaves its colour alone.
        for (const ValueButton& value : kValueButtons)
            if (value.button == c) {
                colour(view.mixValues[static_cast<std::size_t>(value.section)][static_cast<std::size_t>(value.parameter)] != 0,
                       kGreen);
                break;
            }
        break;
    }
}

void CDeskEngineDlg::OnSoloButtonIs() {
    // The bank is read once, so all eight buttons are drawn for the same bank even if the engine
    // changes it meanwhile.
    const int bank = m_pPanelEngine->GetBank();
    for (int k = 0; k < 8; ++k) UpdateOtherButton(bank * 8 + k);
}

void CDeskEngineDlg::ShowStripNames() {
    // The bank shown here is the one selected in combo box 1163, not the engine's GetBank. With no
    // selection the index is -1 and the names stay as they are.
    const int bank = static_cast<CComboBox*>(GetDlgItem(1163))->GetCurSel();
    if (bank < 0) return;
    for (int k = 0; k < 8; ++k) {
        const int path = bank * 8 + k;
        if (path >= CFrontPanelEngine::kPaths) break;
        SetDlgItemText(kNameIds[k], m_pPanelEngine->GetPathView(path).name);
    }
    SetDlgItemText(1502, m_pPanelEngine->GetPathView(CFrontPanelEngine::kMasterPath).name);
}

void CDeskEngineDlg::ShowExtMonKeys() {
    // The first flag says whether a key is marked at all, the second which one: zero for 1000,
    // non-zero for 1021.
    const std::array<std::int32_t, 2> flags = m_pPanelEngine->GetExtMonFlags();
    for (const int id : {1000, 1021}) {
        std::string caption;
        GetDlgItemText(id, caption);
        // The mark is part of the caption text, so an earlier one is stripped before the new one
        // is added; otherwise "MON**" would become "MON****" at the next update.
        if (caption.empty() || caption.front() != '*') std::erase(caption, '*');
        if (flags[0] != 0 && ((id == 1000 && flags[1] == 0) || (id == 1021 && flags[1] != 0))) caption += "**";
        SetDlgItemText(id, caption);
    }
}

LRESULT CDeskEngineDlg::OnDlgUpdate(WPARAM wCode, LPARAM lValue) {
    using namespace FrontPanelUpdate;
    if (m_hWnd == nullptr) return 0;
    // Narrowing to 32 bits first brings back the sign: a value of -1 that arrives as 0xFFFFFFFF
    // becomes -1 again, not 4294967295.
    const int code = static_cast<int>(static_cast<std::int32_t>(wCode));
    const int value = static_cast<int>(static_cast<std::int32_t>(lValue));
    if (code == kWindowTitleUpdate) {
        // Asked by the engine thread; the title changes here, on the window's thread.
        if (m_pEngine != nullptr && m_pEngine->GetMdacLink() != nullptr) {
            const std::string title = m_pEngine->GetMdacLink()->TakeWindowTitle();
            if (!title.empty()) SetWindowText(title);
        }
    } else if (code == kMessageBoxUpdate) {
        // The engine never waits for a box: it asked for it and went on, and the box is shown
        // here, on the window's thread. The event log keeps it too, for a desk nobody watches.
        if (m_pEngine != nullptr)
            for (const std::string& text : m_pEngine->TakeMessageBoxTexts()) {
                // Logged before the box opens, because AfxMessageBox doesn't return until somebody
                // answers it.
                EngineEventLog().LogWarning("Message box: " + text);
                AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            }
    } else if (code == kFrameRateTitleUpdate) {
        SetWindowText(fmt::format("New Frame Rate:{}", value));
    } else if (kFaderPositions.holds(code)) {
        ShowFaderPosition(kFaderPositions.index(code), value);
    } else if (code == kMasterFaderPosition) {
        ShowFaderPosition(8, value);
    } else if (kMuteSwitches.holds(code)) {
        ShowPathSwitch(m_groupM, kMuteSwitches.index(code), 'M', value);
    } else if (code == kMasterMuteSwitch) {
        ShowPathSwitch(m_groupM, 8, 'M', value);
    } else if (kSelectSwitches.holds(code)) {
        ShowPathSwitch(m_groupS, kSelectSwitches.index(code), 'S', value);
    } else if (code == kMasterSelectSwitch) {
        ShowPathSwitch(m_groupS, 8, 'S', value);
    } else if (kGroupSwitches.holds(code)) {
        ShowPathSwitch(m_groupG, kGroupSwitches.index(code), 'G', value);
    } else if (code == kMasterGroupSwitch) {
        ShowPathSwitch(m_groupG, 8, 'G', value);
    } else if (kOtherButtons.holds(code)) {
        // UpdateOtherButton wants a path, so the bank is added to the posted button number here.
        UpdateOtherButton(m_pPanelEngine->GetBank() * 8 + kOtherButtons.index(code));
    } else if (kKeyboardLamps.holds(code)) {
        const int i = kKeyboardLamps.index(code);
        m_groupAutomation.SetColour(i, value != 0 ? kAutomationLamps[i] : kWhite);
    } else if (code == kDawMode) {
        SetDlgItemText(1014, value >= 1 ? "*DAW*" : "DAW");
    } else if (code == kSelMode) {
        for (const ModeKey& key : kModeKeys)
            SetDlgItemText(key.id, value == key.mode ? fmt::format("*{}*", key.caption) : std::string(key.caption));
    } else if (code == kStripNames) {
        ShowStripNames();
    } else if (code == kMasterLamps) {
        // Bit i lights key i, so one 32-bit word can serve keys 0 to 31 at most.
        const std::uint32_t lamps = m_pPanelEngine->GetMasterLamps();
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            m_keys[i].SetColours(kBlack, (lamps >> i & 1U) != 0 ? kYellow : kWhite);
    } else if (code == kSelectButtons) {
        // Bit i of the value stars caption i: a value of 5 marks buttons 0 and 2.
        for (int i = 0; i < 12; ++i)
            SetDlgItemText(1038 + i, ((value >> i) & 1) != 0 ? fmt::format("*{}", SelectButtonCaptions[i])
                                                              : std::string(SelectButtonCaptions[i]));
    } else if (code == kMasterFunctions) {
        // The same value is shown twice, as twelve check boxes and as its two low bytes in
        // decimal. 0x0305 ticks boxes 0, 2, 8 and 9 and writes 5 and 3.
        for (int i = 0; i < 12; ++i) CheckDlgButton(1057 + i, ((value >> i) & 1) != 0 ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(1054, std::to_string(value & 0xFF));
        SetDlgItemText(1055, std::to_string((value >> 8) & 0xFF));
    } else if (code == kKeyPadIndicator) {
        // The second byte is a key number and the third the indicator's new state. Only keys 13,
        // 18, 23, 28 and 33 have an indicator, numbered 0 to 4, so 0x011700 (key 23) sets
        // indicator 2 to 1; other keys are ignored.
        const int k = (value >> 8) & 0xFF;
        int indicator = -1;
        for (int i = 0; i < 5; ++i)
            if (k == 13 + 5 * i) indicator = i;
        // The function is called only if one has been set; without it the update is dropped.
        if (indicator >= 0)
            if (auto& set = FrontPanelDialogs::Instance().setKeyPadIndicator) set(indicator, (value >> 16) & 0xFF);
    } else if (code == kBootLoader) {
        OnBootLoader();
    } else if (code == kLinkTiming) {
        // All four figures come from one copy, so they belong to the same moment.
        const CFrontPanelEngine::LinkTiming timing = m_pPanelEngine->GetLinkTiming();
        SetDlgItemText(1023, std::to_string(timing.writeDelay));
        SetDlgItemText(1022, std::to_string(timing.comPortTimeout));
        SetDlgItemText(1025, std::to_string(timing.rtsDelay));
        SetDlgItemText(1091, std::to_string(timing.blockSize));
        SetTimer(0, 1);
    } else if (code == kExtMonKeys) {
        ShowExtMonKeys();
    }
    return 0;
}

}  // namespace korvane
