/*
 * Runs a modal dialog that finds the COM port of a USB serial cable, stores its number for the
 * current user and offers a restart. Run sets the mode and port lister, and the mode then selects
 * the registry value, its no-port number and the device name in the messages. The three buttons
 * arrive through one message handler; a driver installation that was seen running leads straight
 * into a re-scan. Long steps share one progress window, pumped by loops on the GUI thread, so
 * messages are still handled while a method has not yet returned.
 */
#include "deskscreen/pages/settings/FireWireUSBOptions.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/names/FolderNames.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/process/ProcessControl.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/UsbSerialPictureIds.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/MessageMap.h"
#include "platform/process/DesktopOpener.h"
#include "platform/system/Clock.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

using U = CFireWireUSBOptions;
namespace fs = std::filesystem;

constexpr const char* kUsbDescription = platform::SerialPortList::kUsbDescription;
// The driver process is looked for every this many milliseconds of a progress run (a look
// walks the process table, too dear for every millisecond).
constexpr std::uint64_t kProcessLookMs = 100;
// After the run, how often and how far apart the end of the driver process is looked for.
constexpr int kEndChecks = 50;
// Together with kEndChecks this limits the wait for the driver process to 50 x 100 ms, or 5
// seconds.
constexpr std::uint32_t kEndCheckMs = 100;
constexpr std::uint32_t kRestartWaitMs = 1000;

constexpr const char* kInstallCaption = "Install USB Serial Driver";
constexpr const char* kHelpCaption = "USB Serial Driver Install Help";

// Only the fixed text and the frame are in the template. OnInitDialog creates the three buttons
// with rectangles of its own, so a layout change here has to be matched there.
constexpr DialogItem kItems[] = {
    LTEXT("- Click 'Auto Install' to install the USB Serial Driver.\n"
          "- 'Auto-Install' also auto-scans USB Serial Connection.\n"
          "- Click 'Re-Scan USB' to scan USB Serial Connection.\n"
          "[Use 'Manual Install' to manually install USB Serial Driver.]",
          -1, 4, 2, 207, 34),
    GROUPBOX(" USB Serial Driver Installation ", -1, 71, 39, 138, 31),
};

constexpr DialogTemplate kTemplate{U::IDD,
                                   DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   0,
                                   0,
                                   0,
                                   215,
                                   76,
                                   U::kCaption,
                                   "MS Shell Dlg",
                                   8,
                                   kItems};

// Joins the two names without adding a separator, so ProgramFolder has to end in one. The result
// is a suite path; file checks and the guide pass it through mapPath first.
std::string ProgramFile(const char* name) { return std::string(ProgramFolder) + name; }

}  // namespace

BEGIN_MESSAGE_MAP(CFireWireUSBOptions, CBGKorvaneDialog)
    ON_WM_CLOSE()
    ON_MESSAGE(WM_BITMAPBUTTON, &CFireWireUSBOptions::OnBitmapButton)
END_MESSAGE_MAP()

CFireWireUSBOptions::CFireWireUSBOptions(CWnd* parent)
    : CBGKorvaneDialog(IDD, parent), m_Folders(platform::SerialPortFolders::system()) {
    // The base constructor receives only the IDD, so the template has to be registered under it
    // before DoModal builds the window.
    CResources::AddDialog(kTemplate);
}

CFireWireUSBOptions::~CFireWireUSBOptions() { CloseProgress(); }

// Mode and lister are set between construction and DoModal because OnInitDialog already reads the
// mode. The dialog's result is dropped: what the operator achieved is in the registry.
void CFireWireUSBOptions::Run(CWnd* parent, int mode, PortLister lister) {
    CFireWireUSBOptions dialog(parent);
    dialog.m_nMode = mode;
    dialog.m_ListPorts = std::move(lister);
    dialog.DoModal();
}

const char* CFireWireUSBOptions::PortValueName() const {
    return m_nMode == kPreampMode ? kPreampPortValue : kFireWirePortValue;
}

// Has to test the mode the same way as PortValueName, since WritePort stores this number under
// that name. Any mode other than kPreampMode counts as FireWire.
int CFireWireUSBOptions::NoPortValue() const { return m_nMode == kPreampMode ? kPreampNoPort : kFireWireNoPort; }

CStaticBitmapButton& CFireWireUSBOptions::Button(Id id) {
    if (id == AutoInstallButton) return m_AutoInstall;
    if (id == ManualInstallButton) return m_ManualInstall;
    return m_Rescan;
}

