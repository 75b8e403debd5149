/*
 * Builds a modal message box at run time from a type code. RowFor turns the code into a row of
 * buttons, OnInitDialog creates and centres them, places the message over a background picture and
 * centres the box on a 640 by 480 area. Type 1 instead shows the OK and Cancel buttons inherited
 * from the base dialog. Each button's control id is also the result, since OnBitmapButton passes
 * it to EndDialog. m_nDefault records which button carries the focus look, and Tab moves it along
 * the row.
 */
#include "deskscreen/widgets/KorvaneMessageBox.h"

#include "common/registry/RegLM.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DialogIds.h"
#include "framework/drawing/GdiObject.h"

namespace korvane {

namespace {

// One button of a row: its place in m_buttons, its control id, which is also what DoModal returns,
// and its pictures.
struct ButtonSpec {
    int slot;  // index into the box's buttons
    int id;
    UINT off, pressed, focus;
};

constexpr ButtonSpec kOk{0, IDOK, res::IDB_OK, res::IDB_OK_PRESSED, res::IDB_OK_FOCUS};
constexpr ButtonSpec kCancel{1, IDCANCEL, res::IDB_CANCEL, res::IDB_CANCEL_PRESSED, res::IDB_CANCEL_FOCUS};
constexpr ButtonSpec kYes{2, IDYES, res::IDB_YES, res::IDB_YES_PRESSED, res::IDB_YES_FOCUS};
constexpr ButtonSpec kNo{3, IDNO, res::IDB_NO, res::IDB_NO_PRESSED, res::IDB_NO_FOCUS};
constexpr ButtonSpec kAbort{4, IDABORT, res::IDB_ABORT, res::IDB_ABORT_PRESSED, res::IDB_ABORT_FOCUS};
constexpr ButtonSpec kRetry{5, IDRETRY, res::IDB_RETRY, res::IDB_RETRY_PRESSED, res::IDB_RETRY_FOCUS};
constexpr ButtonSpec kIgnore{6, IDIGNORE, res::IDB_IGNORE, res::IDB_IGNORE_PRESSED, res::IDB_IGNORE_FOCUS};
constexpr ButtonSpec kYesToAll{7, CKorvaneMessageBox::kYesToAllId, res::IDB_YESTOALL, res::IDB_YESTOALL_PRESSED,
                               res::IDB_YESTOALL_FOCUS};

// Entries of buttons past count are null, so a loop must stop at count. A count of 0 means the
// type has no row here, as with type 1, whose buttons come from the base dialog.
struct Row {
    std::array<const ButtonSpec*, 4> buttons;
    int count;
    int defaultId;
};

// By box type: the buttons left to right and the default.
Row RowFor(int type) {
    switch (type) {
        case 0: return {{&kOk}, 1, IDOK};
        case 2: return {{&kAbort, &kRetry, &kIgnore}, 3, IDABORT};
        case 3: return {{&kYes, &kNo, &kCancel}, 3, IDYES};
        case 4: return {{&kYes, &kNo}, 2, IDYES};
        case 5: return {{&kRetry, &kCancel}, 2, IDRETRY};
        case 7: return {{&kYes, &kYesToAll, &kNo, &kCancel}, 4, IDYES};
        default: return {{}, 0, 0};
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CKorvaneMessageBox, CKorvaneDialog)
    ON_WM_CREATE()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CKorvaneMessageBox::CKorvaneMessageBox(std::string_view text, std::string_view caption, int type, CWnd* parent)
    : CKorvaneDialog(res::IDD_MESSAGE_BOX, parent), m_strMessage(text), m_nType(type) {
    m_strCaption = std::string(caption);
    m_bmpPicture.LoadBitmap(res::IDB_MESSAGE_AREA);
}

CKorvaneMessageBox::~CKorvaneMessageBox() {
    for (auto& b : m_buttons) b.DestroyWindow();
    // The picture control goes before the bitmap it displays.
    m_picture.DestroyWindow();
    m_bmpPicture.DeleteObject();
}

int CKorvaneMessageBox::OnCreate(LPCREATESTRUCT cs) {
    if (CKorvaneDialog::OnCreate(cs) == -1) return -1;
    // The size is set here, ahead of OnInitDialog, which lays out the text and the buttons from
    // m_rcClient.
    SetWindowPos(nullptr, 0, 0, 310, 86, SWP_NOMOVE | SWP_NOZORDER);
    return 0;
}

// Finds a button by control id, or returns null. Buttons of m_buttons that this type did not
// create have no window and are passed over, so an id can be found only after its button is made.
CStaticBitmapButton* CKorvaneMessageBox::ButtonById(int id) {
    if (id == IDOK && m_nType == 1) return &m_btnOK;
    if (id == IDCANCEL && m_nType == 1) return &m_btnCancel;
    for (auto& b : m_buttons)
        if (b.m_hWnd != nullptr && b.GetDlgCtrlID() == id) return &b;
    return nullptr;
}

BOOL CKorvaneMessageBox::OnInitDialog() {
    ModifyStyle(0, WS_CLIPCHILDREN);
    CKorvaneDialog::OnInitDialog();
    m_rcText = m_rcClient;
    // Leaves room for the title band above and the button row below. In a client area of 310 by 86
    // the text gets 5 to 305 across and 20 to 51 down, clear of the buttons that start at 62.
    m_rcText.DeflateRect(5, 20, 5, 35);
    const int w = m_rcClient.Width();

    if (m_nType == 1) {
        ShowOkButton(TRUE);
        ShowCancelButton(TRUE);
        m_pFirst = &m_btnOK;
        SetDefaultButton(IDOK);
    } else {
        const Row row = RowFor(m_nType);
        if (row.count > 0) {
            // Buttons are 55 wide and start 60 apart, leaving gaps of 5. Three of them take 55 +
            // 120 = 175, so in a width of 310 they start at 67, 127 and 187.
            int x = (w - (55 + 60 * (row.count - 1))) / 2;
            for (int i = 0; i < row.count; ++i, x += 60) {
                const ButtonSpec& spec = *row.buttons[static_cast<std::size_t>(i)];
                CStaticBitmapButton& button = m_buttons[static_cast<std::size_t>(spec.slot)];
                button.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(x, 62, x + 55, 81), this,
                              static_cast<UINT>(spec.id));
                button.LoadBitmaps(spec.off, spec.pressed, 0, 0, 0, spec.focus);
                // The leftmost button is where Tab returns to after the end of the row.
                if (i == 0) m_pFirst = &button;
            }
            // This waits until the whole row exists, as ButtonById cannot find a button without a
            // window.
            SetDefaultButton(row.defaultId);
        }
    }

    // The picture lies under the buttons made before it and under the message made after it.
    m_picture.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP,
                     CRect(1, m_nCaptionHeight + 1, m_rcClient.right - 1, m_rcClient.bottom - 1), this, kPictureId);
    m_picture.SetBitmap(static_cast<HBITMAP>(m_bmpPicture.m_hObject));
    m_picture.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // The message, word-wrapped and centred when it is narrower than its place.
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    // Measuring must use the font the message control gets below, or the lines would break at
    // other places.
    CFont* old = measure.SelectObject(&m_fontText);
    CRect calc = m_rcText;
    // DT_CALCRECT draws nothing and changes calc to the size the wrapped text needs.
    measure.DrawText(m_strMessage, &calc, DT_CALCRECT | DT_WORDBREAK | DT_VCENTER);
    if (old != nullptr) measure.SelectObject(old);
    measure.DeleteDC();
    // Centring is horizontal only. A message 120 wide in a place from 5 to 305 moves to 95 through
    // 215; one that fills the width or the height keeps the measured rectangle.
    if (calc.Height() < m_rcText.Height() && calc.Width() < m_rcText.Width()) {
        const int width = calc.Width();
        calc.left = m_rcText.left + (m_rcText.Width() - width) / 2;
        calc.right = calc.left + width;
    }
    m_text.Create(m_strMessage.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, calc, this, kTextId);
    m_text.SetFont(&m_fontText);
    SetCaption(m_strCaption);

