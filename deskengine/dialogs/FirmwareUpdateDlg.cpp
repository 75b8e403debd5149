/*
 * Runs the firmware window: it lets an engineer scan and update the panels or act on one chosen
 * panel, and shows the progress in a log. A click on the GUI thread passes through StartExchange,
 * which claims a busy flag, disables the commands and runs the job on a single worker thread. The
 * job talks to the boards through m_pUpdate and reports back through the window methods, which
 * hand each control change to the GUI thread with OnGui. A shared alive flag drops changes that
 * arrive after the window is gone. Selection, image path and ID entries change only while no
 * exchange runs, so the worker can read them without a lock.
 */
#include "deskengine/dialogs/FirmwareUpdateDlg.h"

#include <fmt/printf.h>

#include <bit>

#include "common/names/PanelNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "deskengine/dialogs/FirmwareUpdateResources.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/firmware/EngineFirmwareLinks.h"
#include "deskengine/firmware/FirmwareDevice.h"
#include "deskengine/firmware/FirmwareScan.h"
#include "deskengine/firmware/FirmwareUpdate.h"
#include "deskengine/firmware/FirmwareUpdateBoards.h"
#include "deskengine/shell/DeskEngineResources.h"
#include "deskengine/shell/EngineFirmwareHost.h"
#include "deskengine/base/EngineLog.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/Menu.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using D = CFirmwareUpdateDlg;

// The user can only pick from such a list, not type into it, so its current index is always a row
// or -1.
constexpr DWORD kDrop = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// A button with this style draws nothing by itself. It needs an entry in the buttons table of
// OnInitDialog, which attaches the control that paints it.
constexpr DWORD kOwnerDrawn = BS_OWNERDRAW | BS_MULTILINE;

// The template's rows in dialog units; with the template's font the window of 640 x 480 pixels
// holds about 312 x 240 of them.
constexpr DialogItem kItems[] = {
    CTEXT("Please Do NOT Touch The Console During the Firmware Upgrade Process", IDC_STATIC, 4, 4, 303, 10),
    LTEXT(" Click 'Auto Update Firmware' to Automatically Update All Panels ", IDC_STATIC, 4, 16, 206, 9),
    LTEXT("Status: ", FirmwareScanWindow::IDC_STATUS, 4, 28, 303, 9),
    CONTROL("", D::IDC_LOG, WC_LISTVIEW, LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, 4, 40, 206, 130),
    LISTBOX(D::IDC_UNUSED_LIST, 4, 40, 206, 130, WS_VSCROLL),
    PUSHBUTTON("Auto Update\n  Firmware", D::IDC_AUTO_UPDATE, 216, 40, 91, 30, kOwnerDrawn),
    LTEXT("Update Progress...", IDC_STATIC, 216, 76, 91, 9),
    LTEXT("Current Panel", FirmwareScanWindow::IDC_CURRENT_LABEL, 216, 88, 51, 9),
    CONTROL("Progress1", FirmwareScanWindow::IDC_CURRENT_BAR, PROGRESS_CLASS, WS_BORDER, 216, 98, 91, 10),
    LTEXT("Time: 59:59   [100.0 %]", D::IDC_TIME, 216, 110, 91, 9),
    LTEXT("Overall", FirmwareScanWindow::IDC_OVERALL_LABEL, 216, 122, 51, 9),
    RTEXT("100.0%", D::IDC_PERCENT, 273, 122, 34, 9),
    CONTROL("", FirmwareScanWindow::IDC_OVERALL_BAR, PROGRESS_CLASS, WS_BORDER, 216, 132, 91, 10),
    LTEXT("00h : 00m : 00s", FirmwareScanWindow::IDC_TIME_LEFT, 216, 144, 91, 9),
    AUTOCHECKBOX("Force Update To All Panels", D::IDC_FORCE_CHECK, 216, 156, 91, 10),
    PUSHBUTTON("Exit BootMode", D::IDC_EXIT_BOOT, 216, 156, 91, 14),
    GROUPBOX(" Advanced ", IDC_STATIC, 4, 173, 303, 56),
    LTEXT("Select A Panel and Click Program", IDC_STATIC, 8, 185, 111, 9),
    PUSHBUTTON("Click To Show Advanced Options >>>", D::IDC_SHOW_ADVANCED, 124, 182, 129, 14, kOwnerDrawn),
    LTEXT("", D::IDC_ADVANCED_NOTE, 258, 185, 47, 9),
    LTEXT("Select Panel", IDC_STATIC, 8, 200, 38, 9),
    COMBOBOX(D::IDC_PANEL_LIST, 47, 198, 72, 160, kDrop),
    LTEXT("ID", IDC_STATIC, 123, 200, 8, 9),
    COMBOBOX(D::IDC_ID_LIST, 132, 198, 44, 160, kDrop),
    PUSHBUTTON("Reset", D::IDC_RESET, 180, 197, 28, 14, kOwnerDrawn),
    PUSHBUTTON("Check Panel", D::IDC_CHECK_PANEL, 211, 197, 46, 14, kOwnerDrawn),
    PUSHBUTTON("Get Versions", D::IDC_GET_VERSIONS, 260, 197, 47, 14, kOwnerDrawn),
    LTEXT("Selected File: ", D::IDC_SELECTED_FILE, 8, 216, 193, 9),
    PUSHBUTTON("&Program", D::IDC_PROGRAM, 206, 213, 47, 14, kOwnerDrawn),
    PUSHBUTTON("E&xit", D::IDC_EXIT, 258, 213, 48, 14, kOwnerDrawn),
};

constexpr DialogTemplate kDialog{CFirmwareUpdateDlg::IDD,
                                 DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                 0,
                                 0,
                                 0,
                                 363,
                                 232,
                                 "Korvane Firmware Update",
                                 "Arial",
                                 10,
                                 kItems};

// MF_END marks the last entry of each level. The popup is therefore the only top-level entry, and
// OnContextMenu reaches the two commands as submenu 0.
constexpr MENUTEMPLATEITEM kMenuItems[] = {
    {MF_POPUP | MF_END, 0, "Update"},
    {MF_STRING, CFirmwareUpdateDlg::ID_AUTO_UPDATE, "Auto Update Firmware"},
    {MF_STRING | MF_END, CFirmwareUpdateDlg::ID_FORCE_UPDATE_ALL, "Force Update All"},
};

