/*
 * Puts the strips, racks and buttons of the page on the screen and passes the operator's input to
 * the base CQ290Wnd. The base's state comes in through ShowStrip, ShowDragGain, SetMeterCover and
 * similar methods, which check the index and the page's window and then change controls. In the
 * other direction the mouse handlers compare points with the same geometry the controls were
 * created with, and call BeginDrag, DragTo, EndDrag, ClickSwitch or ShowRackPair. Pictures come
 * from one cache shared by the controls, and the page frees them after its windows are gone.
 */
#include "deskscreen/pages/modules/LSQ290Window.h"

#include <fmt/printf.h>

#include <algorithm>
#include <utility>

#include "common/names/WindowMessageNames.h"
#include "deskscreen/pages/modules/KorQ290Assign.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DawPreampPictureIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/ClientDC.h"
#include "framework/drawing/DC.h"
#include "framework/windows/InputState.h"

namespace korvane {

namespace {

// Widens char by char without decoding, which is right for ASCII such as the gain's digits but not
// for multi-byte text.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Counts the right and bottom edges as inside, unlike CRect::PtInRect. Switch rectangles are 20
// wide at steps of 23, so neighbours still don't overlap.
bool Inside(const CRect& r, CPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

}  // namespace

BEGIN_MESSAGE_MAP(CLSQ290Window, CDoubleBufferedStatic)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CTLCOLOR()
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSQ290Window::OnBitmapButton)
    ON_BN_CLICKED(CLSQ290Window::AutoSelectCheck, &CLSQ290Window::OnAutoSelect)
    ON_BN_CLICKED(CLSQ290Window::ProToolsPreCheck, &CLSQ290Window::OnProToolsPre)
END_MESSAGE_MAP()

CLSQ290Window::CLSQ290Window(CPageSink& console, Dialogs dialogs)
    : CQ290Wnd(console), m_Dialogs(std::move(dialogs)), m_Brush(kBackColour) { res::RegisterDeskScreenResources(); }

// The windows go first, so that no control still shows a picture when it is deleted. Each cached
// picture is deleted once, however many controls shared it.
CLSQ290Window::~CLSQ290Window() {
    DestroyWindow();
    for (auto& [id, picture] : m_Pictures) DeleteObject(picture);
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
}

// Used both to create the controls and to test clicks, so the two can't drift apart. The six
// switches stand in two rows of three: strip 2, switch 4 gives h = 168, column 1 and the lower
// row, so left 191, top 215, right 211, bottom 235.
CRect CLSQ290Window::SwitchRect(int strip, Switch which) {
    const int h = 8 + 80 * strip;
    const int column = static_cast<int>(which) % 3;
    const int top = static_cast<int>(which) < 3 ? 177 : 215;
    return CRect(h + 23 * column, top, h + 23 * column + 20, top + 20);
}

// Loads a picture on first use and keeps it for the page's life. The result is stored whatever it
// is, so a failed load is not tried again. Callers don't own the handle and must not delete it.
HBITMAP CLSQ290Window::Picture(UINT id) {
    auto found = m_Pictures.find(id);
    if (found != m_Pictures.end()) return found->second;
    HBITMAP picture = LoadBitmap(id);
    m_Pictures[id] = picture;
    return picture;
}

// Since the cache gives one handle per id, comparing handles is enough to skip a control that
// already shows the picture and spare it a repaint.
void CLSQ290Window::ShowPicture(CDoubleBufferedStatic& control, HBITMAP picture) {
    if (control.GetSafeHwnd() != nullptr && control.GetShownBitmap() != picture) control.SetBitmap(picture);
}

// Takes just the top left corner from rect; the size is fixed at 640 x 370, and text and style are
// ignored. Without WS_VISIBLE the page stays hidden until Show.
BOOL CLSQ290Window::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    const CRect place(rect.left, rect.top, rect.left + 640, rect.top + 370);
    constexpr DWORD kStyle = WS_CHILD | WS_CLIPCHILDREN | SS_NOTIFY | SS_BITMAP;
    if (!CDoubleBufferedStatic::Create("", kStyle, place, parent, id)) return FALSE;
    CreateChildren();
    return TRUE;
}