BOOL CFireWireUSBOptions::OnInitDialog() {
    CBGKorvaneDialog::OnInitDialog();
    m_strDevice = m_nMode == kPreampMode ? "Q290" : "FireWire";
    constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY;
    m_Rescan.Create("", kStyle, CRect(7, 80, 98, 103), this, RescanButton);
    m_Rescan.LoadBitmaps(res::IDB_USB_RESCAN, res::IDB_USB_RESCAN_PRESSED);
    m_AutoInstall.Create("", kStyle, CRect(115, 80, 206, 103), this, AutoInstallButton);
    m_AutoInstall.LoadBitmaps(res::IDB_USB_AUTO_INSTALL, res::IDB_USB_AUTO_INSTALL_PRESSED);
    m_ManualInstall.Create("", kStyle, CRect(215, 80, 306, 103), this, ManualInstallButton);
    m_ManualInstall.LoadBitmaps(res::IDB_USB_MANUAL_INSTALL, res::IDB_USB_MANUAL_INSTALL_PRESSED);
    return TRUE;
}

void CFireWireUSBOptions::OnClose() { EndDialog(IDOK); }

// The LPARAM is the address of the button that was pressed. It is only compared with the three
// members, and an unknown sender is ignored.
LRESULT CFireWireUSBOptions::OnBitmapButton(WPARAM, LPARAM button) {
    auto* sender = reinterpret_cast<CStaticBitmapButton*>(button);
    if (sender == &m_Rescan) ReScan();
    else if (sender == &m_AutoInstall) AutoInstall();
    else if (sender == &m_ManualInstall) ManualInstall();
    return 0;
}

int CFireWireUSBOptions::Box(const std::string& text, const std::string& caption, UINT buttons, UINT icon) {
    return ScreenMessageBox(this, text, caption, buttons, icon);
}

// Shows the progress window for kProgressMs or until it is cancelled, calling each on every pass.
// Nothing is returned, so a cancel only shortens the run and the caller goes on with its next
// step. With keepOpen the window stays up and the caller must close it.
void CFireWireUSBOptions::RunProgress(const std::string& text, const std::function<void()>& each, bool keepOpen) {
    CloseProgress();
    m_pProgress = std::make_unique<CProgressWnd>(this, "Velk Korvane", TRUE);
    m_pProgress->GoModal("Progress", TRUE);
    m_pProgress->StopTimer();
    m_pProgress->SetRange(0, kProgressMs, 1);
    m_pProgress->SetText(text);
    m_pProgress->StartTimer(kProgressMs);
    const std::uint64_t start = platform::uptimeMs();
    for (;;) {
        const std::uint64_t elapsed = platform::uptimeMs() - start;
        // Time is measured from the uptime clock and not by counting passes, so a slow callback or
        // a busy message pump does not lengthen the run by more than that one pass.
        if (m_pProgress->m_bCancelled || elapsed > static_cast<std::uint64_t>(kProgressMs)) break;
        m_pProgress->SetPos(static_cast<int>(elapsed));
        if (each) each();
        if (m_OnProgressStep) m_OnProgressStep(*m_pProgress);
        // The loop holds the GUI thread, so without this pump the window would not repaint and a
        // press on Cancel would not be seen.
        m_pProgress->PeekAndPump();
        platform::sleepMs(1);
    }
    m_pProgress->SetPos(kProgressMs);
    if (!keepOpen) CloseProgress();
}

void CFireWireUSBOptions::WaitForDriverEnd() {
    // The installer is another program: while it finishes, the GUI thread goes on serving the
    // console links and the windows between the looks, with the progress still shown.
    const std::uint64_t start = platform::uptimeMs();
    for (int check = 0; check < kEndChecks; ++check) {
        // Returns at the first look that does not find the process, so a driver that has already
        // ended or never ran costs no wait. Running out of looks returns just as quietly, and the
        // caller cannot tell the two apart.
        if (!FindProcessByName(kDriverProcess, 0)) return;
        // Each deadline counts from the common start: look 0 waits until 100 ms, look 49 until
        // 5000 ms. Time spent in the process lookup or the pump therefore does not add up.
        const std::uint64_t next = start + static_cast<std::uint64_t>(check + 1) * kEndCheckMs;
        while (platform::uptimeMs() < next) {
            if (m_pProgress) {
                if (m_OnProgressStep) m_OnProgressStep(*m_pProgress);
                m_pProgress->PeekAndPump();
            }
            platform::sleepMs(1);
        }
    }
}

