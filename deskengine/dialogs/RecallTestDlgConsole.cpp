/*
 * Lays out a dialog of number boxes and vertical sliders and turns user input into four-byte
 * live-value messages for the screen. The layout is computed at compile time from the box id
 * ranges, and BoxTarget decodes the same ranges at run time, so the two must change together.
 * Boxes report when they lose the focus and sliders while they are dragged; both paths end in
 * SendPotValue, which filters the path and hands the encoded message to the host. The host is
 * owned or borrowed, depending on the constructor. Slider traffic is throttled through one
 * timestamp shared by the whole process.
 */
#include "deskengine/dialogs/RecallTestDlgConsole.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/wire/DeskRecords.h"
#include "deskengine/shell/EngineDialogHost.h"
#include "framework/drawing/Resources.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using C = CRecallTestDlgConsole;

constexpr std::int32_t kLiveValueAction = 5;
constexpr int kChannelStrips = 16;
// Channel boxes cover pots 0 to 10; pot 11, the twelfth, has no box there and is driven by the
// sliders (kSliderPot). Sixteen strips of 11 use ids 1230 to 1405, which is why kFirstRevBox is
// 1406.
constexpr int kChannelPots = 11;
constexpr int kRevPots = 13;
// The Rev strips take paths 64 to 67 and the monitor 68, so SendPotValue can test them as one
// range.
constexpr int kFirstRevPath = 64;
constexpr int kRevStrips = 4;
constexpr int kMonitorPath = 68;
// "All Minimum" and "All Maximum" move the sliders without sending anything.
constexpr int kMinimumSliderPosition = 211;  // 232 - 21
constexpr int kMaximumSliderPosition = 137;  // 21 + 232 - 232 / 2

// The grid: one column per strip (16 channels, 4 Rev/Aux, the monitor), one row per pot.
constexpr int kBoxWidth = 20;
constexpr int kBoxHeight = 11;
constexpr int kColumn = 22;
constexpr int kRow = 12;
constexpr int kGridX = 32;
constexpr int kGridY = 16;

// The ranges are tested in ascending order, so the first comparison that holds picks the block. Id
// 1406 gives 16 + 0 / 13 = 16, id 1457 gives 16 + 51 / 13 = 19, and the monitor ids fall through
// to 20.
constexpr int ColumnOf(int id) {
    if (id < C::kFirstRevBox) return (id - C::kFirstBox) / kChannelPots;
    if (id < C::kFirstMonitorBox) return kChannelStrips + (id - C::kFirstRevBox) / kRevPots;
    return kChannelStrips + kRevStrips;
}
constexpr int RowOf(int id) {
    if (id < C::kFirstRevBox) return (id - C::kFirstBox) % kChannelPots;
    if (id < C::kFirstMonitorBox) return (id - C::kFirstRevBox) % kRevPots;
    return id - C::kFirstMonitorBox;
}

constexpr int kBoxCount = C::kLastBox - C::kFirstBox + 1;
constexpr int kSliderY = kGridY + 13 * kRow + 16;

// The capacity equals the number of add calls in MakeItems: 241 boxes, 24 sliders with 24 labels,
// 21 column labels, 13 row labels, 2 buttons and 2 group boxes, 327 in all. A new control needs a
// larger array; an add past the end would stop kItems from being a constant expression and break
// the build.
struct Items {
    std::array<DialogItem, kBoxCount + 24 * 2 + 21 + 13 + 4> items{};
    int count = 0;
    constexpr void add(const DialogItem& item) { items[static_cast<std::size_t>(count++)] = item; }
};

constexpr const char* kColumnLabels[21] = {"1",    "2",    "3",    "4",    "5",    "6",    "7",
                                           "8",    "9",    "10",   "11",   "12",   "13",   "14",
                                           "15",   "16",   "Rev1", "Rev2", "Rev3", "Rev4", "Mon"};
constexpr const char* kRowLabels[13] = {"Pot 1", "Pot 2",  "Pot 3",  "Pot 4",  "Pot 5",  "Pot 6", "Pot 7",
                                        "Pot 8", "Pot 9", "Pot 10", "Pot 11", "Pot 12", "Pot 13"};
constexpr const char* kSliderLabels[24] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                           "9",  "10", "11", "12", "13", "14", "15", "16",
                                           "8T1", "8T2", "8T3", "8T4", "8T5", "8T6", "8T7", "8T8"};