// Both constructors call this, so the dialog, menu and pictures are known before the window is
// created. The function-local static makes the registration run once per process however many
// dialogs are built.
void RegisterResources() {
    static const bool once = [] {
        CResources::AddDialog(kDialog);
        CResources::AddMenu(CFirmwareUpdateDlg::kMenu, kMenuItems);
        RegisterFirmwareUpdatePictures();
        return true;
    }();
    (void)once;
}

constexpr const char* kCaption = "Korvane Firmware Update";
constexpr COLORREF kButtonText = RGB(49, 56, 57);
constexpr COLORREF kAutoUpdateFace = RGB(71, 189, 68);
constexpr COLORREF kExitFace = RGB(173, 173, 173);
constexpr COLORREF kOtherFace = RGB(189, 173, 68);
constexpr COLORREF kBoxBack = RGB(66, 120, 162);
constexpr COLORREF kBoxText = RGB(255, 255, 255);
// These image numbers are below 100, so LogImageOf passes them through unchanged. Update results
// are logged as 100 plus the result and are translated there instead.
constexpr int kImageInfo = 1;
constexpr int kImageCross = 2;
constexpr int kImageWarning = 3;
constexpr int kCheckAttempts = 10;

// Without an engine the exchanges find no links and end as for a closed link.
class NoLinks final : public FirmwareLinks {
public:
    CGenericCommunicationsDevice* ToConsole() override { return nullptr; }
    CGenericCommunicationsDevice* FromConsole() override { return nullptr; }
    void SetBootloadingMode(bool) override {}
};

// The two board numbers handled as channel boards. For these a mask of 0xFF means all eight
// channels of a card, and NarrowChannelSelection cuts it down to those that answered.
bool IsChannelDevice(int device) { return device == 2 || device == 34; }

}  // namespace

// The Auto Update button and the hidden menu's first command share one handler, so both follow the
// same busy check.
BEGIN_MESSAGE_MAP(CFirmwareUpdateDlg, CDialog)
    ON_BN_CLICKED(CFirmwareUpdateDlg::IDC_AUTO_UPDATE, &CFirmwareUpdateDlg::OnAutoUpdate)
    ON_COMMAND(CFirmwareUpdateDlg::ID_AUTO_UPDATE, &CFirmwareUpdateDlg::OnAutoUpdate)
    ON_COMMAND(CFirmwareUpdateDlg::ID_FORCE_UPDATE_ALL, &CFirmwareUpdateDlg::OnForceUpdateAll)
    ON_BN_CLICKED(CFirmwareUpdateDlg::IDC_GET_VERSIONS, &CFirmwareUpdateDlg::OnGetVersions)
    ON_BN_CLICKED(CFirmwareUpdateDlg::IDC_SHOW_ADVANCED, &CFirmwareUpdateDlg::OnShowAdvanced)
    ON_CBN_SELCHANGE(CFirmwareUpdateDlg::IDC_PANEL_LIST, &CFirmwareUpdateDlg::OnPanelChange)
    ON_CBN_SELCHANGE(CFirmwareUpdateDlg::IDC_ID_LIST, &CFirmwareUpdateDlg::OnIdChange)
    ON_BN_CLICKED(CFirmwareUpdateDlg::IDC_PROGRAM, &CFirmwareUpdateDlg::OnProgram)
    ON_BN_CLICKED(CFirmwareUpdateDlg::IDC_CHECK_PANEL, &CFirmwareUpdateDlg::OnCheckPanel)
    ON_BN_CLICKED(CFirmwareUpdateDlg::IDC_RESET, &CFirmwareUpdateDlg::OnReset)
    ON_BN_CLICKED(CFirmwareUpdateDlg::IDC_EXIT, &CFirmwareUpdateDlg::OnExit)
    ON_BN_CLICKED(CFirmwareUpdateDlg::IDC_FORCE_CHECK, &CFirmwareUpdateDlg::OnForceCheckbox)
    ON_BN_CLICKED(CFirmwareUpdateDlg::IDC_EXIT_BOOT, &CFirmwareUpdateDlg::OnExitBootMode)
    ON_WM_CONTEXTMENU()
    ON_WM_SYSCOMMAND()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CFirmwareUpdateDlg::CFirmwareUpdateDlg(CEngineRoot* root, CWnd* parent) : CDialog(IDD, parent) {
    RegisterResources();
    // The links are built from the engine while the local host pointer is still valid, as it is
    // moved into m_pOwnedHost further down. The bootloading callback keeps a plain engine pointer,
    // so the engine has to outlive this dialog.
    auto host = std::make_unique<CEngineFirmwareHost>(root);
    if (CMainAss* engine = host->Engine())
        m_pOwnedLinks = std::make_unique<CEngineFirmwareLinks>(engine->Links(),
                                                               [engine](bool on) { engine->SetBootloadingMode(on); });
    else
        m_pOwnedLinks = std::make_unique<NoLinks>();
    m_pOwnedHost = std::move(host);
    m_pHost = m_pOwnedHost.get();
    m_pLinks = m_pOwnedLinks.get();
    // Created last because it takes the links by reference, so m_pLinks must already point at a
    // real object. It also receives this dialog as the window it reports to.
    m_pUpdate = std::make_unique<CFirmwareUpdate>(*m_pLinks, *this);
}

// Host and links passed in here are borrowed: the dialog does not delete them and the caller must
// keep them alive. A null host is allowed, and the handlers test for it before use. Null links are
// replaced by NoLinks because the updater needs a reference.
CFirmwareUpdateDlg::CFirmwareUpdateDlg(FirmwareEngineHost* host, FirmwareLinks* links, CWnd* parent)
    : CDialog(IDD, parent), m_pHost(host), m_pLinks(links) {
    RegisterResources();
    if (m_pLinks == nullptr) {
        m_pOwnedLinks = std::make_unique<NoLinks>();
        m_pLinks = m_pOwnedLinks.get();
    }
    m_pUpdate = std::make_unique<CFirmwareUpdate>(*m_pLinks, *this);
}

