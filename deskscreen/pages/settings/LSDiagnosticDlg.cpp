/*
 * Runs a modal dialog that lists a report on the desk's panels, shows the software version and
 * offers service actions such as updating, restarting and shutting down. The caller hands over the
 * panel table before the run, and OnInitDialog then rebuilds the controls, the report and the
 * notes, since one object may be run repeatedly. A single list box shows either the report or the
 * notes, and the lines of the one not on view wait in a member. Button messages and the Enter key
 * both end in Act, which starts the action. The dialog has no system caption: it paints its own
 * title bar and handles dragging itself.
 */
#include "deskscreen/pages/settings/LSDiagnosticDlg.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "common/base/StringConversions.h"
#include "common/base/SuiteVersion.h"
#include "common/names/FolderNames.h"
#include "common/names/RegistryNames.h"
#include "common/process/ProcessControl.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/PageSink.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DiagnosticsPictureIds.h"
#include "deskscreen/res/SettingsPictureIds.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/PaintDC.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/InputState.h"
#include "framework/windows/MessageMap.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinApp.h"
#include "platform/process/DesktopOpener.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;
using T = CLSDiagnosticDlg;

// These items are in dialog units. The list and the picture buttons are not among them;
// OnInitDialog creates those itself.
constexpr DialogItem kItems[] = {
    AUTOCHECKBOX("Show On Reboot", T::kShowOnRebootId, 7, 144, 80, 10),
    LTEXT("Software Version", 3012, 272, 11, 120, 10),
    LTEXT("Version:", 3011, 272, 26, 56, 10),
    LTEXT("", T::kVersionId, 330, 26, 70, 10),
    LTEXT("Build:", 3008, 272, 38, 56, 10),
    LTEXT("", T::kBuildId, 330, 38, 70, 10),
    LTEXT("Build Date:", 3009, 272, 50, 56, 10),
    LTEXT("", T::kBuildDateId, 330, 50, 70, 10),
    LTEXT("Built By:", 3010, 272, 62, 56, 10, WS_DISABLED),
    LTEXT("", T::kBuiltById, 330, 62, 70, 10),
    LTEXT("CPU Info:", 3014, 272, 74, 56, 10),
    LTEXT("", T::kCpuInfoId, 330, 74, 70, 10),
};

// The style has WS_POPUP but no WS_CAPTION, which is why OnPaint draws the title and WindowProc
// does the dragging.
constexpr DialogTemplate kTemplate{T::IDD, DS_SETFONT | WS_POPUP, 0, 0, 0, 405, 161, "", "MS Shell Dlg", 8, kItems};

// The list's tab stops in dialog units.
constexpr int kTabStops[] = {50, 55, 65, 84, 100, 119, 140};

// Client pixels, unlike the template's dialog units, so these places do not grow with the dialog
// font.
struct Place {
    int left, top, right, bottom;
};
// By the button order; the close box is placed in the title bar.
constexpr std::array<Place, T::kButtons - 1> kPlaces{{{405, 159, 496, 182},
                                                      {505, 159, 596, 182},
                                                      {505, 159, 596, 182},
                                                      {505, 183, 596, 206},
                                                      {505, 207, 596, 230},
                                                      {135, 230, 226, 253},
                                                      {236, 230, 297, 253},
                                                      {307, 230, 377, 253},
                                                      {410, 230, 480, 253},
                                                      {535, 230, 596, 253}}};

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "June", "July", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The two parts are joined as they are, with no separator put between them.
fs::path InProgramFolder(std::string_view file) {
    return platform::SuiteRoot::mapPath(std::string(ProgramFolder) + std::string(file));
}

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length of the character: 0 means one byte, 110 two,
        // 1110 three and 11110 four. Anything else, such as a stray continuation byte, gives 0 and
        // fails. Western 0xE9 reads as the start of three bytes, so followed by a space it fails
        // the continuation test below.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test also keeps the loop below from reading past the end when the last
        // character is cut short.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    // An empty string gets here too and counts as UTF-8.
    return true;
}

