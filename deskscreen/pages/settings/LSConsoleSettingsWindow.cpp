/*
 * Builds the console settings page as a fixed-size static window and carries values both ways
 * between its controls and the base class. Create first lets the base prepare, then makes the
 * window, its children and finally calls the base's FinishCreation, so that step finds the
 * controls in place. From then on the Show and Enable overrides push values and states into the
 * controls. Operator changes come back through OnSpin and OnBitmapButton, which only work out the
 * sender and call the matching base handler. Both directions rely on the control ids and on button
 * and trim arrays that share one order.
 */
#include "deskscreen/pages/settings/LSConsoleSettingsWindow.h"

#include <utility>

#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/SettingsPictureIds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

namespace {

// The trim fields: "L", "C", "R" on the upper row, "LS", "S", "RS" below; each spin 10 wide at
// its field's right.
CRect TrimPlace(int k) {
    // The remainder picks the column and k < 3 the row. For k = 4 the column is 1, so x = 111 and
    // y = 326, giving the field 111..140 by 326..342; CreateField then puts the spin at 140..150.
    constexpr int kX[] = {58, 111, 164};
    const int x = kX[k % 3], y = k < 3 ? 306 : 326;
    return CRect(x, y, x + 29, y + 16);
}

// Entry i here, row i of kButtonPictures and m_Buttons[i] belong together, so a button added or
// moved in one has to change in all three.
constexpr UINT kButtonIds[] = {CLSConsoleSettingsWindow::ServicesButton, CLSConsoleSettingsWindow::ConvertersButton,
                               CLSConsoleSettingsWindow::TalkbackButton, CLSConsoleSettingsWindow::AutomationButton};
constexpr UINT kButtonPictures[][2] = {{res::IDB_SETTINGS_SERVICES, res::IDB_SETTINGS_SERVICES_PRESSED},
                                       {res::IDB_SETTINGS_CONVERTERS, res::IDB_SETTINGS_CONVERTERS_PRESSED},
                                       {res::IDB_SETTINGS_TALKBACK, res::IDB_SETTINGS_TALKBACK_PRESSED},
                                       {res::IDB_SETTINGS_AUTOMATION, res::IDB_SETTINGS_AUTOMATION_PRESSED}};

// Reads the window's own WS_VISIBLE bit, not IsWindowVisible, so a control counts as shown even
// while the page around it is hidden. A control not yet created counts as hidden.
bool Visible(CWnd& wnd) { return wnd.GetSafeHwnd() != nullptr && (wnd.GetStyle() & WS_VISIBLE) != 0; }

}  // namespace

// ON_NOTIFY matches a single id, so each spin needs its own entry. Without one the spin's change
// would never reach OnSpin.
BEGIN_MESSAGE_MAP(CLSConsoleSettingsWindow, CStatic)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_NOTIFY(UDN_DELTAPOS, CLSConsoleSettingsWindow::FirstTrimSpin, &CLSConsoleSettingsWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, CLSConsoleSettingsWindow::FirstTrimSpin + 1, &CLSConsoleSettingsWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, CLSConsoleSettingsWindow::FirstTrimSpin + 2, &CLSConsoleSettingsWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, CLSConsoleSettingsWindow::FirstTrimSpin + 3, &CLSConsoleSettingsWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, CLSConsoleSettingsWindow::FirstTrimSpin + 4, &CLSConsoleSettingsWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, CLSConsoleSettingsWindow::FirstTrimSpin + 5, &CLSConsoleSettingsWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, CLSConsoleSettingsWindow::CalibrationSpin, &CLSConsoleSettingsWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, CLSConsoleSettingsWindow::DelaySpin, &CLSConsoleSettingsWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, CLSConsoleSettingsWindow::FirstFaderSpin, &CLSConsoleSettingsWindow::OnSpin)
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSConsoleSettingsWindow::OnBitmapButton)
END_MESSAGE_MAP()

CLSConsoleSettingsWindow::CLSConsoleSettingsWindow(Collaborators collaborators)
    : CConsoleSettingsWnd(std::move(collaborators)) { res::RegisterDeskScreenResources(); }

CLSConsoleSettingsWindow::~CLSConsoleSettingsWindow() {
    // The window goes while the control members are still alive, and the bitmaps are deleted only
    // after the controls showing them are gone.
    DestroyWindow();
    for (HBITMAP bitmap : {m_hTitle, m_hCover})
        if (bitmap != nullptr) DeleteObject(bitmap);
}

// Only the left and top of the given rectangle count: the size is fixed and the text and style are
// ignored. Leaving out WS_VISIBLE keeps the page hidden until Show. If the window can't be made,
// neither the children nor FinishCreation follow.
BOOL CLSConsoleSettingsWindow::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    PrepareCreation();
    const CRect place(rect.left, rect.top, rect.left + kWidth, rect.top + kHeight);
    if (!CStatic::Create("", WS_CHILD | WS_CLIPSIBLINGS | SS_NOTIFY, place, parent, id)) return FALSE;
    CreateChildren();
    FinishCreation();
    return TRUE;
}