constexpr Items MakeItems() {
    Items list;
    // Id 1253 is 23 past the first box, so it lands in column 2, row 1: x = 32 + 2 * 22 = 76, y =
    // 16 + 12 = 28. Channel columns stop at row 10; rows 11 and 12 are filled by the Rev and
    // monitor columns.
    for (int id = C::kFirstBox; id <= C::kLastBox; ++id)
        list.add(EDITTEXT(id, kGridX + ColumnOf(id) * kColumn, kGridY + RowOf(id) * kRow, kBoxWidth, kBoxHeight,
                          ES_AUTOHSCROLL));
    for (int c = 0; c < 21; ++c)
        list.add(CTEXT(kColumnLabels[c], IDC_STATIC, kGridX + c * kColumn, kGridY - 10, kBoxWidth, 8));
    for (int r = 0; r < 13; ++r) list.add(LTEXT(kRowLabels[r], IDC_STATIC, 4, kGridY + r * kRow + 2, 27, 8));
    for (int i = 0; i < 24; ++i) {
        const int x = kGridX + i * 19;
        list.add(CONTROL("", C::kSliderIds[static_cast<std::size_t>(i)], TRACKBAR_CLASS, TBS_VERT | WS_TABSTOP, x,
                         kSliderY, 16, 70));
        list.add(CTEXT(kSliderLabels[i], IDC_STATIC, x - 2, kSliderY + 72, 20, 8));
    }
    list.add(PUSHBUTTON("All Minimum", C::kAllMinimum, kGridX + 24 * 19 + 8, kSliderY + 10, 60, 14));
    list.add(PUSHBUTTON("All Maximum", C::kAllMaximum, kGridX + 24 * 19 + 8, kSliderY + 30, 60, 14));
    list.add(GROUPBOX("Pot values", IDC_STATIC, 2, 2, kGridX + 21 * kColumn + 4, kGridY + 13 * kRow + 4));
    list.add(GROUPBOX("Sliders (pot 12)", IDC_STATIC, 2, kSliderY - 10, kGridX + 24 * 19 + 4, 94));
    return list;
}

constexpr Items kItems = MakeItems();

// The template holds a span into kItems, so that array has to keep static storage.
constexpr DialogTemplate kDialog{CRecallTestDlgConsole::IDD,
                                 DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                 0,
                                 0,
                                 0,
                                 kGridX + 24 * 19 + 76,
                                 kSliderY + 90,
                                 "Console Recall Test",
                                 "MS Shell Dlg",
                                 8,
                                 std::span<const DialogItem>(kItems.items.data(), static_cast<std::size_t>(kItems.count))};

void RegisterResources() {
    // The function-local static runs the registration once per process, however many dialogs are
    // constructed.
    static const bool once = [] {
        CResources::AddDialog(kDialog);
        return true;
    }();
    (void)once;
}

// The first scroll message of the process, and the throttle's last action.
std::optional<std::uint64_t> g_qwLastScrollAction;

}  // namespace

BEGIN_MESSAGE_MAP(CRecallTestDlgConsole, CDialog)
    ON_CONTROL_RANGE(EN_KILLFOCUS, CRecallTestDlgConsole::kFirstBox, CRecallTestDlgConsole::kLastFocusId,
                     &CRecallTestDlgConsole::OnBoxKillFocus)
    ON_WM_VSCROLL()
    ON_WM_CLOSE()
    ON_BN_CLICKED(CRecallTestDlgConsole::kAllMinimum, &CRecallTestDlgConsole::OnAllMinimum)
    ON_BN_CLICKED(CRecallTestDlgConsole::kAllMaximum, &CRecallTestDlgConsole::OnAllMaximum)
END_MESSAGE_MAP()

CRecallTestDlgConsole::CRecallTestDlgConsole(CEngineRoot* root, CWnd* parent)
    : CDialog(IDD, parent), m_pOwnedHost(std::make_unique<CEngineDialogHost>(root)), m_pHost(m_pOwnedHost.get()) {
    RegisterResources();
}

// Borrows the host: m_pOwnedHost stays empty, and the caller must keep the host alive as long as
// the dialog. The other constructor points m_pHost into m_pOwnedHost, which relies on that member
// being declared first.
CRecallTestDlgConsole::CRecallTestDlgConsole(DialogEngineHost* host, CWnd* parent)
    : CDialog(IDD, parent), m_pHost(host) {
    RegisterResources();
}

CRecallTestDlgConsole::~CRecallTestDlgConsole() = default;

void CRecallTestDlgConsole::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    for (std::size_t i = 0; i < m_Sliders.size(); ++i) DDX_Control(dx, kSliderIds[i], m_Sliders[i]);
}

BOOL CRecallTestDlgConsole::OnInitDialog() {
    CDialog::OnInitDialog();
    // The ranges are set after the base call because the slider objects are attached to their
    // windows through DoDataExchange.
    for (CSliderCtrl& slider : m_Sliders) slider.SetRange(kMinValue, kMaxValue);
    return TRUE;
}