// A notes line as it can be shown: control characters but the tab dropped, a line that is not
// UTF-8 read as the single-byte Western text the notes were written in, then cut to its bound
// (never inside a character).
std::string NotesLine(std::string_view raw) {
    std::string clean;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // dropped as control characters. The carriage return of a CR LF line end goes here as well.
    for (const char ch : raw)
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') clean += ch;
    // The conversion has to come before the cut, because it can change the number of bytes and the
    // bound is in bytes.
    if (!IsUtf8(clean)) clean = AnsiCodePageToUtf8(clean);
    if (clean.size() > T::kNotesMaxLineLength) {
        // clean[cut] is the first byte to be dropped. If it is a continuation byte, the character
        // began earlier, so cut moves back to its lead byte and the whole character goes. A
        // two-byte character with its second byte at the bound makes the line one byte shorter
        // than the bound.
        std::size_t cut = T::kNotesMaxLineLength;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
        clean.resize(cut);
    }
    return clean;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLSDiagnosticDlg, CDialog)
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSDiagnosticDlg::OnBitmapButton)
    ON_WM_ACTIVATE()
    ON_WM_CTLCOLOR()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CLSDiagnosticDlg::CLSDiagnosticDlg(CPageSink* consoleSocket, CExitTarget* mainDialog)
    : CDialog(IDD, nullptr), m_pSocket(consoleSocket), m_pExit(mainDialog) {
    // The template is registered here because the base was given only the id and the dialog has to
    // be found under it when it runs.
    CResources::AddDialog(kTemplate);
    m_bmpActive.LoadBitmap(res::IDB_CAPTION_ACTIVE);
    m_bmpInactive.LoadBitmap(res::IDB_CAPTION_INACTIVE);
    LOGFONT lf{};
    lf.lfHeight = 14;
    lf.lfWeight = FW_NORMAL;
    // The record was zeroed, and copying at most one byte less than its size keeps the terminator.
    std::strncpy(lf.lfFaceName, "Verdana", sizeof lf.lfFaceName - 1);
    m_fontText.CreateFontIndirect(&lf);
    // The same record is changed for the title font, which therefore shares the face of the text
    // font.
    lf.lfHeight = 12;
    lf.lfWeight = FW_BOLD;
    m_fontTitle.CreateFontIndirect(&lf);
}

CLSDiagnosticDlg::~CLSDiagnosticDlg() {
    // The child windows go first, because the list and labels use the fonts deleted below.
    for (CStaticBitmapButton& b : m_Buttons) b.DestroyWindow();
    m_List.DestroyWindow();
    m_bmpActive.DeleteObject();
    m_bmpInactive.DeleteObject();
    m_fontText.DeleteObject();
    m_fontTitle.DeleteObject();
}

void CLSDiagnosticDlg::SetPanelTable(const CConsolePanelMap& panelTable) {
    m_PanelTable = panelTable;
    // Any setup record from an earlier call stays in m_DeskSetup but is ignored while this is
    // false.
    m_bCompare = false;
}

void CLSDiagnosticDlg::SetPanelTableAndDeskSetup(const CConsolePanelMap& panelTable, const DeskSetupRecord& previous) {
    m_PanelTable = panelTable;
    m_DeskSetup = previous;
    m_bCompare = true;
}

std::string CLSDiagnosticDlg::BuildDateText(int day, int month, int twoDigitYear) {
    // A month outside 1 to 12 gives an empty name instead of reading past the table. Day 5, month
    // 3, year 24 gives "5 Mar 2024"; month 13 would leave two spaces between day and year.
    const char* name = month >= 1 && month <= 12 ? kMonths[month - 1] : "";
    return fmt::sprintf("%d %s 20%02d", day, name, twoDigitYear % 100);
}