void CLSQ290Window::CreateChildren() {
    m_hBackground = LoadBitmap(res::IDB_Q290_BACKGROUND);
    SetBitmap(m_hBackground);
    m_Font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      NONANTIALIASED_QUALITY, FF_SWISS, "Arial");
    // BS_CHECKBOX doesn't change its own mark on a click; OnProToolsPre and OnAutoSelect set it
    // from the base's state.
    m_ProToolsPre.Create("", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, CRect(130, 9, 142, 22), this, ProToolsPreCheck);
    m_ProToolsText.Create("Pro Tools PRE", WS_CHILD | WS_VISIBLE, CRect(145, 9, 215, 29), this);
    m_AutoSelect.Create("", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, CRect(227, 9, 239, 22), this, AutoSelectCheck);
    m_AutoSelectText.Create("Auto-Sel", WS_CHILD | WS_VISIBLE, CRect(242, 9, 284, 29), this);
    // Needs m_Font and both labels, with their texts and boxes, to exist already.
    FitLabelFont();

    const struct {
        CStaticBitmapButton* button;
        int left;
        UINT off, pressed;
    } buttons[] = {{&m_AssignButton, 295, res::IDB_Q290_ASSIGN, res::IDB_Q290_ASSIGN_PRESSED},
                   {&m_PreButton, 408, res::IDB_Q290_PRE_SETUP, res::IDB_Q290_PRE_SETUP_PRESSED},
                   {&m_UsbButton, 521, res::IDB_Q290_USB, res::IDB_Q290_USB_PRESSED}};
    for (const auto& b : buttons) {
        b.button->Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, CRect(b.left, 6, b.left + 110, 26), this);
        b.button->LoadBitmaps(b.off, b.pressed);
    }

    for (int k = 0; k < kRacks; ++k) {
        // Disabled, so that it only shows the rack's presence: a click on it goes to the page,
        // which shows that rack's pair.
        CStaticBitmapButton& rack = GetRackButton(k);
        rack.Create("", WS_CHILD | WS_VISIBLE | WS_DISABLED | SS_BITMAP, RackRect(k), this, FirstRackButton + static_cast<UINT>(k));
        rack.LoadBitmaps(res::IDB_Q290_RACK_OFFLINE, res::IDB_Q290_RACK_OFFLINE, res::IDB_Q290_RACK_ONLINE,
                         res::IDB_Q290_RACK_ONLINE);
        CStatic& label = GetRackLabel(k);
        label.Create("None", WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(10 + 39 * k, 341, 48 + 39 * k, 356), this,
                     FirstRackLabel + static_cast<UINT>(k));
        label.SetFont(&m_Font);
    }

    for (int s = 0; s < kStrips; ++s) {
        Strip& strip = m_Strips[static_cast<std::size_t>(s)];
        const int h = 8 + 80 * s;
        const auto id = [s](UINT first) { return first + static_cast<UINT>(s); };
        strip.knob.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(h + 3, 44, h + 50, 91), this, id(FirstKnob));
        ShowPicture(strip.knob, Picture(kFirstKnobFrame));
        strip.meter.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(67 + 80 * s, 34, 74 + 80 * s, 34 + kMeterFull),
                           this, id(FirstMeterCover));
        ShowPicture(strip.meter, Picture(res::IDB_Q290_METER_COVER));
        // A bitmap static may take the size of its picture, so the height is read back after the
        // picture is set. coverFull is the larger of that and kMeterFull, and SetMeterCover uses
        // it to cover the meter completely.
        CRect cover;
        strip.meter.GetWindowRect(&cover);
        strip.coverFull = std::max(kMeterFull, cover.Height());
        strip.gain.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(h + 8, 124, h + 60, 150), this,
                          id(FirstGainDisplay));
        strip.gain.LoadDigitBitmaps(res::IDB_DIGITS_RED, 0);
        strip.gain.SetWide(false);
        strip.gain.SetChars(u"00", true);
        strip.off.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(h + 2, 122, h + 54, 152), this, id(FirstOffCover));
        ShowPicture(strip.off, Picture(res::IDB_Q290_OFF_COVER));
        // Has to be in the order of the Switch values, because w picks the id here, the place in
        // SwitchRect and the control in strip.switches.
        const UINT firsts[kSwitches] = {FirstPhantom, FirstPad, FirstLoZ, FirstMicLine, FirstPhase, FirstInsert};
        for (int w = 0; w < kSwitches; ++w) {
            CDoubleBufferedStatic& sw = strip.switches[static_cast<std::size_t>(w)];
            sw.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, SwitchRect(s, static_cast<Switch>(w)), this, id(firsts[w]));
            ShowPicture(sw, Picture(kSwitchOff));
        }
        strip.rack.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(h + 4, 272, h + 44, 299), this, id(FirstRackName));
        // The first four strips belong to one rack and the rest to the next, the same split
        // ShowRackLabels makes.
        ShowPicture(strip.rack, Picture(res::IDB_Q290_RACK_LABEL_FIRST + (s < 4 ? 0 : 1)));
        // The digits start hidden, without a picture; ShowStrip gives them one before it shows
        // them.
        strip.tens.Create("", WS_CHILD | SS_BITMAP, CRect(h + 48, 272, h + 60, 299), this, id(FirstTens));
        strip.ones.Create("", WS_CHILD | SS_BITMAP, CRect(h + 60, 272, h + 72, 299), this, id(FirstOnes));
    }
    // Comes last, because the show methods test just the page's window and would otherwise reach
    // controls that don't exist yet.
    ReadAssignments();
}

