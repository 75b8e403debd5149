/*
 * Shows the running timecode with buttons that choose its source and the feet-and-frames display.
 * A choice of source, whether from a button, the registry or SetSourceState, goes through SetMode,
 * which limits it by the automation flag, updates buttons and display and, if asked, tells the
 * engine. Without automation only the DAW and plugin sources can be chosen and feet-and-frames
 * stays off. Only a button press is saved to the registry. A repeating timer refreshes the plugin
 * indicator and repaints the window.
 */
#include "deskscreen/core/TimeCodeWindow.h"

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/PageSink.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/PaintDC.h"
#include "framework/drawing/Pen.h"

namespace korvane {

namespace {

constexpr std::string_view kTimecodeModeValueName = "TimecodeMode";
constexpr std::string_view kFeetAndFramesValueName = "FeetAndFrames";
// DeskEngine's event 0 with the chosen source as its value.
constexpr std::int32_t kTimecodeSourceEvent = 0;

constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | SS_BITMAP;

}  // namespace

BEGIN_MESSAGE_MAP(CTimeCodeWindow, CWnd)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_MESSAGE(WM_BITMAPBUTTON, &CTimeCodeWindow::OnBitmapButton)
END_MESSAGE_MAP()

CTimeCodeWindow::CTimeCodeWindow() {
    res::RegisterDeskScreenResources();
    m_hPluginBitmap = LoadBitmap(res::IDB_TC_PLUGIN_INDICATOR);
    m_hBarBitmap = LoadBitmap(res::IDB_TC_BUTTON_BAR);
}

CTimeCodeWindow::~CTimeCodeWindow() {
    // The window goes first, while the bitmaps its children show still exist; the handles are
    // deleted after that.
    DestroyWindow();
    if (m_hPluginBitmap != nullptr) DeleteObject(m_hPluginBitmap);
    if (m_hBarBitmap != nullptr) DeleteObject(m_hBarBitmap);
}

BOOL CTimeCodeWindow::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

int CTimeCodeWindow::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    CRect client;
    GetClientRect(&client);

    // The DAW button gets no pictures here because its set depends on the automation flag;
    // UpdateButtons loads them at the end of this method. The source buttons can share one id
    // because OnBitmapButton tells them apart by object address.
    m_DawButton.Create("", kButtonStyle, CRect(40, 76, 91, 95), this, kSourceButtonId);
    m_LtcButton.Create("", kButtonStyle, CRect(96, 76, 147, 95), this, kSourceButtonId);
    m_LtcButton.LoadBitmaps(res::IDB_TC_LTC, res::IDB_TC_LTC_PRESSED, res::IDB_TC_LTC_ON, res::IDB_TC_LTC_ON_PRESSED);
    // In the LTC button's place: only one of the two shows, by the automation flag.
    m_PluginButton.Create("", kButtonStyle, CRect(96, 76, 147, 95), this, kPluginButtonId);
    m_PluginButton.LoadBitmaps(res::IDB_TC_PLUGIN, res::IDB_TC_PLUGIN, res::IDB_TC_PLUGIN_ON, res::IDB_TC_PLUGIN_ON);
    m_MtcButton.Create("", kButtonStyle, CRect(152, 76, 203, 95), this, kSourceButtonId);
    m_MtcButton.LoadBitmaps(res::IDB_TC_MTC, res::IDB_TC_MTC_PRESSED, res::IDB_TC_MTC_ON, res::IDB_TC_MTC_ON_PRESSED);
    m_FeetButton.Create("", kButtonStyle, CRect(264, 76, 315, 95), this, kFeetButtonId);
    m_FeetButton.LoadBitmaps(res::IDB_TC_FEET, res::IDB_TC_FEET_PRESSED, res::IDB_TC_FEET_ON,
                             res::IDB_TC_FEET_ON_PRESSED, res::IDB_TC_FEET_DISABLED);

    // Made without WS_VISIBLE: it stays hidden until the timer or SetPluginFlag applies the flag.
    m_PluginIndicator.Create("", WS_CHILD | SS_BITMAP, CRect(290, 2, 318, 18), this, kPluginIndicatorId);
    m_PluginIndicator.SetBitmap(m_hPluginBitmap);
    // Spans the whole button row as its backdrop, so it is made after the buttons to lie behind
    // them.
    m_ButtonBar.Create("", kButtonStyle, CRect(1, 76, 319, 95), this, kButtonBarId);
    m_ButtonBar.SetBitmap(m_hBarBitmap);