std::optional<std::vector<std::string>> CLSDiagnosticDlg::ReadNotes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // No value means the file could not be opened, while an empty file gives an empty list.
    // OnInitDialog relies on the difference to decide whether to offer the notes.
    if (!in) return std::nullopt;
    std::string bytes(kNotesMaxBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer ends the read early, so gcount gives the true length and the
    // unused zero bytes are cut off. A longer file is read only up to the bound.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return SplitNotes(bytes);
}

std::vector<std::string> CLSDiagnosticDlg::SplitNotes(std::string_view bytes) {
    bytes = bytes.substr(0, std::min(bytes.size(), kNotesMaxBytes));
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Reading stops at the end of the bytes or at the line limit, whichever comes first.
    while (from < bytes.size() && lines.size() < kNotesMaxLines) {
        std::size_t end = bytes.find('\n', from);
        if (end == std::string_view::npos) end = bytes.size();
        lines.push_back(NotesLine(bytes.substr(from, end - from)));
        // Stepping past the newline means a final one adds no empty line, while blank lines inside
        // are kept: "a\n\nb\n" gives "a", "" and "b".
        from = end + 1;
    }
    return lines;
}

BOOL CLSDiagnosticDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // One object serves every run: each starts as the first did.
    for (CStaticBitmapButton& b : m_Buttons)
        if (b.GetSafeHwnd() != nullptr) b.DestroyWindow();
    if (m_List.GetSafeHwnd() != nullptr) m_List.DestroyWindow();
    m_strTitle = kTitle;
    m_bNotesShown = false;
    m_bActive = true;
    m_Drag.Cancel();
    // The buttons' places are pixels: the dialog is at least as large as they need.
    GetClientRect(&m_rcClient);
    // The lowest, rightmost button ends at 596 by 253, so 603 by 260 leaves 7 pixels beyond it
    // each way.
    if (m_rcClient.Width() < 603 || m_rcClient.Height() < 260) {
        CRect window;
        GetWindowRect(&window);
        // Window size less client size is the frame, and the wanted client size is added to it.
        // Each direction is raised on its own, so one that is already large enough stays as it is.
        SetWindowPos(nullptr, 0, 0, window.Width() - m_rcClient.Width() + std::max<int>(603, m_rcClient.Width()),
                     window.Height() - m_rcClient.Height() + std::max<int>(260, m_rcClient.Height()),
                     SWP_NOMOVE | SWP_NOZORDER);
        // The client rectangle is read again because the title bar, the close box and the
        // background fill all take their size from it.
        GetClientRect(&m_rcClient);
    }

    CRect list(7, 11, 7 + 254, 11 + 123);
    // The list is given in dialog units to match the template's labels, so it is converted before
    // Create, which takes pixels.
    MapDialogRect(&list);
    m_List.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS |
                      LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL,
                  list, this, kListId);
    m_List.SetFont(&m_fontText);
    m_List.SetTabStops(std::vector<int>(std::begin(kTabStops), std::end(kTabStops)));
    // Centring waits until the size is final.
    CenterWindow();
    CheckDlgButton(kShowOnRebootId, BST_CHECKED);
    // The box is shown ticked but can't be changed here.
    if (CWnd* box = GetDlgItem(kShowOnRebootId)) box->EnableWindow(FALSE);

    m_Report.Clear();
    m_Drag.TakeBounds(*this);
    // The painted bar runs from y = 1 to 14, inside the 15 pixels that CreateButtons also reckons
    // with for the close box.
    m_rcTitle.SetRect(1, 1, m_rcClient.right - 1, 15 - 1);
    CreateButtons();
    ShowVersion();

    // A null setup tells the report that there is nothing to compare with.
    m_Report.Build(m_PanelTable, m_bCompare ? &m_DeskSetup : nullptr);
    m_ReportLines = m_Report.Lines();
    m_List.Fill(m_ReportLines);

    const auto notes = ReadNotes(InProgramFolder(BuildNotesFile));
    m_NotesLines = notes.value_or(std::vector<std::string>{});
    // Without a notes file the button is hidden, so ShowNotes can't be reached from it. Panel
    // Display starts hidden because the report is already on view.
    GetButton(RevisionNotes).ShowWindow(notes ? SW_SHOW : SW_HIDE);
    GetButton(PanelDisplay).ShowWindow(SW_HIDE);

    // The warning waits until the controls and the report are complete, since the box holds up
    // this method until it is answered.
    if (const unsigned unmapped = m_Report.UnmappedCards(); unmapped != 0)
        ScreenMessageBox(this, CDiagnosticPanelReport::WarningText(unmapped), CDiagnosticPanelReport::kWarningCaption,
                         MB_OK, res::IDI_NOTICE);
    GotoDlgCtrl(&GetButton(Close));
    // FALSE because the focus was set just above; TRUE would let Windows move it to the default
    // control.
    return FALSE;
}