CFirmwareUpdateDlg::~CFirmwareUpdateDlg() {
    // Cleared before the join, so window changes the worker has already posted are dropped when
    // the GUI thread reaches them. The join itself is required, since destroying a std::thread
    // that is still joinable ends the process.
    m_pAlive->store(false);
    // Exit stays disabled while an exchange runs, so the worker has ended before the window can go.
    if (m_Worker.joinable()) m_Worker.join();
}

// Turns a log code into an index of the log's image strip. Codes below 100 are already indexes;
// the others are 100 plus an update result. For example, result 1 (successful) arrives as 101 and
// gives image 0, result 8 (file not found) arrives as 108 and gives the cross, 2, and result 4
// arrives as 104 and gives the warning, 3. An unlisted code gets the info image, 1.
int CFirmwareUpdateDlg::LogImageOf(int code) {
    if (code < 100) return code;
    switch (code) {
        case 101: case 109: return 0;
        case 100: case 102: case 103: case 105: case 108: return 2;
        case 104: case 106: case 107: return 3;
        default: return 1;
    }
}

// --- the window --------------------------------------------------------------------------------

BOOL CFirmwareUpdateDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    MoveWindow(0, 0, 640, 480);
    m_Background.CreateSolidBrush(kBackground);
    m_bUpdated = false;
    m_bForce = false;
    m_bCtrl = false;
    AddAboutItemAndIcon(*this);
    CenterWindow();
    m_pUpdate->ClearIdentificationResults();

    // The member controls are attached to the template's windows first; the calls on them further
    // down need a window behind them.
    m_Log.SubclassDlgItem(IDC_LOG, this);
    m_PanelList.SubclassDlgItem(IDC_PANEL_LIST, this);
    m_IdList.SubclassDlgItem(IDC_ID_LIST, this);
    m_CurrentBar.SubclassDlgItem(IDC_CURRENT_BAR, this);
    m_OverallBar.SubclassDlgItem(IDC_OVERALL_BAR, this);
    struct ButtonRow {
        CColourButton* button;
        int id;
        COLORREF face;
    } buttons[] = {{&m_AutoUpdate, IDC_AUTO_UPDATE, kAutoUpdateFace}, {&m_Exit, IDC_EXIT, kExitFace},
                   {&m_ShowAdvanced, IDC_SHOW_ADVANCED, kOtherFace},  {&m_Reset, IDC_RESET, kOtherFace},
                   {&m_CheckPanel, IDC_CHECK_PANEL, kOtherFace},      {&m_GetVersions, IDC_GET_VERSIONS, kOtherFace},
                   {&m_Program, IDC_PROGRAM, kOtherFace}};
    // Covers each button of the template that has the kOwnerDrawn style. A new owner-drawn button
    // has to be added to the table as well.
    for (const ButtonRow& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        b.button->SetColours(kButtonText, b.face);
    }

    m_Log.SetExtendedStyle(m_Log.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_Log.InsertColumn(0, "Update Log", LVCFMT_LEFT);
    m_Log.SetBkColor(kBackground);
    m_Log.SetTextBkColor(kBackground);
    m_Log.SetTextColor(kLogText);
    // The strip is cut into images 16 pixels wide, and magenta is the mask colour that is drawn as
    // transparent.
    m_Images.Create(kLogImages, 16, 0, RGB(255, 0, 255));
    m_Log.SetImageList(&m_Images, LVSIL_SMALL);
    m_LogFont.CreateFont(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FF_SWISS, "Arial");
    m_Log.SetFont(&m_LogFont);
    // This list box has the same rectangle as the log in the template, so it is hidden to keep it
    // from covering the log.
    if (CWnd* list = GetDlgItem(IDC_UNUSED_LIST)) {
        list->SetFont(&m_LogFont);
        list->ShowWindow(SW_HIDE);
    }

    // The window opens in its simple form. OnShowAdvanced brings back the panel controls and the
    // time text, while the overall progress items stay hidden until something calls ShowItem for
    // them.
    for (int id : std::initializer_list<int>{IDC_TIME, IDC_OVERALL_LABEL, IDC_PERCENT, IDC_OVERALL_BAR, IDC_TIME_LEFT,
                                             IDC_FORCE_CHECK, IDC_EXIT_BOOT, IDC_RESET, IDC_PANEL_LIST, IDC_ID_LIST,
                                             IDC_SELECTED_FILE, IDC_PROGRAM, IDC_CHECK_PANEL, IDC_GET_VERSIONS})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_SHOW_ADVANCED)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_ADVANCED_NOTE)->ShowWindow(SW_SHOW);
    SetDlgItemText(IDC_STATUS, " ");
    SetDlgItemText(IDC_SELECTED_FILE, " ");
    SetDlgItemText(IDC_STATUS, "Status: Idle. Waiting for User Action...");
    // Fixes the panel bar to percent, the unit SetPanelProgress receives. The overall bar has no
    // fixed range here and gets one through SetOverallRange.
    m_CurrentBar.SetRange32(0, 100);

    // The list position must equal the row number in Rows(), because OnSelectPanel and OnReset use
    // the current index directly as the row. Inserting at an explicit index keeps that order.
    for (int i = 0; i < CFirmwarePanelSelect::kRows; ++i)
        m_PanelList.InsertString(i, CFirmwarePanelSelect::Rows()[static_cast<std::size_t>(i)].text);
    m_PanelList.SetCurSel(0);
    m_IdList.EnableWindow(FALSE);
    m_IdList.SetCurSel(0);
    // Setting a combo box selection from code sends no change notification, so the first row's ID
    // list, selection and firmware file have to be worked out by a direct call.
    OnSelectPanel(true);

    // Desk mode off while the window is open.
    if (m_pHost != nullptr) {
        m_pHost->SetDeskModeEnabled(false);
        // A single zero byte goes with the desk mode command, once to panel ID 10 of type 8 and
        // once to panel ID 9 of type 7.
        const std::uint8_t off[] = {0};
        m_pHost->SendGenericCommand(10, 8, PanelCommand::DeskMode, off);
        m_pHost->SendGenericCommand(9, 7, PanelCommand::DeskMode, off);
    }
    return TRUE;
}