void CLSQ290Window::FitLabelFont() {
    // The labels' boxes are narrower than their texts in the installed Arial: the labels take
    // the page's face with narrower characters, so that each reads whole on its one line.
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_Font);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    CFont* chosen = &m_Font;
    // Each round measures with the font now selected and, if a label is too wide, makes one a unit
    // narrower for the next round. From an average width of 6 it tries m_Font, then widths 5, 4
    // and so on. Width 1 is the last one made and is taken without measuring.
    for (int width = static_cast<int>(tm.tmAveCharWidth); width > 1; --width) {
        bool fits = true;
        for (CStatic* label : {&m_ProToolsText, &m_AutoSelectText}) {
            std::string text;
            label->GetWindowText(text);
            CRect box;
            label->GetClientRect(&box);
            fits = fits && dc.GetTextExtent(text).cx <= box.Width();
        }
        if (fits) break;
        // A font can't be deleted while it is selected into a DC, so m_Font takes its place first.
        dc.SelectObject(&m_Font);
        m_LabelFont.DeleteObject();
        m_LabelFont.CreateFont(14, width - 1, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FF_SWISS, "Arial");
        dc.SelectObject(&m_LabelFont);
        chosen = &m_LabelFont;
    }
    // Puts the DC's own font back before the DC is released; the chosen font stays alive as a
    // member for the labels.
    dc.SelectObject(old);
    m_ProToolsText.SetFont(chosen);
    m_AutoSelectText.SetFont(chosen);
}

void CLSQ290Window::Show(int showCommand) {
    // Any command but SW_HIDE counts as shown.
    m_bShown = showCommand != SW_HIDE;
    if (GetSafeHwnd() != nullptr) ShowWindow(showCommand);
}