void CLSDiagnosticDlg::CreateButtons() {
    for (int b = 0; b < kButtons; ++b) {
        CStaticBitmapButton& button = m_Buttons[static_cast<std::size_t>(b)];
        const UINT id = static_cast<UINT>(kButtonIds[static_cast<std::size_t>(b)]);
        if (b == CloseBox) {
            // Centres the 11 pixel picture in the 15 pixel bar: o = 4 / 2 = 2. In a client area
            // 603 wide, x = 603 - 2 - 11 = 590, so the box covers 590..601 by 3..14.
            const int o = (15 - 11) / 2;
            const int x = m_rcClient.right - o - 11;
            button.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(x, o + 1, x + 11, o + 12), this, id);
            button.LoadBitmaps(res::IDB_CLOSE, res::IDB_CLOSE_PRESSED);
            // kPlaces has one entry fewer than there are buttons, so the close box must have the
            // last index and must not reach the lookup below.
            continue;
        }
        const Place& p = kPlaces[static_cast<std::size_t>(b)];
        button.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_BITMAP, CRect(p.left, p.top, p.right, p.bottom), this, id);
        button.LoadBitmaps(res::DiagButtonPicture(b, res::kDiagLookNormal), res::DiagButtonPicture(b, res::kDiagLookPressed),
                           0, 0, res::DiagButtonPicture(b, res::kDiagLookDisabled));
    }
}

void CLSDiagnosticDlg::ShowVersion() {
    SetDlgItemText(kVersionId, fmt::sprintf("%2.1f", kSuiteVersion));
    SetDlgItemText(kBuildId, fmt::sprintf("%d", kSuiteBuild));
    SetDlgItemText(kBuildDateId, BuildDateText(kBuildDay, kBuildMonth, kBuildYear));
    SetDlgItemText(kBuiltById, " ");
    // The "Built By" and "CPU Info" rows stay in the template but are never on view.
    for (const int hidden : {3010, kBuiltById, 3014, kCpuInfoId})
        if (CWnd* w = GetDlgItem(hidden)) w->ShowWindow(SW_HIDE);
    for (const int id : {3012, 3011, 3008, 3009, 3010, 3014, kVersionId, kBuildId, kBuildDateId, kBuiltById, kCpuInfoId})
        if (CWnd* w = GetDlgItem(id)) w->SetFont(&m_fontText);
}

void CLSDiagnosticDlg::SetTitle(const char* title) {
    m_strTitle = title;
    // The window text is set as well, but what the operator sees is m_strTitle painted by OnPaint,
    // so the bar has to be invalidated too.
    SetWindowText(title);
    InvalidateRect(&m_rcTitle, FALSE);
}

