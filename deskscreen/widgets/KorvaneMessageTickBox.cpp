/*
 * Asks a question with an optional list of strips and reports through window messages as well as
 * through the dialog result. The caller sets the message ids and, for the list, calls SetDetails
 * before the box is shown, because OnInitDialog fills the list once from DetailRows. A press
 * arrives as a button notification, through OnBitmapButton or by the Enter key, and ends in OnYes
 * or OnNo. The answer is sent and handled before the box closes, while a tick is posted and does
 * not wait.
 */
#include "deskscreen/widgets/KorvaneMessageTickBox.h"

#include <cstring>

#include "common/names/PanelNames.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DialogIds.h"
#include "framework/dialogs/DataExchange.h"
#include "framework/windows/WinApp.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CKorvaneMessageTickBox, CKorvaneDialog)
    ON_BN_CLICKED(res::IDC_TICK_YES, &CKorvaneMessageTickBox::OnYes)
    ON_BN_CLICKED(res::IDC_TICK_NO, &CKorvaneMessageTickBox::OnNo)
    ON_BN_CLICKED(res::IDC_TICK_BOX, &CKorvaneMessageTickBox::OnTick)
END_MESSAGE_MAP()

CKorvaneMessageTickBox::CKorvaneMessageTickBox(std::string_view caption, std::string_view question, int type,
                                               std::string_view tickText, BOOL showDetails, CWnd* parent)
    : CKorvaneDialog(res::IDD_MESSAGE_TICK_BOX, parent),
      m_strTick(tickText),
      m_strQuestion(question),
      m_nType(type),
      m_bShowDetails(showDetails) {
    m_strCaption = std::string(caption);
    // This font is for the details list; the other constructor switches the details off and does
    // not create it.
    LOGFONT lf{};
    lf.lfHeight = 14;
    lf.lfWidth = 5;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = FF_MODERN;
    std::strncpy(lf.lfFaceName, "Tahoma", sizeof lf.lfFaceName - 1);
    m_fontList.CreateFontIndirect(&lf);
}

CKorvaneMessageTickBox::CKorvaneMessageTickBox(std::string_view caption, std::string_view question, int type,
                                               std::string_view tickText, CWnd* parent)
    : CKorvaneDialog(res::IDD_MESSAGE_TICK_BOX, parent),
      m_strTick(tickText),
      m_strQuestion(question),
      m_nType(type),
      m_bShowDetails(FALSE) {
    m_strCaption = std::string(caption);
}

// Both arrays must hold at least kStrips bytes, whatever channelRows is, since that many are
// copied. The caller's buffers are not needed afterwards.
void CKorvaneMessageTickBox::SetDetails(const BYTE* responded, int channelRows, const BYTE* hasData) {
    std::memcpy(m_responded.data(), responded, kStrips);
    std::memcpy(m_hasData.data(), hasData, kStrips);
    m_nRows = channelRows;
}

std::vector<std::string> CKorvaneMessageTickBox::DetailRows() const {
    std::vector<std::string> rows;
    auto add = [&](int strip) {
        const std::string name(StripNames[strip]);
        const auto i = static_cast<std::size_t>(strip);
        // Missing data outranks a missing response, and a strip with neither problem adds an empty
        // row, so the row positions stay fixed. Until SetDetails is called, hasData is all zero
        // and every listed strip reads as having no data.
        if (m_hasData[i] == 0) rows.push_back(name + " has no recall data");
        else if (m_responded[i] == 0) rows.push_back(name + " failed to respond");
        else rows.emplace_back();
    };
    // The row count limits the first 64 strips only; strips 64 to 68 are listed regardless. With 8
    // rows the result has 8 + 5 = 13 entries, and a negative count gives just the last 5.
    const int channels = std::clamp(m_nRows, 0, 64);
    for (int i = 0; i < channels; ++i) add(i);
    for (int strip = 64; strip < kStrips; ++strip) add(strip);
    return rows;
}

// Ties the three controls of the dialog template to their members. OnInitDialog uses them right
// after its base call, so this has to run within that call.
void CKorvaneMessageTickBox::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, res::IDC_TICK_BOX, m_tick);
    DDX_Control(dx, res::IDC_TICK_LIST, m_list);
    DDX_Control(dx, res::IDC_TICK_QUESTION, m_question);
}