// Has to agree with ColumnOf and RowOf. Id 1430 is 24 past the first Rev box, so it gives path 64
// + 1 = 65 and pot 24 % 13 = 11; id 1470 gives path 68, pot 12.
std::optional<std::pair<int, int>> CRecallTestDlgConsole::BoxTarget(int id) {
    if (id < kFirstBox || id > kLastBox) return std::nullopt;
    if (id < kFirstRevBox) return std::pair{(id - kFirstBox) / kChannelPots, (id - kFirstBox) % kChannelPots};
    if (id < kFirstMonitorBox) return std::pair{kFirstRevPath + (id - kFirstRevBox) / kRevPots, (id - kFirstRevBox) % kRevPots};
    return std::pair{kMonitorPath, id - kFirstMonitorBox};
}

void CRecallTestDlgConsole::OnBoxKillFocus(UINT id) {
    CWnd* box = GetDlgItem(static_cast<int>(id));
    if (box == nullptr) return;
    std::string text;
    box->GetWindowText(text);
    // A decimal number at the start of the text, 0 when there is none (at most a few digits count).
    long parsed = std::strtol(text.c_str(), nullptr, 10);
    // Narrowing the range first keeps the conversion to int from altering a huge number where long
    // is wider than int.
    parsed = std::clamp(parsed, -100000L, 100000L);
    const int value = std::clamp(static_cast<int>(parsed), kMinValue, kMaxValue);
    // The text is rewritten only when clamping changed the number: "300" becomes 232 and an empty
    // box becomes 21, while "50abc" is sent as 50 and keeps its text.
    if (value != parsed) box->SetWindowText(fmt::sprintf("%i", value));
    // Ids 1471 to 1489 also reach this handler but have no target, so nothing is sent for them.
    const std::optional<std::pair<int, int>> target = BoxTarget(static_cast<int>(id));
    if (target) SendPotValue(target->first, target->second, value);
}

void CRecallTestDlgConsole::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (code == SB_THUMBTRACK && bar != nullptr) {
        const std::uint64_t now = platform::Clock::instance().uptimeMs();
        // The very first drag message only starts the period, since now minus itself is 0. After
        // that a message passes once more than 40 ms have gone by: 41 passes, 40 does not,
        // whichever slider it came from.
        if (!g_qwLastScrollAction) g_qwLastScrollAction = now;
        if (now - *g_qwLastScrollAction > kScrollPeriodMs) {
            g_qwLastScrollAction = now;
            const auto it = std::find(kSliderIds.begin(), kSliderIds.end(), bar->GetDlgCtrlID());
            // A vertical trackbar has its minimum at the top, so the position is mirrored: 21
            // gives 253 - 21 = 232, and 232 gives 21. The slider's index in kSliderIds serves as
            // the path.
            if (it != kSliderIds.end())
                SendPotValue(static_cast<int>(it - kSliderIds.begin()), kSliderPot,
                             kMinValue + kMaxValue - static_cast<int>(pos));
        }
    }
    CDialog::OnVScroll(code, pos, bar);
}

void CRecallTestDlgConsole::SendPotValue(int path, int pot, int value) {
    // Paths 16 to 63 are dropped, as is anything above 68, so slider indexes 16 to 23 pass through
    // here without a message.
    const bool accepted = (path >= 0 && path < kChannelStrips) || (path >= kFirstRevPath && path <= kMonitorPath);
    if (!accepted || m_pHost == nullptr) return;
    RecallCommandMessage message;
    message.action = kLiveValueAction;
    message.data = {static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(pot), static_cast<std::uint8_t>(value), 0};
    m_pHost->SendToScreen(message.encode());
}

// Setting the text does not take the focus from a box, so a filled box sends its value only when
// it next gains and loses the focus.
void CRecallTestDlgConsole::SetAll(int boxValue, int sliderPosition) {
    const std::string text = std::to_string(boxValue);
    for (int id = kFirstBox; id <= kLastBox; ++id) SetDlgItemText(id, text);
    for (CSliderCtrl& slider : m_Sliders) slider.SetPos(sliderPosition);
}

void CRecallTestDlgConsole::OnAllMinimum() { SetAll(kMinValue, kMinimumSliderPosition); }

void CRecallTestDlgConsole::OnAllMaximum() { SetAll(kMaxValue, kMaximumSliderPosition); }

// OnOK and OnCancel are overridden with empty bodies, so Enter and Escape do nothing and this
// handler is what ends the dialog.
void CRecallTestDlgConsole::OnClose() { EndDialog(IDCANCEL); }

}  // namespace korvane