void CLSDiagnosticDlg::ShowNotes() {
    // The rows must be taken before Fill replaces them, so that ShowReport can put back what the
    // list last held.
    m_ReportLines = m_List.Rows();
    m_List.Fill(m_NotesLines);
    // The notes' long lines scroll sideways; the report's fit.
    m_List.ModifyStyle(0, WS_HSCROLL);
    SetTitle(kNotesTitle);
    GetButton(RevisionNotes).ShowWindow(SW_HIDE);
    GetButton(PanelDisplay).ShowWindow(SW_SHOW);
    m_bNotesShown = true;
}

void CLSDiagnosticDlg::ShowReport() {
    m_List.Fill(m_ReportLines);
    // Takes away the sideways scroll bar that ShowNotes added.
    m_List.ModifyStyle(WS_HSCROLL, 0);
    SetTitle(kReportTitle);
    GetButton(PanelDisplay).ShowWindow(SW_HIDE);
    GetButton(RevisionNotes).ShowWindow(SW_SHOW);
    m_bNotesShown = false;
}

void CLSDiagnosticDlg::Click(Button b) {
    // Sends the message a real press is handled by, so a click from code takes the same path
    // through OnBitmapButton. SendMessage returns only after the action is over, including any box
    // it opens.
    SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&GetButton(b)));
}

LRESULT CLSDiagnosticDlg::OnBitmapButton(WPARAM, LPARAM lp) {
    for (int b = 0; b < kButtons; ++b) {
        // The button is known by its object's address. An address that matches none is ignored,
        // though the message still counts as handled.
        if (reinterpret_cast<LPARAM>(&m_Buttons[static_cast<std::size_t>(b)]) == lp) {
            Act(static_cast<Button>(b));
            break;
        }
    }
    return TRUE;
}

void CLSDiagnosticDlg::Act(Button b) {
    switch (b) {
        case UpdateFirmware: SendFirmwareUpdate(); break;
        case RevisionNotes: ShowNotes(); break;
        case PanelDisplay: ShowReport(); break;
        case CheckForUpdates: StartUpdater(); break;
        case UserManual: OpenManual(); break;
        case RestartSoftware:
            // The first argument tells the exit target which kind of exit was confirmed, 1 to 4 in
            // the order of these cases.
            AskExit(1, "This will Restart the Korvane Applications Software. Are you sure?", "Restart Korvane Applications",
                    res::IDI_MAPPING_RESTART);
            break;
        case RestartPc:
            AskExit(2, "This will Restart the Korvane Computer. Are you sure?", "Restart Korvane Computer",
                    res::IDI_RESOLUTION);
            break;
        case TurnOff:
            AskExit(3,
                    "This will Shutdown the Korvane Computer. Are you sure?\r\nNote: To Power Off the Console wait for "
                    "Computer to power off then switch off power at the back.",
                    "Turn Off Console", res::IDI_RESOLUTION);
            break;
        case ExitToWindows:
            AskExit(4, "This will Quit the Korvane Software and exit to Windows. Are you sure?", "Exit to Windows",
                    res::IDI_RESOLUTION);
            break;
        // The Close button and the title bar's close box both end the dialog, but DoModal's result
        // tells them apart.
        case Close: EndDialog(IDOK); break;
        case CloseBox: EndDialog(IDCANCEL); break;
        default: break;
    }
}

void CLSDiagnosticDlg::SendFirmwareUpdate() {
    if (m_pSocket == nullptr) return;
    // The encoded record is a temporary that lives until this statement ends, so the span is valid
    // only during the call to Send.
    m_pSocket->Send(DiagnosticsMessage{0, 0}.encode().span());
}