void CFireWireUSBOptions::CloseProgress() {
    if (!m_pProgress) return;
    // OnCancel runs only for a window that still exists and was not cancelled already. The handle
    // is tested again afterwards because OnCancel may itself have destroyed the window. Calling
    // this with no progress open does nothing, so RunProgress and the destructor can call it
    // freely.
    if (!m_pProgress->m_bCancelled && m_pProgress->GetSafeHwnd() != nullptr) m_pProgress->OnCancel();
    if (m_pProgress->GetSafeHwnd() != nullptr) m_pProgress->DestroyWindow();
    m_pProgress.reset();
}

void CFireWireUSBOptions::WritePort(int value) {
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, PortValueName(), static_cast<std::uint32_t>(value));
}

void CFireWireUSBOptions::MultipleCables() {
    Box("Please Remove ALL USB Serial Cables except " + m_strDevice +
            " USB Cable.\r\nYou may reconnect all cables after Korvane Re-Scan has finished.\r\n"
            "Please select Re-Scan USB to start again.",
        "Multiple USB Serial Cables Detected", MB_OK, res::IDI_NOTICE);
    // Takes back the number ReScan may already have stored for the first cable. With adaptors on
    // ports 3 and 5, 3 is written first, and meeting 5 then brings the value back to no port.
    WritePort(NoPortValue());
}

void CFireWireUSBOptions::ReScan() {
    if (Box("Please Disconnect ALL USB Serial Cables from the Computer, and ONLY connect the " + m_strDevice +
                " USB Cable then click OK to contiue.",
            "USB Port Re-Scan", MB_OKCANCEL, res::IDI_CHOICE) != IDOK)
        return;
    // No callback is passed, so this run is purely a wait; the ports are listed after it ends.
    RunProgress("Scanning " + m_strDevice + " USB Serial Port.\nPlease Wait...");
    // Clears the old number before the search, so that every early return below leaves no port
    // stored instead of one from an earlier scan.
    WritePort(NoPortValue());

    std::vector<std::uint32_t> ports;
    std::vector<std::string> descriptions;
    // A missing or failing lister counts as an empty list, dropping anything it had partly filled
    // in. The search for unnumbered adaptors below still takes place.
    if (!m_ListPorts || !m_ListPorts(ports, descriptions, m_Folders)) {
        ports.clear();
        descriptions.clear();
    }
    int found = 0;
    // The two lists are parallel, and the shorter one sets the limit in case their lengths differ.
    const std::size_t count = std::min(ports.size(), descriptions.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (descriptions[i] != kUsbDescription) continue;
        if (found != 0) {
            MultipleCables();
            return;
        }
        WritePort(static_cast<int>(ports[i]));
        found = 1;
    }
    // An adaptor the kernel serves but no COM number reaches yet is a candidate too; when it is
    // the only one it is given the first free number, as an operator would link it.
    const std::vector<fs::path> unnumbered = platform::SerialPortList::unnumberedUsbDevices(m_Folders);
    // At this point found is 0 or 1. One numbered and one unnumbered adaptor add up to 2, which is
    // as ambiguous as two numbered ones.
    if (found + unnumbered.size() > 1) {
        MultipleCables();
        return;
    }
    if (found == 0 && unnumbered.size() == 1) {
        std::error_code error;
        // The adaptor gets its number first and is stored only if that worked; on failure the
        // value stays at no port and the box shows the system's reason.
        const auto number = platform::SerialPortList::linkFreeComNumber(m_Folders, unnumbered.front(), error);
        if (!number) {
            Box("The " + m_strDevice + " USB Cable was found at " + unnumbered.front().string() +
                    " but could not be given a COM port number: " + error.message() + ".",
                m_strDevice + " USB Serial Cable Not Detected", MB_OK, res::IDI_WARNING);
            return;
        }
        WritePort(*number);
        found = 1;
    }
    if (found == 0) {
        Box(m_strDevice + " USB Cable connection not found.\r\nConnect ONLY the " + m_strDevice +
                " USB Cable and click Re-Scan USB.",
            m_strDevice + " USB Serial Cable Not Detected", MB_OK, res::IDI_WARNING);
        return;
    }
    // The port is already stored here, so answering No keeps the result and only leaves out the
    // restart.
    if (Box("Please NOW reconnect all USB Serial Cables.\r\nKorvane software requires a restart to apply changes.\r\n"
            "Restart Korvane Software Now?",
            "USB Port Re-Scan Completed Successfully", MB_YESNO, res::IDI_CHOICE) != IDYES)
        return;
    RunProgress("Finishing " + m_strDevice + " USB Serial Port Scan.\nPlease Wait...");
    Restart();
}