void CFirmwareUpdateDlg::OnDestroy() {
    // From here on posted changes are dropped, because the controls they would touch are being
    // destroyed.
    m_pAlive->store(false);
    // Undoes the host's half of what OnInitDialog switched off, so desk mode is enabled again
    // however the window was closed.
    if (m_pHost != nullptr) m_pHost->SetDeskModeEnabled(true);
    CDialog::OnDestroy();
}

HBRUSH CFirmwareUpdateDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (dc != nullptr) {
        dc->SetBkColor(kBackground);
        dc->SetTextColor(ctlColor == CTLCOLOR_LISTBOX ? kLogText : kStaticText);
        (void)wnd;
    }
    // Windows paints with this brush but does not take ownership of it. It therefore lives in a
    // member, as a local brush would be deleted before it is used.
    return static_cast<HBRUSH>(m_Background.GetSafeHandle());
}

BOOL CFirmwareUpdateDlg::PreTranslateMessage(MSG* msg) {
    // Messages pass here before they reach the control with the focus, so Ctrl is noticed wherever
    // the focus is. Releasing any key clears the flag, not just Ctrl.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_CONTROL) m_bCtrl = true;
    if (msg->message == WM_KEYUP) m_bCtrl = false;
    return CDialog::PreTranslateMessage(msg);
}

void CFirmwareUpdateDlg::OnContextMenu(CWnd* wnd, CPoint point) {
    // With Ctrl held over Auto Update the hidden menu; anywhere else the window menu.
    CWnd* button = GetDlgItem(IDC_AUTO_UPDATE);
    // Both the button's rectangle and the point of a context menu message are in screen
    // coordinates, so they can be compared without conversion.
    CRect rect;
    if (button != nullptr) button->GetWindowRect(&rect);
    if (button == nullptr || !m_bCtrl || !rect.PtInRect(point)) {
        CDialog::OnContextMenu(wnd, point);
        return;
    }
    // While an exchange runs the hidden menu does not open, so neither of its commands can be
    // chosen.
    if (m_bExchange.load()) return;
    // Cleared by hand because the open menu takes the keyboard, and the release of Ctrl may then
    // never reach PreTranslateMessage. Left set, a later right click would open the hidden menu
    // without Ctrl.
    m_bCtrl = false;
    CMenu menu;
    if (!menu.LoadMenu(kMenu)) return;
    if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
}

void CFirmwareUpdateDlg::OnSysCommand(UINT id, LPARAM lp) {
    if (RunAboutBoxCommand(*this, id)) return;
    CDialog::OnSysCommand(id, lp);
}

// --- what the exchanges show --------------------------------------------------------------------

void CFirmwareUpdateDlg::OnGui(std::function<void()> fn) {
    // On the GUI thread the change runs at once, provided the window still exists. On any other
    // thread it is posted and this call returns before the change is made, so the function must
    // own copies of what it uses.
    if (CGuiThread::IsCurrent()) {
        if (m_pAlive->load() && GetSafeHwnd() != nullptr) fn();
        return;
    }
    // The posted function holds the flag weakly and tests it before touching the dialog. It runs
    // on the GUI thread, where OnDestroy also clears the flag, so the window cannot be destroyed
    // between the test and the change.
    std::weak_ptr<std::atomic<bool>> alive = m_pAlive;
    CGuiThread::Post([alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && a->load()) fn();
    });
}

void CFirmwareUpdateDlg::SetStatus(std::string_view text) { SetItemText(IDC_STATUS, text); }

void CFirmwareUpdateDlg::AddLogLine(std::string_view text, int image, bool replaceLast) {
    // The engine log is written straight away on the calling thread, so the line is recorded there
    // even if the window has gone.
    LogMessage(text);
    OnGui([this, line = " " + std::string(text), image, replaceLast] {
        // Replacing means deleting the last row and then adding the new one. The image list loses
        // its last entry too, since m_LogImageList must keep one entry for each log row in the
        // same order. On an empty log this is a plain append.
        if (replaceLast && m_Log.GetItemCount() > 0) {
            m_Log.DeleteItem(m_Log.GetItemCount() - 1);
            if (!m_LogImageList.empty()) m_LogImageList.pop_back();
        }
        const int row = m_Log.InsertItem(m_Log.GetItemCount(), line.c_str(), LogImageOf(image));
        if (row >= 0) m_LogImageList.push_back(LogImageOf(image));
        m_Log.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
        if (row >= 0) m_Log.EnsureVisible(row, FALSE);
    });
}

void CFirmwareUpdateDlg::SetPanelProgress(int percent) {
    OnGui([this, percent] { m_CurrentBar.SetPos(percent); });
}

void CFirmwareUpdateDlg::ShowTimeText(bool show) { ShowItem(IDC_TIME, show); }

void CFirmwareUpdateDlg::SetTimeText(std::string_view text) { SetItemText(IDC_TIME, text); }

void CFirmwareUpdateDlg::EnableWindow(bool enable) {
    // The exchange's own end enables the commands again; an exchange asking in between is kept waiting.
    if (!enable) OnGui([this] { EnableCommands(false); });
}

void CFirmwareUpdateDlg::EnableProgramAndReset(bool enable) {
    // Works one way, as EnableWindow does: a request to enable is ignored, and the buttons come
    // back through EnableCommands when the exchange ends.
    if (!enable) OnGui([this] {
            m_Program.EnableWindow(FALSE);
            m_Reset.EnableWindow(FALSE);
        });
}

void CFirmwareUpdateDlg::ShowSelectedFile(std::string_view path) {
    // An empty path blanks the label with a single space and leaves out the "Selected File:"
    // prefix.
    SetItemText(IDC_SELECTED_FILE, path.empty() ? std::string(" ") : "Selected File: " + std::string(path));
}

void CFirmwareUpdateDlg::ClearLog() {
    OnGui([this] {
        m_Log.DeleteAllItems();
        m_LogImageList.clear();
    });
}

void CFirmwareUpdateDlg::ShowItem(int id, bool show) {
    OnGui([this, id, show] {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
    });
}

