/*
 * Turns timer ticks and button presses into calls on the inherited recall logic, and turns that
 * logic's callbacks into changes on screen. Create builds the child windows first and then puts
 * the walk into its starting state. After that, OnTimer and OnBitmapButton pass events to
 * inherited handlers, and overrides such as OnPanelsChanged and OnLargeDisplayChanged refresh the
 * children from the inherited state. Many of these overrides test the window handle first, so a
 * call that comes before the window exists does no drawing.
 */
#include "deskscreen/pages/recall/LSRecallWindow.h"

#include <QPainter>

#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/RecallPictureIds.h"
#include "deskscreen/widgets/KorvaneMessageTickBox.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

using namespace recall;

namespace {

// One button's place and pictures. An extra of 0 means there is no extra picture, and Create then
// uses LoadBitmaps instead of LoadBitmapsEx.
struct ButtonRow {
    UINT id;
    CRect rect;
    UINT off, offPressed, on, onPressed, disabled, extra;
};

// Row i describes m_Buttons[i]; Create and GetButton both rely on that shared index. In the four
// walk-mode rows the disabled picture's id lies between the off pair and the on pair (835 and 836,
// then 837 disabled, then 838 and 839), so the columns do not follow id order.
const ButtonRow kButtonRows[6] = {
    {CLSRecallWindow::kSelectButton, CRect(439, 297, 500, 320), res::IDB_RECALL_SELECT, res::IDB_RECALL_SELECT_PRESSED,
     res::IDB_RECALL_SELECT_ON, res::IDB_RECALL_SELECT_ON_PRESSED, res::IDB_RECALL_SELECT_DISABLED,
     res::IDB_RECALL_SELECT_EXTRA},
    {CLSRecallWindow::kStopButton, CRect(539, 297, 600, 320), res::IDB_RECALL_STOP, res::IDB_RECALL_STOP_PRESSED,
     res::IDB_RECALL_STOP_ON, res::IDB_RECALL_STOP_ON_PRESSED, res::IDB_RECALL_STOP_DISABLED,
     res::IDB_RECALL_STOP_EXTRA},
    {CLSRecallWindow::kChannelsButton, CRect(420, 74, 470, 97), 835, 836, 838, 839, 837, 0},
    {CLSRecallWindow::kSectionsButton, CRect(470, 74, 520, 97), 825, 826, 828, 829, 827, 0},
    {CLSRecallWindow::kLastSectionButton, CRect(520, 74, 570, 97), 840, 841, 843, 844, 842, 0},
    {CLSRecallWindow::kAllStripsButton, CRect(570, 74, 620, 97), 830, 831, 833, 834, 832, 0},
};

// The index is the number compared with GetWalkMode() in OnWalkButtonsChanged, so the order must
// follow the walk-mode numbers.
constexpr UINT kModeButtons[4] = {CLSRecallWindow::kChannelsButton, CLSRecallWindow::kSectionsButton,
                                  CLSRecallWindow::kLastSectionButton, CLSRecallWindow::kAllStripsButton};

}  // namespace

BEGIN_MESSAGE_MAP(CLSRecallWindow, CWnd)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSRecallWindow::OnBitmapButton)
END_MESSAGE_MAP()

CLSRecallWindow::CLSRecallWindow(CPageSink& console) : CRecallWnd(console) { res::RegisterDeskScreenResources(); }

// The window is destroyed here, while the child members still exist and before the bitmap that
// m_Picture shows is deleted.
CLSRecallWindow::~CLSRecallWindow() {
    DestroyWindow();
    if (m_hPicture != nullptr) DeleteObject(m_hPicture);
}