// Starts a fresh copy of the updater rather than the updater file itself. The old copy is removed
// first, and if the file is missing, can't be copied or won't start, the operator gets the same
// message that no updates are available.
void CLSDiagnosticDlg::StartUpdater() {
    constexpr const char* kCaption = "Check for Updates";
    // A running copy keeps its file: the operator is sent to its window.
    if (FindProcessByName(kUpdaterCopy, 0)) {
        ScreenMessageBox(this, "Korvane Update is already open and running. Please navigate to the open window.",
                         kCaption, MB_OK, res::IDI_UPDATES);
        return;
    }
    bool copied = false;
    try {
        const fs::path updater = InProgramFolder(kUpdaterFile);
        const fs::path copy = InProgramFolder(kUpdaterCopy);
        std::error_code error;
        // symlink_status looks at the entry itself, so a link whose target is gone is still found
        // and removed.
        if (fs::symlink_status(copy, error).type() != fs::file_type::not_found) {
            // Write permission is added first because Windows refuses to delete a read-only file.
            // Errors here and in the removal are not checked; a copy still in the way shows up
            // when copy_file fails.
            fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, error);
            fs::remove(copy, error);
        }
        // The order counts: copy_file is tried only if the updater is a regular file, and error is
        // read last, when it holds the copy's result.
        copied = fs::is_regular_file(updater, error) &&
                 fs::copy_file(updater, copy, fs::copy_options::overwrite_existing, error) && !error;
    } catch (const std::exception&) {
        copied = false;
    }
    // A copy that cannot be started is no more use to the operator than none.
    if (copied && RestartProgram(ProgramFolder, kUpdaterCopy, {}, true, false) == ProgramStart::Started) return;
    ScreenMessageBox(this, "No updates available at this time. Please check for updates again later.", kCaption, MB_OK,
                     res::IDI_UPDATES);
}

void CLSDiagnosticDlg::OpenManual() {
    // Zero stands unless the registry supplies a value, and only 1 selects kBlackManual.
    int consoleType = 0;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, consoleType, 0);
    platform::DesktopOpener::Outcome outcome = platform::DesktopOpener::Outcome::NoFile;
    try {
        outcome = platform::DesktopOpener::open(InProgramFolder(consoleType == 1 ? kBlackManual : kManual));
    } catch (const std::exception&) {
        // An exception while the path is worked out or opened is treated like a missing file, so
        // the operator gets the message below instead of the dialog failing.
        outcome = platform::DesktopOpener::Outcome::NoFile;
    }
    if (outcome == platform::DesktopOpener::Outcome::Started) return;
    ScreenMessageBox(this,
                     "There was a problem opening the Korvane User Manual. \r\nAdobe Acrobat Reader or the manual cannot "
                     "be found. Please install Acrobat Reader first then click User Manual.",
                     "Korvane User Manual", MB_OK, res::IDI_WARNING);
}

void CLSDiagnosticDlg::AskExit(int mode, const char* text, const char* caption, UINT icon) {
    // Closing the box or answering No leaves everything as it is; only IDYES goes on to the exit
    // target.
    if (ScreenMessageBox(this, text, caption, MB_YESNO, icon) != IDYES) return;
    if (m_pExit != nullptr) m_pExit->BeginExit(mode, this);
}