void CFirmwareUpdateDlg::SetItemText(int id, std::string_view text) {
    // The text is copied into the function because the caller's view may be gone by the time the
    // GUI thread runs it.
    OnGui([this, id, t = std::string(text)] { SetDlgItemText(id, t); });
}

void CFirmwareUpdateDlg::SetOverallRange(int lower, int upper) {
    OnGui([this, lower, upper] { m_OverallBar.SetRange32(lower, upper); });
}

void CFirmwareUpdateDlg::SetOverallPos(int position) {
    OnGui([this, position] { m_OverallBar.SetPos(position); });
}

int CFirmwareUpdateDlg::Message(std::string_view text, UINT style, UINT icon, std::string_view caption) {
    MessageBoxParams params;
    params.iconId = icon;
    params.useColours = true;
    params.textColour = kBoxText;
    params.backColour = kBoxBack;
    // On the worker thread the box gets no owner window. It holds up the worker until it is
    // answered, while the dialog keeps handling messages with its commands disabled. The topmost
    // and foreground styles bring such an ownerless box to the front.
    HWND owner = CGuiThread::IsCurrent() ? GetSafeHwnd() : nullptr;
    return XMessageBox(owner, text, caption.empty() ? std::string_view(kCaption) : caption,
                       style | MB_TOPMOST | MB_SETFOREGROUND, &params);
}

bool CFirmwareUpdateDlg::AskYesNo(std::string_view text, unsigned icon) {
    // Any answer other than Yes counts as No.
    return Message(text, MB_YESNO, icon) == IDYES;
}

void CFirmwareUpdateDlg::Tell(std::string_view text, unsigned icon) { Message(text, MB_OK, icon); }

std::vector<std::string> CFirmwareUpdateDlg::LogLines() const {
    std::vector<std::string> lines;
    // The lines are read back from the control, so each still has the leading blank that
    // AddLogLine put in front.
    for (int i = 0; i < m_Log.GetItemCount(); ++i) lines.push_back(m_Log.GetItemText(i, 0));
    return lines;
}

std::vector<int> CFirmwareUpdateDlg::LogImages() const { return m_LogImageList; }

// --- one exchange at a time ---------------------------------------------------------------------

void CFirmwareUpdateDlg::EnableCommands(bool enable) {
    // Disables or restores the commands around an exchange. Exit is among them, and the destructor
    // relies on that. Two controls need more than the flag to come back: the ID list must have
    // entries, and Program must have a valid selection.
    const BOOL on = enable ? TRUE : FALSE;
    for (CWnd* w : std::initializer_list<CWnd*>{&m_AutoUpdate, &m_GetVersions, &m_CheckPanel, &m_Reset, &m_PanelList,
                                                &m_ShowAdvanced, &m_Exit})
        w->EnableWindow(on);
    const bool idList = enable && !m_IdEntries.empty();
    m_IdList.EnableWindow(idList ? TRUE : FALSE);
    m_Program.EnableWindow(enable && m_bHasSelection ? TRUE : FALSE);
}

bool CFirmwareUpdateDlg::StartExchange(std::function<void()> work) {
    // Setting the flag and reading its old value is one atomic step, so of two callers only one
    // can start. False tells the caller that nothing was started.
    if (m_bExchange.exchange(true)) return false;
    // The thread object must not be joinable when a new thread is assigned to it, or the process
    // ends.
    if (m_Worker.joinable()) m_Worker.join();
    // Done here on the GUI thread, before the worker starts, so no click can fall between the
    // start of the job and the disabling of the buttons.
    EnableCommands(false);
    std::weak_ptr<std::atomic<bool>> alive = m_pAlive;
    m_Worker = std::thread([this, alive, work = std::move(work)] {
        {
            // The links are this worker's for the whole run: no other exchange slips in between.
            const CFirmwareUpdate::Exchange hold(*m_pUpdate);
            if (hold)
                work();
            else
                SetStatus("Status: Another firmware exchange is running...");
        }
        // Posting the completion is the worker's last act, so the join on the GUI thread waits
        // only briefly. The busy flag falls after the join and before the commands are enabled, so
        // the next click finds everything ready. If the window has gone, nothing is done here and
        // the destructor joins instead.
        CGuiThread::Post([this, alive] {
            auto a = alive.lock();
            if (!a || !a->load()) return;
            if (m_Worker.joinable()) m_Worker.join();
            m_bExchange = false;
            EnableCommands(true);
        });
    });
    return true;
}

void CFirmwareUpdateDlg::OnAutoUpdate() {
    // Tested before ClearLog as well as inside StartExchange, because otherwise a second request
    // would wipe the log of the run in progress.
    if (m_bExchange.load()) return;
    ClearLog();
    StartExchange([this] {
        CFirmwareUpdateBoards boards(*m_pUpdate);
        // Stands in when there is no host or the host has no panel map, as the scan takes the map
        // by reference.
        static const CConsolePanelMap kNoConsole;
        const CConsolePanelMap* map = m_pHost != nullptr ? m_pHost->PanelMap() : nullptr;
        CFirmwareScan(boards, *this, map != nullptr ? *map : kNoConsole).RunFirmwareScan(false);
    });
}

void CFirmwareUpdateDlg::OnForceUpdateAll() {
    // Comes before the question, so the user is not asked to confirm something that could not
    // start.
    if (m_bExchange.load()) return;
    if (Message("Zet Velk Engineers Only!\n\nThis will update all panels. Are you sure?", MB_YESNO, kIconWarning) !=
        IDYES)
        return;
    m_bForce = true;
    OnAutoUpdate();
}

void CFirmwareUpdateDlg::OnGetVersions() {
    if (m_bExchange.load()) return;
    // The same scan as OnAutoUpdate but with true as its argument. The log is not cleared first,
    // so the results are added below the earlier lines.
    StartExchange([this] {
        CFirmwareUpdateBoards boards(*m_pUpdate);
        static const CConsolePanelMap kNoConsole;
        const CConsolePanelMap* map = m_pHost != nullptr ? m_pHost->PanelMap() : nullptr;
        CFirmwareScan(boards, *this, map != nullptr ? *map : kNoConsole).RunFirmwareScan(true);
    });
}