    m_Display.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(35, 10, 285, client.bottom - 20), this,
                     kDisplayId);
    m_Display.LoadDigitBitmaps(res::IDB_DIGITS_GREEN, res::IDB_DIGITS_RED);
    m_Display.LoadDigitBitmap(res::IDB_LABEL_STRIP);
    m_Display.SetFeetAndFrames(false);

    const CCurrentUserRegistryObject user;
    int mode = kDawTimecode;
    int feetAndFrames = 0;
    user.ReadInt(SuiteRegistryKey, kTimecodeModeValueName, mode, kDawTimecode);
    user.ReadInt(SuiteRegistryKey, kFeetAndFramesValueName, feetAndFrames, 0);
    // Restores without notifying, so opening the window sends nothing to the engine. Without
    // automation a saved kLtc or kMtc becomes kDawTimecode here, but the registry keeps the old
    // value until a button is pressed.
    SetMode(mode, feetAndFrames != 0, false);
    // A zero period asks for the first tick as soon as possible; OnTimer then sets the regular
    // one.
    SetTimer(kIndicatorTimer, 0);
    UpdateButtons();
    return 0;
}

// Reports the background as erased because OnPaint covers the whole client area; erasing it first
// would make the window flicker.
BOOL CTimeCodeWindow::OnEraseBkgnd(CDC*) { return TRUE; }

// The display holds two values: DAW timecode and LTC go to B, MTC goes to A. In any other mode,
// plugin included, the value is dropped and the display stays as it is.
void CTimeCodeWindow::SetTimecodeValue(std::uint32_t value) {
    switch (m_Display.GetDisplayMode()) {
        case kDawTimecode:
        case kLtc: m_Display.SetValueB(value); break;
        case kMtc: m_Display.SetValueA(value); break;
        default: break;
    }
}

void CTimeCodeWindow::SetSourceState(int state) {
    if (m_bAutomation) {
        // Matters when the outcome is DAW timecode, for which SetMode leaves the label alone; for
        // LTC or MTC, SetMode sets it again.
        m_bLtcLabel = state == 0;
        // The outcome depends on the current mode as well as on the state: state 1 turns LTC into
        // MTC, any other state turns MTC into LTC, and all other pairings select DAW timecode.
        if (state == 1)
            SetMode(m_nMode == kLtc ? kMtc : kDawTimecode, m_bFeetAndFrames, false);
        else
            SetMode(m_nMode == kMtc ? kLtc : kDawTimecode, m_bFeetAndFrames, false);
        return;
    }
    m_bFeetAndFrames = false;
    // A plugin choice survives a change of state; LTC and MTC need automation, so they fall back
    // to DAW timecode.
    if (m_nMode != kDawTimecode && m_nMode != kPluginTimecode) SetMode(kDawTimecode, false, false);
}

// Swaps the visible buttons but leaves the mode alone: the new limits take hold at the next
// SetMode.
void CTimeCodeWindow::SetAutomationFlag(bool on) {
    m_bAutomation = on;
    if (m_hWnd != nullptr) UpdateButtons();
}