// Posts a registered message to all top-level windows; programs that register the same name get
// the same message number. Posting does not wait for the receivers, and the sleep that follows
// blocks this thread without pumping.
void CFireWireUSBOptions::Restart() {
    ::korvane::PostMessage(HWND_BROADCAST, RegisterWindowMessage(MessageName::msgServiceControl), 0, 0);
    platform::sleepMs(kRestartWaitMs);
}

void CFireWireUSBOptions::AutoInstall() {
    const std::string installer = ProgramFile(kInstallerFile);
    std::error_code error;
    // With the error code form, a path that cannot be examined gives false instead of throwing,
    // and is reported like a missing installer.
    if (!fs::is_regular_file(platform::SuiteRoot::mapPath(installer), error)) {
        Box("Failed to find the USB Serial Driver Installer. Installer is missing or has been deleted. Please try "
            "re-installing the Korvane Software, then try 'Auto Install' again.",
            kInstallCaption, MB_OK, res::IDI_WARNING);
        return;
    }
    if (Box("Install the USB Serial Driver. Please Disconnect ALL USB Serial Cables from the Computer. You may "
            "reconnect all cables after the installation procedure. Click OK to continue.",
            kInstallCaption, MB_OKCANCEL, res::IDI_CHOICE) != IDOK)
        return;
    // By its path, with no arguments: nothing is handed to a shell.
    RestartProgramFromPath(installer, true, false);
    // Looked up once before the run, so a process that is already there counts. From then on seen
    // only goes from false to true, and a driver that ends during the run is still remembered.
    bool seen = FindProcessByName(kDriverProcess, 0);
    std::uint64_t lastLook = platform::uptimeMs();
    RunProgress(
        "Installing USB Serial Driver.\nPlease Wait...",
        [&] {
            // With the last look at 1000 ms, passes up to 1099 return here and the one at 1100
            // looks again. Once the process has been seen, the table is not walked any more.
            if (seen || platform::uptimeMs() - lastLook < kProcessLookMs) return;
            lastLook = platform::uptimeMs();
            seen = FindProcessByName(kDriverProcess, 0);
        },
        true);
    // Must come before CloseProgress, because the wait pumps messages through the window that
    // keepOpen left open.
    WaitForDriverEnd();
    CloseProgress();
    // Success is judged by the process having been seen, not by an exit code. ReScan then asks its
    // own question before it touches the stored port.
    if (seen) {
        ReScan();
        return;
    }
    Box("Failed to install the USB Serial Driver. Please Disconnect ALL USB Serial Cables from the Computer. You may "
        "reconnect all cables after the installation procedure. Click 'Auto Install' to try again.",
        kInstallCaption, MB_OK, res::IDI_WARNING);
}

void CFireWireUSBOptions::ManualInstall() {
    if (Box("This will show the instructions to install the USB Serial Driver manually. It is recommended you click "
            "'Auto Install' to auto-install the driver. Note: Adobe Acrobat Reader is required to view the Help file.",
            kHelpCaption, MB_OKCANCEL, res::IDI_CHOICE) != IDOK)
        return;
    Box(std::string("USB Drivers are located in the '") + std::string(ProgramFolder) + "' folder. Please extract the file '" +
            kDriverArchive + "' and follow the instructions in the Help file.",
        kHelpCaption, MB_OK, res::IDI_CHOICE);
    const fs::path guide = platform::SuiteRoot::mapPath(ProgramFile(kGuideFile));
    // Any outcome other than Started leads to the same box; the outcomes are not told apart.
    if (platform::DesktopOpener::open(guide) != platform::DesktopOpener::Outcome::Started)
        Box("There was a problem launching the Driver Install Help. Adobe Acrobat Reader not found. Please install "
            "Acrobat Reader first then launch the Install Help.",
            kHelpCaption, MB_OK, res::IDI_NOTICE);
}

}  // namespace korvane