// The text and style arguments are ignored. When the window itself cannot be made, FALSE is
// returned before a timer, bitmap or child exists.
BOOL CLSRecallWindow::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    // Without WS_VISIBLE the page stays hidden until Show. WS_CLIPCHILDREN keeps the full-page
    // image drawn by OnPaint from covering the children.
    if (!CWnd::Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_CLIPCHILDREN, rect, parent, id)) return FALSE;
    // Must follow the window's creation, because StartTimer does nothing without a handle.
    StartTimer(kVerifyTimer, kVerifyMs);
    SetRecallActive(false);

    m_hPicture = LoadBitmap(res::IDB_RECALL_CORNER);
    m_Picture.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(3, 3, 37, 23), this, kPictureId);
    m_Picture.SetBitmap(m_hPicture);
    for (std::size_t i = 0; i < m_Buttons.size(); ++i) {
        const ButtonRow& row = kButtonRows[i];
        m_Buttons[i].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, row.rect, this, row.id);
        if (row.extra != 0) {
            m_Buttons[i].LoadBitmapsEx(row.off, row.offPressed, row.on, row.onPressed, row.disabled, 0, row.extra);
        } else {
            m_Buttons[i].LoadBitmaps(row.off, row.offPressed, row.on, row.onPressed, row.disabled, 0);
        }
    }
    // The stop button is a push button.
    GetButton(kStopButton)->LoadBitmaps(res::IDB_RECALL_STOP, res::IDB_RECALL_STOP_PRESSED, 0, 0,
                                        res::IDB_RECALL_STOP_DISABLED, 0);

    m_Large.SetBackground(res::IDB_RECALL_BIG);
    // The position repeats kKnobX and kKnobY of CLSRecallPanelBig. The control index and knob type
    // are starting values that OnLargeDisplayChanged replaces.
    static const ControlDescriptor kLargeKnob{100, 90, 1, 5, 7, ""};
    m_Large.SetKnob(kLargeKnob);
    m_Large.SetCaption("Large Display");
    m_Large.SetPointerScale(50);
    m_Large.CreateDisplay(this);

    LoadSettings();
    SetLoopCounter(1);
    SetCurrentStrip(0);
    SetMismatch(0, 0);
    SetNumberOfChannels(0);
    CreatePanels();
    // Names the current strip, so it has to come after SetCurrentStrip(0).
    SetStatusText(kStatusPrefix + std::string(StripName(GetCurrentStrip())));
    SetPendingStrip(-1);
    LeaveSelectMode();
    OnWalkButtonsChanged();
    SetRequestPending(false);
    for (int strip = 0; strip < kStrips; ++strip) SetStripState(strip, 0);
    SetIgnoreFailures(0);
    ResetStrips();
    return TRUE;
}

// A panel's position in Panels() is also its position in m_Panels and the number given to
// IsPanelShown, so the two arrays must keep the same order.
void CLSRecallWindow::CreatePanels() {
    const auto& layouts = Panels();
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const PanelLayout& layout = layouts[i];
        m_Panels[i] = i == static_cast<std::size_t>(kFaderPanel) ? std::make_unique<CLSRecallFader>()
                                                                 : std::make_unique<CLSRecallPanel>();
        CLSRecallPanel& panel = *m_Panels[i];
        // The picture is set before the control rectangles are added, because they are bounded by
        // its width and height.
        panel.SetBackgroundBitmap(layout.bitmap);
        panel.AddControls(layout.controls);
        // A section's controls are bounded by its Bot panel (the last of its three), the others by
        // their own picture.
        panel.AddControlRects(panel.GetBackgroundWidth(), panel.GetBackgroundHeight());
        panel.CreatePanel(layout.windowName, layout.left, this);
    }
}

// The wish is recorded even when there is no window, and IsPageVisible answers from that record
// rather than from the window's real state.
void CLSRecallWindow::Show(int showCommand) {
    m_bShown = showCommand != SW_HIDE;
    if (GetSafeHwnd() != nullptr) ShowWindow(showCommand);
}

// Invalidating the page does not reach a clipped child, so the large display is invalidated
// separately.
void CLSRecallWindow::Redraw() {
    if (GetSafeHwnd() == nullptr) return;
    Invalidate(FALSE);
    if (m_Large.GetSafeHwnd() != nullptr) m_Large.Invalidate(FALSE);
}