// The one place that turns a wanted mode into the one in force. The automation flag is applied
// first, and buttons, display and message all use the resulting m_nMode, not the argument. Without
// automation a request for kMtc with feet on ends as kDawTimecode with feet off.
void CTimeCodeWindow::SetMode(int mode, bool feetAndFrames, bool notify) {
    if (m_bAutomation) {
        m_nMode = mode;
        m_bFeetAndFrames = feetAndFrames;
        // DAW and plugin modes keep the last label, so OnPaint goes on showing whichever of LTC
        // and MTC was in use before.
        if (mode == kLtc || mode == kMtc) m_bLtcLabel = mode == kLtc;
    } else {
        m_nMode = mode == kPluginTimecode ? kPluginTimecode : kDawTimecode;
        m_bFeetAndFrames = false;
        m_bLtcLabel = false;
    }
    // The mode can be set before the window exists; the fields then take it, and OnCreate replaces
    // it with the saved choice.
    if (m_hWnd != nullptr) {
        m_PluginButton.SetCheck(m_nMode == kPluginTimecode);
        m_DawButton.SetCheck(m_nMode == kDawTimecode);
        m_MtcButton.SetCheck(m_nMode == kMtc);
        m_LtcButton.SetCheck(m_nMode == kLtc);
        // Feet and frames cannot be switched in DAW mode, so the button is both disabled as a
        // window and drawn that way.
        m_FeetButton.EnableWindow(m_nMode != kDawTimecode);
        m_FeetButton.SetState(m_nMode == kDawTimecode ? CStaticBitmapButton::Disabled
                              : m_bFeetAndFrames     ? CStaticBitmapButton::On
                                                     : CStaticBitmapButton::Off);
    }
    m_Display.SetDisplayMode(m_nMode);
    m_Display.SetFeetAndFrames(m_bFeetAndFrames);
    // A change to DAW timecode is not announced: the engine hears of the other sources only.
    if (notify && m_nMode != kDawTimecode && m_pConsoleSocket != nullptr) {
        m_pConsoleSocket->Send(EventMessage::withValue(kTimecodeSourceEvent, m_nMode).encode().span());
    }
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

// The message carries the pressed button's object in lParam, which is compared with each member. A
// source button passes the current feet setting on, so changing the source keeps it, while the
// feet button keeps the source and reverses the setting. An unknown sender returns early, with
// nothing saved.
LRESULT CTimeCodeWindow::OnBitmapButton(WPARAM, LPARAM lp) {
    const auto* button = reinterpret_cast<const CWnd*>(lp);
    const bool feet = m_bFeetAndFrames;
    if (button == &m_DawButton) {
        SetMode(kDawTimecode, feet, true);
    } else if (button == &m_LtcButton) {
        SetMode(kLtc, feet, true);
    } else if (button == &m_MtcButton) {
        SetMode(kMtc, feet, true);
    } else if (button == &m_PluginButton) {
        SetMode(kPluginTimecode, feet, true);
    } else if (button == &m_FeetButton) {
        SetMode(m_Display.GetDisplayMode(), !feet, true);
    } else {
        return 1;
    }
    m_Display.Invalidate(FALSE);
    // Comes after SetMode so that the registry gets the mode in force, already limited by the
    // automation flag.
    SaveChoice();
    return 1;
}

void CTimeCodeWindow::SaveChoice() const {
    const CCurrentUserRegistryObject user;
    user.WriteInt(SuiteRegistryKey, kTimecodeModeValueName, m_nMode);
    user.WriteInt(SuiteRegistryKey, kFeetAndFramesValueName, m_bFeetAndFrames ? 1 : 0);
}

// Shows the buttons that the automation flag allows: LTC, MTC and feet with it, the plugin button
// without it. Needs the window and its buttons to exist, so SetAutomationFlag checks the handle
// first and OnCreate calls this last.
void CTimeCodeWindow::UpdateButtons() {
    if (m_bAutomation) {
        m_DawButton.LoadBitmaps(res::IDB_TC_DAW, res::IDB_TC_DAW_PRESSED, res::IDB_TC_DAW_ON,
                                res::IDB_TC_DAW_ON_PRESSED);
        m_PluginButton.ShowWindow(SW_HIDE);
        m_LtcButton.ShowWindow(SW_SHOW);
        m_MtcButton.ShowWindow(SW_SHOW);
        m_FeetButton.ShowWindow(SW_SHOW);
    } else {
        m_DawButton.LoadBitmaps(res::IDB_TC_DAW_PLAIN, res::IDB_TC_DAW_PLAIN, res::IDB_TC_DAW_PLAIN_ON,
                                res::IDB_TC_DAW_PLAIN_ON);
        m_PluginButton.ShowWindow(SW_SHOW);
        m_LtcButton.ShowWindow(SW_HIDE);
        m_MtcButton.ShowWindow(SW_HIDE);
        m_FeetButton.ShowWindow(SW_HIDE);
    }
    // Set to its opposite and back, so that it draws its new pictures.
    const int state = m_DawButton.GetState();
    m_DawButton.SetCheck(state != CStaticBitmapButton::On);
    m_DawButton.SetState(state);
    m_DawButton.ShowWindow(SW_SHOW);
}

void CTimeCodeWindow::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    // Everything is drawn into a memory picture and copied in one step, so no half-drawn frame
    // reaches the screen.
    memory.CreateCompatibleDC(&dc);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* previous = memory.SelectObject(&picture);

    CPen light(PS_SOLID, 1, RGB(125, 125, 125));
    CPen dark(PS_SOLID, 1, RGB(110, 110, 110));
    CPen* oldPen = memory.SelectObject(&light);
    // One continuous path: up the left side and along the top in the lighter gray, then down the
    // right side and back along the bottom in the darker one. LineTo leaves out its end point, so
    // each corner is drawn by the line that starts there.
    memory.MoveTo(0, client.bottom - 1);
    memory.LineTo(0, 0);
    memory.LineTo(client.right - 1, 0);
    memory.SelectObject(&dark);
    memory.LineTo(client.right - 1, client.bottom - 1);
    memory.LineTo(0, client.bottom - 1);
    // The old pen goes back before the two local pens are destroyed, as GDI objects must not be
    // deleted while selected.
    memory.SelectObject(oldPen);

    if (m_bAutomation) {
        CFont font;
        font.CreateFont(15, 0, 0, 0, 700, FALSE, FALSE, FALSE, 0, 0, 0, ANTIALIASED_QUALITY, 0, "Arial");
        CFont* oldFont = memory.SelectObject(&font);
        memory.SetTextColor(RGB(255, 255, 0));
        memory.SetBkMode(TRANSPARENT);
        memory.TextOut(10, 5, m_bLtcLabel ? "LTC" : "MTC");
        memory.SelectObject(oldFont);
    }
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The picture must stay selected until the copy is done, and be released before its bitmap is
    // destroyed.
    memory.SelectObject(previous);
}