void CLSConsoleSettingsWindow::CreateField(CKorvaneEdit& field, CKorvaneSpinButtonCtrl& spin, UINT fieldId,
                                           UINT spinId, const CRect& place, int lower, int upper, double step,
                                           int decimals, bool sign) {
    // The field starts disabled, so its value is changed through the spin rather than typed. In
    // this class only EnableTrim enables fields, and only those of the trims.
    field.Create(WS_CHILD | WS_VISIBLE | WS_DISABLED | ES_RIGHT, place, this, fieldId);
    field.SetBold(TRUE);
    spin.Create(WS_CHILD | WS_VISIBLE, CRect(place.right, place.top, place.right + 10, place.bottom), this, spinId);
    spin.SetRange(lower, upper);
    spin.SetScale(step, decimals);
    spin.m_bPlusSign = sign;
    spin.SetBuddyWnd(&field);
    // The first position is set last, once the range, scale, sign and buddy field it depends on
    // are known to the spin.
    spin.SetPosition(0);
}

void CLSConsoleSettingsWindow::CreateChildren() {
    // Field and spin ids run upward with k, which lets OnSpin get the speaker back by subtraction.
    for (int k = 0; k < kSpeakers; ++k)
        CreateField(m_TrimFields[static_cast<std::size_t>(k)], m_TrimSpins[static_cast<std::size_t>(k)],
                    FirstTrimField + static_cast<UINT>(k), FirstTrimSpin + static_cast<UINT>(k), TrimPlace(k), kTrimLower,
                    kTrimUpper, 0.1, 1, true);
    CreateField(m_CalibrationField, m_CalibrationSpin, CalibrationField, CalibrationSpin, CRect(580, 300, 609, 316),
                kCalibrationLower, kCalibrationUpper, 0.05, 2, true);
    CreateField(m_DelayField, m_DelaySpin, DelayField, DelaySpin, CRect(295, 249, 315, 265), kDelayLower, kDelayUpper,
                0.1, 1, false);
    CreateField(m_FirstFaderField, m_FirstFaderSpin, FirstFaderField, FirstFaderSpin, CRect(599, 86, 617, 102),
                kFirstFaderLower, kFirstFaderUpper, 1.0, 0, false);
    for (std::size_t i = 0; i < m_Buttons.size(); ++i) {
        // Buttons are 17 high with a gap of 2, hence the 19 per row: the fourth lies at y = 31 +
        // 57 = 88 and ends at 105.
        const int y = 31 + 19 * static_cast<int>(i);
        m_Buttons[i].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, CRect(390, y, 476, y + 17), this,
                            kButtonIds[i]);
        m_Buttons[i].LoadBitmaps(kButtonPictures[i][0], kButtonPictures[i][1]);
    }
    m_hTitle = LoadBitmap(res::IDB_SETTINGS_GROUPS_TITLE);
    // One bitmap serves both covers. This class owns it and the title's, and deletes each once in
    // the destructor.
    m_hCover = LoadBitmap(res::IDB_SETTINGS_COVER);
    // The title starts hidden and the covers visible, the same state ShowGroupsBox(false) sets.
    m_GroupsTitle.Create("", WS_CHILD | SS_BITMAP, CRect(406, 193, 461, 205), this);
    m_GroupsTitle.SetBitmap(m_hTitle);
    m_Covers[0].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(389, 206, 481, 227), this);
    m_Covers[1].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(389, 226, 481, 247), this);
    for (CStatic& cover : m_Covers) cover.SetBitmap(m_hCover);
    // The surface comes last and lies below every control on it.
    m_Surface.Create(this, this);
    // Only the stacking order changes: with SWP_NOMOVE and SWP_NOSIZE the four zeros are ignored.
    m_Surface.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CLSConsoleSettingsWindow::Show(int showCommand) {
    // The request is kept even when there is no window yet, so IsPageVisible reports what was last
    // asked for.
    m_bShown = showCommand != SW_HIDE;
    if (GetSafeHwnd() == nullptr) return;
    ShowWindow(showCommand);
    if (m_bShown) SetFocus();
}

void CLSConsoleSettingsWindow::Redraw() { RedrawSurface(); }

CStaticBitmapButton* CLSConsoleSettingsWindow::GetButton(UINT id) {
    for (std::size_t i = 0; i < m_Buttons.size(); ++i)
        if (kButtonIds[i] == id) return &m_Buttons[i];
    // An id that is not one of the four buttons gives null, so callers with other ids must check.
    return nullptr;
}

std::string CLSConsoleSettingsWindow::FieldText(CKorvaneEdit& field) {
    std::string text;
    field.GetWindowText(text);
    return text;
}