// The base class keeps the text and RenderStatus reads it back when the page next paints. The
// qualified call is needed to avoid calling this override again.
void CLSRecallWindow::SetStatusText(std::string_view text) {
    CRecallWnd::SetStatusText(text);
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Gives nullptr for an id that is not in kButtonRows. A pointer that is returned does not prove
// that the button's window has been created.
CStaticBitmapButton* CLSRecallWindow::GetButton(UINT id) {
    for (std::size_t i = 0; i < m_Buttons.size(); ++i)
        if (kButtonRows[i].id == id) return &m_Buttons[i];
    return nullptr;
}

// Setting a timer that is already running restarts its interval under the same id.
void CLSRecallWindow::StartTimer(UINT_PTR id, UINT ms) {
    if (GetSafeHwnd() != nullptr) SetTimer(id, ms);
}

void CLSRecallWindow::StopTimer(UINT_PTR id) {
    if (GetSafeHwnd() != nullptr) KillTimer(id);
}

// A window timer repeats until it is killed, and this dispatch kills none of them; that is done
// through StopTimer.
void CLSRecallWindow::OnTimer(UINT_PTR id) {
    switch (id) {
        case kVerifyTimer: OnVerifyTick(); break;
        case kBlankTimer: OnBlankTimer(); break;
        case kAdvanceTimer: OnAdvanceTimer(); break;
        default: break;
    }
}

void CLSRecallWindow::OnPanelsChanged() {
    for (std::size_t i = 0; i < m_Panels.size(); ++i) {
        // Passes over panels that CreatePanels has not made yet.
        if (!m_Panels[i] || m_Panels[i]->GetSafeHwnd() == nullptr) continue;
        CLSRecallPanel& panel = *m_Panels[i];
        const bool shown = IsPanelShown(static_cast<int>(i));
        // Values are fetched for hidden panels too, and before ShowWindow, so a panel does not
        // appear with old values.
        panel.FetchValues();
        panel.ShowWindow(shown ? SW_SHOW : SW_HIDE);
        if (shown) panel.Invalidate(FALSE);
    }
    OnLargeDisplayChanged();
}

// Makes the four mode buttons act as one group: the button of the current walk mode is checked and
// the others are cleared. They are disabled while a strip is being selected. GetButton cannot give
// nullptr here, since these ids are all in kButtonRows.
void CLSRecallWindow::OnWalkButtonsChanged() {
    if (GetSafeHwnd() == nullptr) return;
    for (int mode = 0; mode < 4; ++mode) {
        CStaticBitmapButton* button = GetButton(kModeButtons[mode]);
        button->SetCheck(mode == GetWalkMode());
        button->EnableWindow(IsSelectMode() ? FALSE : TRUE);
    }
    GetButton(kSelectButton)->SetCheck(IsSelectMode());
}

void CLSRecallWindow::OnLargeDisplayChanged() {
    if (m_Large.GetSafeHwnd() == nullptr) return;
    // A background of 0 means keep the present picture, and an unchanged id is not set again.
    if (m_Large.GetBackground() != m_LargeState.background && m_LargeState.background != 0)
        m_Large.SetBackground(m_LargeState.background);
    m_Large.SetFailed(m_LargeState.failed);
    m_Large.SetMatchBlank(m_LargeState.matchBlank);
    m_Large.SetFaderShown(m_LargeState.faderShown);
    m_Large.SetControlIndex(m_LargeState.controlIndex);
    m_Large.SetKnobType(m_LargeState.knobType);
    m_Large.SetTitle(m_LargeState.title);
    m_Large.SetLiveTable(m_LargeState.live);
    m_Large.SetStoredTable(m_LargeState.stored);
    // SetLiveTable and SetStoredTable merely store their values, so the two updates come after the
    // tables and the control index are in place.
    m_Large.UpdateLiveValue();
    m_Large.UpdateStoredValue();
    m_Large.Invalidate(FALSE);
}

// The mode is kept even if the display has no window; Invalidate asks for the paint that will use
// it.
void CLSRecallWindow::OnPanelMode(int mode) {
    m_Large.SetDisplayMode(mode);
    if (m_Large.GetSafeHwnd() != nullptr) m_Large.Invalidate(FALSE);
}

// Blocks until the operator closes the box. The modal loop still delivers messages, so timer ticks
// can reach this window meanwhile. The count and caption are recorded first and are already right
// while the box is open.
void CLSRecallWindow::ShowFailurePrompt(const char* caption, const char* heading) {
    ++m_nPrompts;
    m_strLastPrompt = caption;
    std::array<BYTE, kStrips> hasData{};
    for (int strip = 0; strip < kStrips; ++strip) hasData[static_cast<std::size_t>(strip)] = HasStoredSection(strip, 1) ? 1 : 0;
    CKorvaneMessageTickBox box(caption, heading, 0, "Ignore for this session?", TRUE, this);
    box.SetNotifyMessage(kIgnoreFailuresMessage);
    // The box is given plain pointers. hasData is local to this method, which is enough because
    // DoModal returns before it goes out of scope.
    box.SetDetails(GetResponses().data(), GetNumberOfChannels(), hasData.data());
    box.DoModal();
}

void CLSRecallWindow::RequestStopSequence() {
    // SendMessage waits for the main window to finish, so the stop button is released after the
    // request has been handled.
    if (CWnd* main = GetParent()) main->SendMessage(kRecallModeMessage, 0, 0);
    if (CStaticBitmapButton* stop = GetButton(kStopButton)) stop->SetCheck(FALSE);
}

// The button sends its new on state in the first parameter and its own address in the second; the
// control id then selects the handler.
LRESULT CLSRecallWindow::OnBitmapButton(WPARAM on, LPARAM lp) {
    auto* button = reinterpret_cast<CStaticBitmapButton*>(lp);
    if (button == nullptr) return 0;
    const UINT id = static_cast<UINT>(button->GetDlgCtrlID());
    switch (id) {
        case kSelectButton: OnSelectButton(on != 0); break;
        case kStopButton: OnStopButton(); break;
        case kChannelsButton: OnWalkModeButton(ChannelStrips, on != 0); break;
        case kSectionsButton: OnWalkModeButton(SectionStrips, on != 0); break;
        case kLastSectionButton: OnWalkModeButton(LastSection, on != 0); break;
        case kAllStripsButton: OnWalkModeButton(AllStrips, on != 0); break;
        default: break;
    }
    // A press changes one button, so the group is set again from the walk mode and select mode now
    // in force.
    OnWalkButtonsChanged();
    return 0;
}

QImage CLSRecallWindow::RenderStatus() const {
    QImage image(640, 452, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    QFont font(QString::fromStdString(detail::MapFontFace("Arial")));
    // A size in pixels keeps the text within the 35-pixel status line whatever the screen's
    // resolution setting.
    font.setPixelSize(34);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(GetRValue(kStatusColour), GetGValue(kStatusColour), GetBValue(kStatusColour)));
    // QRect takes a width and height, so the clip covers x from 45 up to 640 and stays clear of
    // the corner picture, whose right edge is at 37.
    p.setClipRect(QRect(45, 0, 595, 35));
    p.drawText(QRect(50, 0, 590, 35), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(GetStatusText()));
    return image;
}

// Reports the background as erased, because OnPaint covers the page with one image; erasing first
// would add flicker.
BOOL CLSRecallWindow::OnEraseBkgnd(CDC*) { return TRUE; }

void CLSRecallWindow::OnPaint() {
    // Constructed even if no painter comes of it, since this is what marks the window as painted;
    // otherwise WM_PAINT would keep coming.
    CPaintDC dc(this);
    const QImage image = RenderStatus();
    if (QPainter* painter = dc.GetPainter()) painter->drawImage(0, 0, image);
}

}  // namespace korvane