BOOL CLSDiagnosticDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_TAB)) {
        const CWnd* focus = CWnd::GetFocus();
        const HWND focused = focus != nullptr ? focus->GetSafeHwnd() : nullptr;
        // Stays -1 when the focus is on something other than a picture button, such as the list.
        // Both keys then go to the base's usual dialog handling.
        int at = -1;
        for (int b = 0; b < kButtons; ++b)
            if (focused != nullptr && m_Buttons[static_cast<std::size_t>(b)].GetSafeHwnd() == focused) at = b;
        if (msg->wParam == VK_RETURN && at >= 0) {
            Act(static_cast<Button>(at));
            // TRUE marks the key as used up, so the dialog manager does not also take Enter as its
            // default button.
            return TRUE;
        }
        if (msg->wParam == VK_TAB && at >= 0) {
            // The next shown button, past the close box.
            for (int step = 1; step <= kButtons; ++step) {
                // The remainder wraps the search round to the first button. With 11 buttons and
                // the focus on index 9, it tries 10, 0, 1 and so on. The last step comes back to
                // the start, so the focus stays put if no other button is shown.
                const int next = (at + step) % kButtons;
                CStaticBitmapButton& button = m_Buttons[static_cast<std::size_t>(next)];
                // The visibility test also passes over whichever of Revision Notes and Panel
                // Display is hidden at the time.
                if (next == CloseBox || !button.IsWindowVisible()) continue;
                button.SetFocus();
                return TRUE;
            }
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CLSDiagnosticDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    // A disabled dialog, as it is while a modal box has it as owner, counts as inactive even when
    // it is told it was activated.
    const bool active = state != WA_INACTIVE && IsWindowEnabled();
    // The bar is repainted only when its look really changes.
    if (active != m_bActive) {
        m_bActive = active;
        InvalidateRect(&m_rcTitle, FALSE);
    }
    CDialog::OnActivate(state, other, minimized);
}

HBRUSH CLSDiagnosticDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
    if (ctlColor != CTLCOLOR_STATIC) return brush;
    dc->SetBkMode(TRANSPARENT);
    // The hollow brush paints nothing, so the dialog's background shows behind the labels. It is a
    // stock object and needs no deleting.
    return static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
}

BOOL CLSDiagnosticDlg::OnEraseBkgnd(CDC* dc) {
    dc->FillSolidRect(&m_rcClient, kBackColour);
    // The list draws only its rows: below them it shows its own white.
    if (m_List.GetSafeHwnd() != nullptr) {
        CRect list;
        m_List.GetWindowRect(&list);
        // GetWindowRect gives screen coordinates, while the fill needs the dialog's own.
        ScreenToClient(&list);
        dc->FillSolidRect(&list, CDiagnosticListBox::kBackColour);
    }
    return TRUE;
}

void CLSDiagnosticDlg::OnPaint() {
    CPaintDC dc(this);
    CBitmap& picture = m_bActive ? m_bmpActive : m_bmpInactive;
    BITMAP bm{};
    picture.GetBitmap(&bm);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* oldBitmap = memory.SelectObject(&picture);
    // Stretches the whole caption picture over the bar, so one bitmap suits any dialog width.
    dc.StretchBlt(m_rcTitle.left, m_rcTitle.top, m_rcTitle.Width(), m_rcTitle.Height(), &memory, 0, 0, bm.bmWidth,
                  bm.bmHeight, SRCCOPY);
    // The picture must leave the memory DC before the DC is deleted, since a bitmap can be
    // selected into only one DC at a time and the next paint needs it again.
    if (oldBitmap != nullptr) memory.SelectObject(oldBitmap);
    memory.DeleteDC();
    CFont* oldFont = dc.SelectObject(&m_fontTitle);
    CRect text = m_rcTitle;
    text.left += 3;
    // Keeps long titles off the close box. With a client width of 603 the bar ends at 602 and the
    // text at 582, 8 pixels before the box at 590.
    text.right -= 20;
    dc.SetTextColor(m_bActive ? kTitleActive : kTitleInactive);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_strTitle, &text, DT_VCENTER | DT_SINGLELINE);
    if (oldFont != nullptr) dc.SelectObject(oldFont);
}

LRESULT CLSDiagnosticDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Worked out for every message but used only for the mouse ones. The macros keep the sign,
    // which matters when a captured mouse moves left of or above the window and the coordinates
    // turn negative.
    const CPoint point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    switch (msg) {
        case WM_LBUTTONDOWN: m_Drag.Press(*this, m_rcTitle, point); break;
        case WM_MOUSEMOVE: m_Drag.Move(*this, wp, point); break;
        case WM_LBUTTONUP:
            // Capture is given up only when Release reports true, so an ordinary button release
            // leaves it alone.
            if (m_Drag.Release()) ReleaseCapture();
            break;
        default: break;
    }
    // Mouse messages go on to the base as well; the drag only watches them.
    return CDialog::WindowProc(msg, wp, lp);
}

}  // namespace korvane