    int offset = 0;
    CRegLM().ReadInt("Software\\Zet Velk\\Korvane\\Display", "DualScreenOffset", offset, 0);
    CRect box;
    GetWindowRect(&box);
    // A box of 310 by 86 lands at 165, 197, and the registry offset then shifts it sideways only.
    MoveWindow((640 - box.Width()) / 2 + offset, (480 - box.Height()) / 2, box.Width(), box.Height());
    SetForegroundWindow();
    return TRUE;
}

// Moves the focus look from the old default button to the new one. On the first call m_nDefault is
// 0, which matches no button, so there is nothing to clear.
void CKorvaneMessageBox::SetDefaultButton(int id) {
    if (id == m_nDefault) return;
    if (CStaticBitmapButton* previous = ButtonById(m_nDefault)) previous->SetFocusLook(FALSE);
    m_nDefault = id;
    if (CStaticBitmapButton* next = ButtonById(id)) next->SetFocusLook(TRUE);
}

BOOL CKorvaneMessageBox::OnBitmapButton(WPARAM state, CStaticBitmapButton* button) {
    if (button == nullptr) return CKorvaneDialog::OnBitmapButton(state, button);
    // This covers the close button too, so closing by the title band returns that button's id and
    // not IDCANCEL.
    EndDialog(button->GetDlgCtrlID());
    return TRUE;
}

BOOL CKorvaneMessageBox::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_RETURN)) {
        // Enter counts as a press only if the focus is on a bitmap button inside this box;
        // otherwise the message goes on to the base class.
        if (auto* focused = dynamic_cast<CStaticBitmapButton*>(CWnd::GetFocus()); focused != nullptr &&
                                                                                  IsChild(focused)) {
            OnBitmapButton(TRUE, focused);
            return TRUE;
        }
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_TAB) && m_nType != 0) {
        CStaticBitmapButton* current = ButtonById(m_nDefault);
        if (current == nullptr) return TRUE;
        CWnd* next = current->GetWindow(GW_HWNDNEXT);
        auto* nextButton = dynamic_cast<CStaticBitmapButton*>(next);
        // A next sibling that is no bitmap button, is the close button or is hidden means the row
        // has ended, so the look wraps to the first button.
        if (nextButton == nullptr || nextButton == &m_btnClose || !(nextButton->GetStyle() & WS_VISIBLE))
            nextButton = dynamic_cast<CStaticBitmapButton*>(m_pFirst);
        if (nextButton != nullptr) SetDefaultButton(nextButton->GetDlgCtrlID());
        return TRUE;
    }
    return CKorvaneDialog::PreTranslateMessage(msg);
}

HBRUSH CKorvaneMessageBox::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CKorvaneDialog::OnCtlColor(dc, wnd, ctlColor);
    if (ctlColor != CTLCOLOR_STATIC) return brush;
    dc->SetBkMode(TRANSPARENT);
    // The hollow brush paints nothing, so the picture shows behind the message text. It is a stock
    // object and needs no deleting.
    return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
}

}  // namespace korvane
