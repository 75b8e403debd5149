/*
 * Shows a grid of keys and a column of lamps, laid out by arithmetic from the key and lamp
 * numbers. A click goes through OnKey to the engine host, which must be set first for anything to
 * reach the screen. Lamp states come the other way through SetIndicator, which can also swap the
 * captions of all the keys.
 */
#include "deskengine/dialogs/KeyPad.h"

#include <fmt/printf.h>

#include <string>

#include "common/wire/DeskRecords.h"
#include "deskengine/shell/EngineDialogHost.h"
#include "deskengine/shell/EngineLabelTables.h"
#include "deskengine/base/EngineLog.h"
#include "framework/drawing/Resources.h"

namespace korvane {

namespace {

constexpr int kKeyWidth = 34;
constexpr int kKeyHeight = 20;
constexpr int kGap = 4;

// Keys run left to right, then down. Key 7 is in column 2 of row 1, so it sits at x = 7 + 2 * 38 =
// 83 and y = 7 + 24 = 31.
constexpr DialogItem Key(int k) {
    return PUSHBUTTON("", CKeyPad::kFirstKey + k, 7 + (k % 5) * (kKeyWidth + kGap), 7 + (k / 5) * (kKeyHeight + kGap),
                      kKeyWidth, kKeyHeight);
}
// The 5 added to y centres the 10-unit lamp on its 20-unit key row: lamp 1 starts at 36 and key
// row 1 at 31, and both are centred on 41. The lamps are disabled because they only display a
// state and take no clicks.
constexpr DialogItem Indicator(int i) {
    DialogItem item = RADIOBUTTON("", CKeyPad::kFirstIndicator + i, 7 + 5 * (kKeyWidth + kGap) + 2,
                                  7 + i * (kKeyHeight + kGap) + 5, 10, 10);
    item.style |= WS_DISABLED;
    return item;
}

constexpr DialogItem kItems[] = {
    Key(0),  Key(1),  Key(2),  Key(3),  Key(4),  Key(5),  Key(6),  Key(7),  Key(8),  Key(9),
    Key(10), Key(11), Key(12), Key(13), Key(14), Key(15), Key(16), Key(17), Key(18), Key(19),
    Key(20), Key(21), Key(22), Key(23), Key(24), Indicator(0), Indicator(1), Indicator(2), Indicator(3), Indicator(4),
};

constexpr DialogTemplate kDialog{CKeyPad::IDD,
                                 DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                 0,
                                 0,
                                 0,
                                 7 + 5 * (kKeyWidth + kGap) + 18,
                                 7 + 5 * (kKeyHeight + kGap) + 3,
                                 "Keypad",
                                 "MS Shell Dlg",
                                 8,
                                 kItems};

void RegisterResources() {
    static const bool once = [] {
        CResources::AddDialog(kDialog);
        return true;
    }();
    (void)once;
}

}  // namespace

BEGIN_MESSAGE_MAP(CKeyPad, CDialog)
    ON_COMMAND_RANGE(CKeyPad::kFirstKey, CKeyPad::kFirstIndicator, &CKeyPad::OnKey)
END_MESSAGE_MAP()

CKeyPad::CKeyPad(CWnd* parent) : CDialog(IDD, parent) { RegisterResources(); }

CKeyPad::~CKeyPad() = default;

// The host made here belongs to the dialog, while m_pHost is a plain pointer that SetEngineHost
// can point at a host owned elsewhere.
void CKeyPad::SetEngineRoot(CEngineRoot* root) {
    m_pOwnedHost = std::make_unique<CEngineDialogHost>(root);
    m_pHost = m_pOwnedHost.get();
}

BOOL CKeyPad::OnInitDialog() {
    CDialog::OnInitDialog();
    Caption(false);
    return TRUE;
}

void CKeyPad::Caption(bool text) {
    for (int k = 0; k < kKeys; ++k) {
        const auto index = static_cast<std::size_t>(k);
        SetDlgItemText(kFirstKey + k, text ? KeypadTextCaptions[index] : KeypadCaptions[index]);
    }
}

void CKeyPad::OnKey(UINT id) {
    const int k = static_cast<int>(id) - kFirstKey;
    // The message map's range includes 1107, the first lamp's id, which gives k = 25 and is
    // dropped here.
    if (k < 0 || k >= kKeys) return;
    const auto key = static_cast<std::uint8_t>(kFirstKeyNumber + k);
    if (m_pHost != nullptr) {
        // A click has no separate down and up, so both are sent at once, press (1) before release
        // (0). Key 0 goes out as 13 and key 24 as 37.
        m_pHost->SendToScreen(KeyMessage{key, 1}.encode());
        m_pHost->SendToScreen(KeyMessage{key, 0}.encode());
    }
    // The trace gives the grid index k, not the number sent, and takes the caption from the
    // KeypadCaptions table even while the text captions are showing.
    if (IsConsoleTraceOn())
        LogMessage(fmt::sprintf("Screen Key: KeyNum:%d, Key:%s", k,
                                std::string(KeypadCaptions[static_cast<std::size_t>(k)])));
}

void CKeyPad::SetIndicator(int indicator, std::int32_t state) {
    if (indicator < 0 || indicator >= kIndicators) return;
    m_Indicators[static_cast<std::size_t>(indicator)] = state;
    CheckDlgButton(kFirstIndicator + indicator, state != 0 ? BST_CHECKED : BST_UNCHECKED);
    if (indicator == kTextIndicator) Caption(state != 0);
}

}  // namespace korvane