// The flag is kept even without a window; the timer applies it once the indicator exists.
void CTimeCodeWindow::SetPluginFlag(bool on) {
    m_bPluginFlag = on;
    if (m_PluginIndicator.GetSafeHwnd() != nullptr) m_PluginIndicator.ShowWindow(on ? SW_SHOW : SW_HIDE);
}

void CTimeCodeWindow::OnTimer(UINT_PTR id) {
    if (id != kIndicatorTimer) return CWnd::OnTimer(id);
    m_PluginIndicator.ShowWindow(m_bPluginFlag ? SW_SHOW : SW_HIDE);
    Invalidate(FALSE);
    // Sets the same timer again on each tick, which replaces the zero period from OnCreate.
    SetTimer(kIndicatorTimer, kIndicatorPeriodMs);
}

void CTimeCodeWindow::SetLayout(bool expanded, int left, int top, int right, int bottom) {
    // The button shift is relative, so applying the same state twice would move the buttons twice.
    // A call that leaves the state unchanged therefore ignores its rectangle too.
    if (expanded == m_bExpanded) return;
    CRect before;
    GetClientRect(&before);
    MoveWindow(left, top, right - left, bottom - top);
    CRect after;
    GetClientRect(&after);
    CRect display;
    m_Display.GetWindowRect(&display);
    // GetWindowRect gives screen coordinates, but MoveWindow places a child in its parent's client
    // coordinates.
    ScreenToClient(&display);
    // The display takes up the whole change in client height: from 100 to 140 it grows by 40, and
    // on the way back it shrinks by 40.
    m_Display.MoveWindow(display.left, display.top, display.Width(),
                         display.Height() + after.Height() - before.Height());
    // Collapsing uses the opposite shift, so the buttons return exactly to where they were.
    const int shift = expanded ? kLayoutShift : -kLayoutShift;
    for (CWnd* button : {static_cast<CWnd*>(&m_DawButton), static_cast<CWnd*>(&m_LtcButton),
                         static_cast<CWnd*>(&m_MtcButton), static_cast<CWnd*>(&m_PluginButton),
                         static_cast<CWnd*>(&m_FeetButton)}) {
        CRect place;
        button->GetWindowRect(&place);
        ScreenToClient(&place);
        button->MoveWindow(place.left, place.top + shift, place.Width(), place.Height());
    }
    m_bExpanded = expanded;
}

}  // namespace korvane