void CFirmwareUpdateDlg::OnShowAdvanced() {
    // Goes one way: the button that opens the advanced controls is hidden along with its note, so
    // it cannot be clicked again.
    m_bAdvancedShown = true;
    for (int id : std::initializer_list<int>{IDC_RESET, IDC_PANEL_LIST, IDC_ID_LIST, IDC_SELECTED_FILE, IDC_PROGRAM,
                                             IDC_CHECK_PANEL, IDC_GET_VERSIONS, IDC_TIME})
        GetDlgItem(id)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_SHOW_ADVANCED)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_ADVANCED_NOTE)->ShowWindow(SW_HIDE);
}

void CFirmwareUpdateDlg::OnPanelChange() { OnSelectPanel(true); }

void CFirmwareUpdateDlg::OnIdChange() { OnSelectPanel(false); }

void CFirmwareUpdateDlg::OnSelectPanel(bool refill) {
    // The worker reads the selection and the image path without a lock, so they must stay
    // unchanged until the exchange has ended.
    if (m_bExchange.load()) return;
    const int row = m_PanelList.GetCurSel();
    int entry = m_IdList.GetCurSel();
    if (refill) {
        const int channels = m_pHost != nullptr ? m_pHost->GetChannelCount() : 0;
        // A change of panel rebuilds the ID list and starts at its first entry. A row without
        // entries gets a disabled list and entry -1, and Select then decides from the row alone.
        m_IdEntries = CFirmwarePanelSelect::IdEntries(row, channels, CFirmwarePanelSelect::ReadCardStarts());
        m_IdList.ResetContent();
        for (std::size_t i = 0; i < m_IdEntries.size(); ++i)
            m_IdList.InsertString(static_cast<int>(i), m_IdEntries[i].text.c_str());
        m_IdList.EnableWindow(m_IdEntries.empty() ? FALSE : TRUE);
        m_IdList.SetCurSel(0);
        entry = m_IdEntries.empty() ? -1 : 0;
    } else {
        m_IdList.SetCurSel(entry);
    }
    // The stored entries are passed along because the value in each one, not its position, names
    // the card. With a card slot left out, position 1 may stand for slot 2.
    const auto selection = CFirmwarePanelSelect::Select(row, entry, m_IdEntries);
    m_bHasSelection = selection.has_value();
    m_Program.EnableWindow(m_bHasSelection ? TRUE : FALSE);
    // Emptied before the search, so that a panel without a firmware file does not keep the path of
    // the panel chosen before it.
    m_strImagePath.clear();
    if (!selection) {
        ShowSelectedFile("");
        return;
    }
    m_Selection = *selection;
    // A selection without a matching file is still valid: Program stays enabled and the path stays
    // empty, which ProgramSelectedPanel has to deal with.
    if (m_pUpdate->FindFirmwareFile(static_cast<std::uint8_t>(m_Selection.panelId),
                                    static_cast<std::uint8_t>(m_Selection.device)) > 0)
        m_strImagePath = m_pUpdate->GetSelectedImagePath();
}

void CFirmwareUpdateDlg::OnReset() {
    if (m_bExchange.load() || !m_bHasSelection || m_pHost == nullptr) return;
    const FirmwareSelection& s = m_Selection;
    const int row = m_PanelList.GetCurSel();
    std::vector<std::uint8_t> data;
    // The row numbers are positions in CFirmwarePanelSelect::Rows(), so inserting or moving a row
    // there means changing them here. Rows are tested before panel types. If nothing matches, the
    // command goes out without data.
    if (row == 1 || row == 21)
        data = {0xFF};
    else if (row == 8 || row == 11 || row == 22)
        data = {static_cast<std::uint8_t>(s.mask)};
    else if (s.panelType == 7 || s.panelType == 11 || s.panelType == 14)
        data = {static_cast<std::uint8_t>(s.device)};
    // A single command sent from the GUI thread, not an exchange, so the buttons stay enabled and
    // nothing here waits for a reply.
    m_pHost->SendGenericCommand(s.panelId, s.panelType, PanelCommand::FirmwareQuery, data);
}

void CFirmwareUpdateDlg::OnForceCheckbox() {
    CButton* box = static_cast<CButton*>(GetDlgItem(IDC_FORCE_CHECK));
    if (box == nullptr) return;
    // An automatic check box has already changed its tick when this runs, so any answer but Yes
    // has to take the tick away again. Doing that from code sends no new click.
    if (Message("This will update all panels regardless of their current version, this can take much longer.\n Are "
                "you sure?",
                MB_YESNO, kIconWarning) != IDYES)
        box->SetCheck(BST_UNCHECKED);
}

void CFirmwareUpdateDlg::OnExitBootMode() { Message(" Panel is Not in Boot! ", MB_OK, kIconWarning); }

void CFirmwareUpdateDlg::OnExit() {
    if (m_bExchange.load()) return;
    // Atomic because the worker sets it at the end of ProgramSelectedPanel while the GUI thread
    // reads it here.
    if (m_bUpdated.load() &&
        Message("If firmware has been updated then the Korvane software needs to be relaunched. Click Yes to "
                "automatically relaunch the software now.",
                MB_YESNO, kIconRelaunch, "Restart Korvane Software") == IDYES) {
        if (m_pHost != nullptr) m_pHost->RequestSuiteRestart();
        // The GUI thread waits for one second after the restart request before the dialog closes.
        platform::sleepMs(1000);
    }
    EndDialog(IDOK);
}

// --- program and check ----------------------------------------------------------------------