bool CLSConsoleSettingsWindow::IsGroupsTitleShown() { return Visible(m_GroupsTitle); }

bool CLSConsoleSettingsWindow::IsCoverShown(int cover) { return Visible(m_Covers[static_cast<std::size_t>(cover)]); }

void CLSConsoleSettingsWindow::ShowTrim(int speaker, int position) {
    if (m_TrimSpins[static_cast<std::size_t>(speaker)].GetSafeHwnd() != nullptr)
        m_TrimSpins[static_cast<std::size_t>(speaker)].SetPosition(position);
}

// Field and spin are created together, so the spin's handle answers for both.
void CLSConsoleSettingsWindow::EnableTrim(int speaker, bool enable) {
    const auto k = static_cast<std::size_t>(speaker);
    if (m_TrimSpins[k].GetSafeHwnd() == nullptr) return;
    m_TrimSpins[k].EnableWindow(enable ? TRUE : FALSE);
    m_TrimFields[k].EnableWindow(enable ? TRUE : FALSE);
}

void CLSConsoleSettingsWindow::ShowCalibrationValue(int position) {
    if (m_CalibrationSpin.GetSafeHwnd() != nullptr) m_CalibrationSpin.SetPosition(position);
}

void CLSConsoleSettingsWindow::ShowDelay(int position) { m_DelaySpin.SetPosition(position); }

void CLSConsoleSettingsWindow::ShowFirstFader(int position) { m_FirstFaderSpin.SetPosition(position); }

// Title and covers are opposites: with automation the title shows and both covers go, without it
// the covers hide the areas.
void CLSConsoleSettingsWindow::ShowGroupsBox(bool automation) {
    if (m_GroupsTitle.GetSafeHwnd() == nullptr) return;
    m_GroupsTitle.ShowWindow(automation ? SW_SHOW : SW_HIDE);
    for (CStatic& cover : m_Covers) cover.ShowWindow(automation ? SW_HIDE : SW_SHOW);
}

// With automation off, even ShowSuspendCover(false) leaves the cover up. ShowGroupsBox(true) hides
// this cover too, so one that is wanted has to be asked for after that call.
void CLSConsoleSettingsWindow::ShowSuspendCover(bool shown) {
    if (m_Covers[1].GetSafeHwnd() == nullptr) return;
    // Without the automation both 8T areas stay covered.
    m_Covers[1].ShowWindow(shown || !IsAutomation() ? SW_SHOW : SW_HIDE);
}

void CLSConsoleSettingsWindow::RedrawArea(const SettingsArea& area) { m_Surface.InvalidateArea(area); }

void CLSConsoleSettingsWindow::RedrawSurface() {
    if (m_Surface.GetSafeHwnd() != nullptr) m_Surface.Invalidate(FALSE);
}

BOOL CLSConsoleSettingsWindow::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(0, 0, 0));
    // TRUE tells Windows the background is done, so it does no erasing of its own.
    return TRUE;
}

void CLSConsoleSettingsWindow::OnPaint() {
    // Constructing the CPaintDC validates the update region; without it Windows would keep sending
    // WM_PAINT.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0, 0, 0));
}

void CLSConsoleSettingsWindow::OnSpin(NMHDR* header, LRESULT* result) {
    *result = 0;
    const auto id = static_cast<UINT>(header->idFrom);
    // The spin has moved itself within its range and rewritten its field already.
    if (id >= FirstTrimSpin && id < FirstTrimSpin + kSpeakers) {
        // Spin 1083 gives 1083 - 1079 = 4, the "S" trim.
        const int k = static_cast<int>(id - FirstTrimSpin);
        OnTrimChanged(k, GetTrimSpin(k).Position());
    } else if (id == CalibrationSpin) {
        // Calibration is handed on as the field's text, unlike the others, which pass the spin's
        // position.
        OnCalibrationText(FieldText(m_CalibrationField));
    } else if (id == DelaySpin) {
        OnDelayChanged(m_DelaySpin.Position());
    } else if (id == FirstFaderSpin) {
        OnFirstFaderChanged(m_FirstFaderSpin.Position());
    }
}

LRESULT CLSConsoleSettingsWindow::OnBitmapButton(WPARAM, LPARAM button) {
    // The sender puts its object's address in LPARAM, and it is only compared, never dereferenced.
    // An address that matches none of the four does nothing.
    const auto* pressed = reinterpret_cast<CStaticBitmapButton*>(button);
    if (pressed == GetButton(ServicesButton)) OnServices();
    else if (pressed == GetButton(ConvertersButton)) OnConverters();
    else if (pressed == GetButton(TalkbackButton)) OnExternalTalkback();
    else if (pressed == GetButton(AutomationButton)) OnAutomation();
    return 0;
}

}  // namespace korvane