void CLSQ290Window::Redraw() {
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// --- what the base shows

void CLSQ290Window::ShowStrip(int s, const StripView& view) {
    if (s < 0 || s >= kStrips || GetSafeHwnd() == nullptr) return;
    Strip& strip = m_Strips[static_cast<std::size_t>(s)];
    for (int w = 0; w < kSwitches; ++w)
        ShowPicture(strip.switches[static_cast<std::size_t>(w)], Picture(view.switches[static_cast<std::size_t>(w)]));
    ShowPicture(strip.knob, Picture(view.knobFrame));
    // For an absent strip the switches and knob have already taken the pictures the view names.
    // The meter is covered and the digits go, while the gain display keeps its old text.
    if (!view.present) {
        SetMeterCover(s, kMeterFull);
        strip.tens.ShowWindow(SW_HIDE);
        strip.ones.ShowWindow(SW_HIDE);
        return;
    }
    strip.gain.SetChars(Wide(view.gain), true);
    if (view.numbered) {
        // Channel 12 gives digits 1 and 2; a hundreds digit is dropped, so 107 shows as 07. The
        // pictures are set before the windows are shown, so an old number doesn't flash up.
        ShowPicture(strip.tens, Picture(res::IDB_Q290_DIGIT_FIRST + static_cast<UINT>(view.channel / 10 % 10)));
        ShowPicture(strip.ones, Picture(res::IDB_Q290_DIGIT_FIRST + static_cast<UINT>(view.channel % 10)));
    }
    strip.tens.ShowWindow(view.numbered ? SW_SHOW : SW_HIDE);
    strip.ones.ShowWindow(view.numbered ? SW_SHOW : SW_HIDE);
}

// Updates just the knob and the gain, which is all a drag changes, and leaves the strip's other
// controls alone.
void CLSQ290Window::ShowDragGain(int s, UINT frame, const std::string& gain) {
    if (s < 0 || s >= kStrips || GetSafeHwnd() == nullptr) return;
    Strip& strip = m_Strips[static_cast<std::size_t>(s)];
    ShowPicture(strip.knob, Picture(frame));
    strip.gain.SetChars(Wide(gain), true);
}

void CLSQ290Window::ShowRackLabels(int evenRack, int oddRack) {
    if (GetSafeHwnd() == nullptr) return;
    for (int s = 0; s < kStrips; ++s)
        ShowPicture(m_Strips[static_cast<std::size_t>(s)].rack,
                    Picture(res::IDB_Q290_RACK_LABEL_FIRST + static_cast<UINT>(s < 4 ? evenRack : oddRack)));
}

void CLSQ290Window::ShowOffCover(int s, bool shown) {
    if (s < 0 || s >= kStrips || GetSafeHwnd() == nullptr) return;
    m_Strips[static_cast<std::size_t>(s)].off.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void CLSQ290Window::SetMeterCover(int s, int height) {
    if (s < 0 || s >= kStrips || GetSafeHwnd() == nullptr) return;
    Strip& strip = m_Strips[static_cast<std::size_t>(s)];
    // The cover hangs from the meter's top, so a smaller height uncovers more of the meter from
    // below. Heights out of range are clamped, and the clamped value is what GetMeterCoverHeight
    // returns, even when the taller coverFull is drawn.
    strip.meterHeight = std::clamp(height, 0, kMeterFull);
    // A full cover hides the whole meter under it, as it did when made.
    const int shown = strip.meterHeight >= kMeterFull ? strip.coverFull : strip.meterHeight;
    strip.meter.MoveWindow(67 + 80 * s, 34, 7, shown, TRUE);
    // At height 0 the cover is hidden, leaving the whole meter in view.
    strip.meter.ShowWindow(strip.meterHeight > 0 ? SW_SHOW : SW_HIDE);
}

void CLSQ290Window::SetRackButton(int rack, bool present) {
    if (rack < 0 || rack >= kRacks || GetSafeHwnd() == nullptr) return;
    GetRackButton(rack).SetState(present ? CStaticBitmapButton::On : CStaticBitmapButton::Off);
}

void CLSQ290Window::SetRackLabel(int rack, const std::string& text) {
    if (rack < 0 || rack >= kRacks || GetSafeHwnd() == nullptr) return;
    GetRackLabel(rack).SetWindowText(text);
}

// --- what a test reads

HBITMAP CLSQ290Window::GetKnobPicture(int s) const { return m_Strips.at(static_cast<std::size_t>(s)).knob.GetShownBitmap(); }

// The at() calls throw std::out_of_range for a bad strip or switch, where the show methods above
// just return.
HBITMAP CLSQ290Window::GetSwitchPicture(int s, Switch which) const {
    return m_Strips.at(static_cast<std::size_t>(s)).switches.at(static_cast<std::size_t>(which)).GetShownBitmap();
}

HBITMAP CLSQ290Window::GetRackNamePicture(int s) const { return m_Strips.at(static_cast<std::size_t>(s)).rack.GetShownBitmap(); }

bool CLSQ290Window::IsOffCoverShown(int s) const {
    const auto& off = m_Strips.at(static_cast<std::size_t>(s)).off;
    // IsWindowVisible also asks the parents, so this is false while the page itself is hidden.
    return off.GetSafeHwnd() != nullptr && off.IsWindowVisible();
}

bool CLSQ290Window::AreDigitsShown(int s) const {
    // The tens stand for both digits, since ShowStrip shows and hides them together.
    const auto& tens = m_Strips.at(static_cast<std::size_t>(s)).tens;
    return tens.GetSafeHwnd() != nullptr && tens.IsWindowVisible();
}

int CLSQ290Window::GetMeterCoverHeight(int s) const { return m_Strips.at(static_cast<std::size_t>(s)).meterHeight; }

// --- the mouse

void CLSQ290Window::OnLButtonDown(UINT, CPoint point) {
    // The capture keeps a knob drag going outside the page and makes sure the release arrives
    // here.
    SetCapture();
    for (int s = 0; s < kStrips; ++s) {
        // The same square as the knob control, edges included: for strip 0, x 11-58 and y 44-91.
        if (point.x >= 11 + 80 * s && point.x <= 58 + 80 * s && point.y >= 44 && point.y <= 91) {
            BeginDrag(s, point.x, point.y);
            return;
        }
    }
    if (IsDragging()) return;
    for (int k = 0; k < kRacks; ++k) {
        if (Inside(RackRect(k), point)) {
            ShowRackPair(k);
            return;
        }
    }
}

// The flags must equal MK_LBUTTON exactly, so holding Shift, Ctrl or another mouse button as well
// passes false to DragTo.
void CLSQ290Window::OnMouseMove(UINT flags, CPoint point) { DragTo(point.x, point.y, flags == MK_LBUTTON); }

void CLSQ290Window::OnLButtonUp(UINT, CPoint point) {
    ReleaseCapture();
    // The drag ends before the switches are looked at. A switch is chosen by where the button is
    // released, and as the rectangles don't overlap at most one is clicked.
    EndDrag();
    Invalidate(FALSE);
    for (int s = 0; s < kStrips; ++s) {
        for (int w = 0; w < kSwitches; ++w) {
            if (Inside(SwitchRect(s, static_cast<Switch>(w)), point)) ClickSwitch(s, static_cast<Switch>(w));
        }
    }
}

// --- buttons and check boxes

LRESULT CLSQ290Window::OnBitmapButton(WPARAM, LPARAM button) {
    // Each button opens a dialog of this computer's, with or without the engine on the link.
    auto* sender = reinterpret_cast<CStaticBitmapButton*>(button);
    if (sender == nullptr) return 0;
    if (sender->GetSafeHwnd() == m_AssignButton.GetSafeHwnd()) RunAssignDialog();
    if (sender->GetSafeHwnd() == m_PreButton.GetSafeHwnd()) RunConsoleServices();
    // The dialog functions come from whoever creates the page and may be empty; calling an empty
    // std::function would throw.
    if (sender->GetSafeHwnd() == m_UsbButton.GetSafeHwnd() && m_Dialogs.usbSerialOptions)
        m_Dialogs.usbSerialOptions(this);
    return 0;
}

void CLSQ290Window::RunAssignDialog() {
    CKorQ290Assign dialog(this);
    // The dialog works on its own copy, which goes back to the base on OK alone.
    dialog.m_Assignments = GetAssignments();
    dialog.m_Present = GetPresence();
    dialog.m_nBlocks = GetBlockCount();
    // Cancel leaves everything as it was: nothing is stored or sent.
    if (dialog.DoModal() != IDOK) return;
    ApplyAssignments(dialog.m_Assignments);
}

void CLSQ290Window::RunConsoleServices() {
    // Without a dialog function, or when it returns false, there is no restart question. On Yes a
    // registered message is posted to all top-level windows; its number is the same in each
    // program that registers the name, and posting doesn't wait for them.
    if (!m_Dialogs.consoleServices || !m_Dialogs.consoleServices(this)) return;
    if (ScreenMessageBox(this, kRestartText, kRestartCaption, MB_YESNO, 949) != IDYES) return;
    ::korvane::PostMessage(HWND_BROADCAST, RegisterWindowMessage(MessageName::msgServiceControl), 0, 0);
}

void CLSQ290Window::OnAutoSelect() {
    ToggleAutoSelect();
    // The mark is read back from the base after the toggle, so the box shows the state actually in
    // force.
    m_AutoSelect.SetCheck(IsAutoSelect() ? BST_CHECKED : BST_UNCHECKED);
}

void CLSQ290Window::OnProToolsPre() {
    ToggleProToolsPre();
    m_ProToolsPre.SetCheck(IsProToolsPre() ? BST_CHECKED : BST_UNCHECKED);
}

HBRUSH CLSQ290Window::OnCtlColor(CDC* dc, CWnd*, UINT) {
    dc->SetTextColor(kTextColour);
    dc->SetBkColor(kBackColour);
    // The caller paints the child's background with this brush after the return, so it has to be a
    // member and not a local.
    return static_cast<HBRUSH>(m_Brush.GetSafeHandle());
}

}  // namespace korvane