bool CFirmwareUpdateDlg::NarrowChannelSelection(FirmwareSelection& s) {
    // Cuts a selection down to the channels that can really be programmed and returns false if
    // nothing should be. It works in place, so callers pass a copy. Single channels on a channel
    // board and boards of other kinds come back unchanged with true. The results are held by
    // reference because they are read again after each IdentifyPanel call.
    const IdentificationResults& results = m_pUpdate->GetIdentificationResults();
    // Logs each channel in the mask with its part, then the reason for stopping. Channel numbers
    // run on from card to card, eight to a card: panel ID 2 and bit 3 give 2 * 8 + 3 + 1, channel
    // 20.
    auto listParts = [&](const char* format, bool mezzanine, std::int32_t mask) {
        for (int k = 0; k < 8; ++k)
            if ((mask & (1 << k)) != 0)
                AddLogLine(fmt::sprintf(format, s.panelId * 8 + k + 1,
                                        std::string(Pic32PartNames[(mezzanine ? results.mezzanineParts
                                                                               : results.channelParts)[static_cast<std::size_t>(k)]])
                                            .c_str()),
                           kImageWarning, false);
        AddLogLine("Different Device Types found! Cannot Auto Update or Update multiple channels.", kImageCross, false);
    };
    // The reverse of listParts: it names the channels whose bit is clear, the ones that did not
    // answer.
    auto notes = [&](const char* format, std::int32_t mask) {
        for (int k = 0; k < 8; ++k)
            if ((mask & (1 << k)) == 0) AddLogLine(fmt::sprintf(format, s.panelId * 8 + k + 1), kImageWarning, false);
    };
    bool boot = false;
    std::int32_t version = 0;
    // A whole card is chosen. IdentifyPanel hands back in mask the channels it found, and these
    // can be updated together only if they all carry the same part, since one image goes to all of
    // them.
    if (s.mask == 0xFF && IsChannelDevice(s.device)) {
        std::int32_t device = 2;
        std::int32_t mask = s.mask;
        m_pUpdate->IdentifyPanel(boot, version, s.panelType, s.panelId, device, mask);
        if (!results.channelSamePart) {
            listParts("** Channel %d. Device: %s", false, mask);
            return false;
        }
        notes("** NOTE: Channel %d not found or not installed !!", mask);
        s.mask = mask;
        return mask != 0;
    }
    // A mezzanine board is reached through its channel board, so the channel boards are identified
    // first, as device 2, and the mezzanines only after that.
    if (IsMezzanineDevice(s.device)) {
        std::int32_t device = 2;
        std::int32_t mask = s.mask;
        m_pUpdate->IdentifyPanel(boot, version, s.panelType, s.panelId, device, mask);
        if (s.mask == 0xFF) {
            // Channels whose own firmware is older than 40 are dropped before their mezzanines are
            // asked. If only bit 1 reports 39 and the rest 41, the mask 0xFF becomes 0xFD. The
            // test applies only when the channel boards share one part and still identify as
            // device 2.
            if (results.channelSamePart && device == 2)
                for (int k = 0; k < 8; ++k)
                    if (results.channelVersions[static_cast<std::size_t>(k)] < 40) mask &= ~(1 << k);
            if (mask == 0) return false;
            std::int32_t mezzanine = s.device;
            // Asks again, this time for the mezzanines and only on the channels that are left. The
            // mask that comes back holds the mezzanines that answered.
            m_pUpdate->IdentifyPanel(boot, version, s.panelType, s.panelId, mezzanine, mask);
            if (!results.mezzanineSamePart) {
                listParts("** Channel Mezzanine %d. Device: %s", true, mask);
                return false;
            }
            notes("** NOTE: Channel Mezzanine %d not found or not installed !!", mask);
            s.mask = mask;
            return mask != 0;
        }
        // One channel is chosen. The same limit of 40 applies to its channel board, and a board
        // that does not answer also ends the selection.
        if (mask == 0 || (device == 2 && version < 40)) return false;
        std::int32_t mezzanine = s.device;
        // The first identification may have changed the mask, so the second starts again from the
        // one selected.
        mask = s.mask;
        if (!m_pUpdate->IdentifyPanel(boot, version, s.panelType, s.panelId, mezzanine, mask)) return false;
        // The board type the mezzanine reported replaces the selected one, so the caller goes on
        // with the type actually fitted.
        s.device = mezzanine;
    }
    return true;
}

void CFirmwareUpdateDlg::OnProgram() {
    if (m_bExchange.load() || !m_bHasSelection) return;
    StartExchange([this] { ProgramSelectedPanel(); });
}

void CFirmwareUpdateDlg::ProgramSelectedPanel() {
    // A copy, because NarrowChannelSelection changes its mask and device. m_Selection keeps what
    // the user chose, so a later Program starts again from the full selection.
    FirmwareSelection s = m_Selection;
    SetStatus("Please Wait...  Updating Firmware...");
    SetTimeText("");
    ShowTimeText(true);
    SetPanelProgress(0);
    // Tick counts are unsigned, so the difference further down is still right if the counter wraps
    // once during the update.
    const std::uint32_t start = platform::tickCount();
    AddLogLine(fmt::sprintf("Updating Firmware on %s %s Type:%s...",
                            CFirmwareScan::DescribeChannelGroup(s.panelType, s.panelId, false).c_str(),
                            std::string(PanelTypeNames[s.panelType]).c_str(), std::string(BoardNames[s.device]).c_str()),
               kImageInfo, false);
    // This result stands if NarrowChannelSelection finds nothing to program, so that case is
    // reported like any other result.
    int result = enUpdatePanelNotFound;
    const bool converter = s.panelType == 11 || (s.panelType == 4 && s.device == 29) ||
                           (s.panelType == 14 && s.device == 31);
    // These boards are programmed by UpdateDICE, which is not called without a file. Device 27 is
    // the exception among them and takes the ordinary path with the rest.
    if (converter && s.device != 27) {
        result = m_strImagePath.empty() ? enUpdateFileMissing
                                        : m_pUpdate->UpdateDICE(m_strImagePath, s.panelType, s.panelId, s.device, s.mask);
    } else if (NarrowChannelSelection(s)) {
        result = m_pUpdate->UpdateFirmware(m_strImagePath, s.panelType, s.panelId, s.device, s.mask);
    }
    const std::uint32_t elapsed = (platform::tickCount() - start) / 1000;
    // Splits whole seconds: 3725 gives 3725 / 3600 = 1 hour, 125 / 60 = 2 minutes and 5 seconds,
    // shown as "1h : 2m : 05s".
    AddLogLine(fmt::sprintf("Total time taken: %dh : %dm : %.2ds", static_cast<int>(elapsed / 3600),
                            static_cast<int>((elapsed % 3600) / 60), static_cast<int>(elapsed % 60)),
               kImageInfo, false);
    // Adding 100 lifts the result out of the range of plain image numbers, so LogImageOf picks the
    // picture that suits the outcome.
    AddLogLine(std::string(PanelUpdateResultTexts[result]), 100 + result, false);
    SetTimeText("");
    ShowTimeText(false);
    switch (result) {
        case 0: Message("Firmware Update Failed!", MB_OK, kIconCross); break;
        case 1: Message("Firmware Update Successful!", MB_OK, kIconTick); break;
        case 2:
            Message("Update Failed! Panel(s) still in Program/Boot Mode. Please try update again!", MB_OK, kIconWarning);
            break;
        case 3: Message("Could not connect to the panel!", MB_OK, kIconWarning); break;
        case 7: Message("This version of meters cannot be updated!", MB_OK, kIconWarning); break;
        case 8: Message("Error: Cannot locate/open the panel firmware file!", MB_OK, kIconWarning); break;
        case 4: {
            bool boot = false;
            std::int32_t version = 0;
            std::int32_t device = s.device;
            std::int32_t mask = s.mask;
            // After a failed reset the result alone does not tell whether the panel runs its new
            // firmware, so it is asked once more. An answer in boot mode means the update failed,
            // an answer outside boot mode means it succeeded, and no answer leaves only the advice
            // to re-power and try again.
            const bool found = m_pUpdate->IdentifyPanel(boot, version, s.panelType, s.panelId, device, mask);
            const char* reset = "Could not reset the channel/reverb backplane.\nPlease re-power console (from System "
                                "window click 'Turn Off Console').";
            if (found && boot)
                Message(std::string("Update Failed! Panel(s) still in Program/Boot Mode. ") + reset +
                            "\nPlease try update again.",
                        MB_OK, kIconWarning);
            else if (found)
                Message(std::string("Firmware Update Successful!\n") + reset, MB_OK, kIconWarning);
            else
                Message(std::string(reset) + "\nPlease try update again.", MB_OK, kIconWarning);
            break;
        }
        default: break;
    }
    // Set whatever the result was, so OnExit offers the relaunch after any attempt to program.
    m_bUpdated = true;
}