BOOL CKorvaneMessageTickBox::OnInitDialog() {
    CKorvaneDialog::OnInitDialog();
    // Types other than 4 and 0 get no answer button here.
    if (m_nType == 4) {
        m_btnYes.Create("", WS_CHILD | SS_BITMAP, CRect(30, 88, 85, 107), this, res::IDC_TICK_YES);
        m_btnYes.LoadBitmaps(res::IDB_TICK_YES, res::IDB_TICK_YES_PRESSED, 0, 0, 0, res::IDB_TICK_YES_FOCUS);
        m_btnYes.SetFocusLook(TRUE);
        // The button is created without WS_VISIBLE and shown once its pictures are loaded, so it
        // does not appear blank.
        m_btnYes.ShowWindow(SW_SHOW);
        m_btnNo.Create("", WS_CHILD | SS_BITMAP, CRect(90, 88, 145, 107), this, res::IDC_TICK_NO);
        m_btnNo.LoadBitmaps(res::IDB_TICK_NO, res::IDB_TICK_NO_PRESSED, 0, 0, 0, res::IDB_TICK_NO_FOCUS);
        m_btnNo.ShowWindow(SW_SHOW);
    } else if (m_nType == 0) {
        // The single button shares the id of Yes, so its click reaches OnYes through the same
        // message map entry.
        m_btnSingle.Create("", WS_CHILD | SS_BITMAP, CRect(30, 178, 85, 197), this, res::IDC_TICK_YES);
        m_btnSingle.LoadBitmaps(res::IDB_OK, res::IDB_OK_PRESSED, 0, 0, 0, res::IDB_OK_FOCUS);
        m_btnSingle.SetFocusLook(TRUE);
        m_btnSingle.ShowWindow(SW_SHOW);
    }
    if (m_bShowDetails) {
        m_list.ShowWindow(SW_SHOW);
        SetWindowPos(nullptr, 0, 0, 250, 250, SWP_NOMOVE | SWP_NOZORDER);
        // The title band and the close button are laid out for the old size until this runs, so it
        // must follow SetWindowPos.
        FollowClientSize();
        if (m_fontList.GetSafeHandle() != nullptr) m_list.SetFont(&m_fontList);
        m_question.SetWindowText(m_strQuestion);
        m_tick.SetWindowText(m_strTick);
        for (const std::string& row : DetailRows()) m_list.AddString(row.c_str());
    } else {
        m_list.ShowWindow(SW_HIDE);
        SetWindowPos(nullptr, 0, 0, 250, 150, SWP_NOMOVE | SWP_NOZORDER);
        FollowClientSize();
        // Places the tick box from 117 to 137 down, inside the shorter box of 150.
        m_tick.MoveWindow(32, 117, 225, 20);
        m_tick.ShowWindow(SW_SHOW);
    }
    SetCaption(m_strCaption);
    // FALSE tells the dialog manager not to set the focus to the first control itself.
    return FALSE;
}

CWnd* CKorvaneMessageTickBox::NotifyTarget() {
    // The application's main window; a box shown before there is one tells its parent.
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && main != this) return main;
    // The result can still be null, which is why the callers test it before sending.
    return m_pParentWnd != nullptr ? m_pParentWnd : GetParent();
}

void CKorvaneMessageTickBox::OnYes() {
    // With a single OK there is no answer to report, so the box closes without sending a message.
    if (m_nType == 0) {
        CDialog::OnOK();
        return;
    }
    // SendMessage returns after the target has handled the answer, so the box is still open during
    // that time. If no answer message was set the id is 0, WM_NULL, which windows ignore.
    if (CWnd* target = NotifyTarget()) target->SendMessage(m_nAnswerMessage, 0, 1);
    CDialog::OnOK();
}

void CKorvaneMessageTickBox::OnNo() {
    if (CWnd* target = NotifyTarget()) target->SendMessage(m_nAnswerMessage, 0, 0);
    // No ends the dialog as a cancel, so DoModal returns IDCANCEL, where Yes gives IDOK.
    CDialog::OnCancel();
}

void CKorvaneMessageTickBox::OnTick() {
    if (CWnd* target = NotifyTarget()) target->PostMessage(m_nTickMessage, 0, m_tick.GetCheck() == BST_CHECKED ? 1 : 0);
}

BOOL CKorvaneMessageTickBox::OnBitmapButton(WPARAM state, CStaticBitmapButton* button) {
    if (button == &m_btnYes || button == &m_btnSingle) OnYes();
    else if (button == &m_btnNo) OnNo();
    // The base class also gets the notification, which is how the title band's close button is
    // served.
    return CKorvaneDialog::OnBitmapButton(state, button);
}

BOOL CKorvaneMessageTickBox::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_RETURN)) {
        // The cast and IsChild limit this to bitmap buttons of this box, so Enter on the tick box
        // or the list goes on to the base class.
        if (auto* focused = dynamic_cast<CStaticBitmapButton*>(CWnd::GetFocus()); focused != nullptr &&
                                                                                  IsChild(focused)) {
            OnBitmapButton(TRUE, focused);
            return TRUE;
        }
    }
    return CKorvaneDialog::PreTranslateMessage(msg);
}

}  // namespace korvane