void CFirmwareUpdateDlg::OnCheckPanel() {
    if (m_bExchange.load() || !m_bHasSelection) return;
    StartExchange([this] { CheckSelectedPanel(); });
}

void CFirmwareUpdateDlg::CheckSelectedPanel() {
    FirmwareSelection s = m_Selection;
    // Keeps the mask as selected, since NarrowChannelSelection may shrink the copy. The last step
    // needs to know whether a whole card was asked for.
    const std::int32_t asked = s.mask;
    AddLogLine("Check Panel...", kImageInfo, false);
    // Only a whole card or a mezzanine needs narrowing; for a single channel the selection already
    // names one board.
    if ((IsChannelDevice(s.device) && s.mask == 0xFF) || IsMezzanineDevice(s.device)) {
        if (!NarrowChannelSelection(s)) return;
    }
    const std::string name(BoardNames[s.device]);
    bool boot = false;
    std::int32_t version = 0;
    std::int32_t device = s.device;
    std::int32_t mask = s.mask;
    // The panel has to answer ten times in a row. The first failure is logged with its attempt
    // number and ends the check, so the report below describes the last of ten good answers.
    for (int attempt = 1; attempt <= kCheckAttempts; ++attempt) {
        // IdentifyPanel writes into all four variables, so each pass starts again from the
        // selection and not from the previous answer.
        device = s.device;
        mask = s.mask;
        boot = false;
        version = 0;
        if (!m_pUpdate->IdentifyPanel(boot, version, s.panelType, s.panelId, device, mask)) {
            AddLogLine(fmt::sprintf("Warning: Failed to Connect to Panel Type: '%s' [attempt:%d]", name.c_str(), attempt),
                       kImageWarning, false);
            return;
        }
        if (attempt == 1) AddLogLine(fmt::sprintf("Contacting Panel Type: '%s'...", name.c_str()), kImageInfo, false);
    }
    const IdentificationResults& results = m_pUpdate->GetIdentificationResults();
    // For panel type 4 these two versions mark meters that cannot be updated, so the version is
    // shown without a build version to compare it with.
    if (s.panelType == 4 && (version == 1 || version == 204)) {
        AddLogLine(fmt::sprintf("Panel Type: '%s' Found!  Version: %d", name.c_str(), version), kImageInfo, false);
        AddLogLine("This version of meters cannot be updated!", kImageWarning, false);
    } else {
        // With different parts on one card a single version line would not hold for all its
        // channels, so it is left out. Boards of other kinds always get the line.
        const bool show = IsChannelDevice(s.device)     ? results.channelSamePart
                          : IsMezzanineDevice(s.device) ? results.mezzanineSamePart
                                                        : true;
        if (show) {
            if (!boot)
                AddLogLine(fmt::sprintf("Panel Type: '%s' Found!  Version: %d (Build Version: %d)", name.c_str(), version,
                                        CurrentVersionOf(device)),
                           kImageInfo, false);
            else
                AddLogLine(fmt::sprintf("Warning: Panel Type: '%s' In BootMode!  Version: %d (Build Version: %d)",
                                        name.c_str(), version, CurrentVersionOf(device)),
                           kImageWarning, false);
        }
    }
    // Missing channels are named only if the whole card was asked for. With panel ID 1 and mask
    // 0xFB, bit 2 is clear and the note names channel 1 * 8 + 2 + 1 = 11.
    if (asked == 0xFF && (IsChannelDevice(s.device) || IsMezzanineDevice(s.device))) {
        const char* format = IsMezzanineDevice(s.device) ? "** NOTE: Channel Mezzanine %d not found or not installed !!"
                                                         : "** NOTE: Channel %d not found or not installed !!";
        for (int k = 0; k < 8; ++k)
            if ((mask & (1 << k)) == 0) AddLogLine(fmt::sprintf(format, s.panelId * 8 + k + 1), kImageWarning, false);
    }
}

void RunFirmwareUpdateDialog(CEngineRoot* root, CWnd& panel) {
    // The dialog lives on the stack and DoModal returns only once it has closed, so its
    // destructor, which joins the worker, runs before this function returns.
    CFirmwareUpdateDlg dialog(root, &panel);
    dialog.DoModal();
}

}  // namespace korvane
