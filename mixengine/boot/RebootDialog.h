#pragma once
// The full-screen dialog (template 30051) shown while the console's processors reboot. It first
// gets the PC-side console programs into a known state (ends stale copies, starts the PC file
// server or the assignment program), waits the given seconds, attaches to the file-server link
// and then reads the console's report files every two seconds: "Engineering" holds "Reports
// dump", "SCS" and "CPS", whose new text goes, line by line, to five subsystem lists of three
// lines; readiness phrases and failures go to the main list. The software set in use and its
// build number are shown once. It ends with OK when the console reports that it is ready, with
// cancel when the operator presses Exit.
//
// The window lives on the GUI thread (a DoModal from the boot thread waits there); everything
// that waits on another process, the console programs' start signal and every exchange with the
// console's file server, runs on the dialog's own watch thread, which hands its findings to the
// window as posted messages. The countdown starts once the console programs are up and the link
// is attached; each poll is one timer tick, and the next poll is armed only when the watch thread
// has answered, so polls never overlap.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "framework/controls/ListBox.h"
#include "framework/controls/ProgressCtrl.h"
#include "framework/controls/Static.h"
#include "framework/dialogs/Dialog.h"
#include "framework/windows/WinConstants.h"
#include "mixengine/boot/ConsoleReportLines.h"
#include "mixengine/boot/ResizableDialog.h"
#include "platform/sync/NamedEvent.h"

namespace korvane {

class CFileServerLink;

class CRebootDialog : public CDialog, public CResizableDialog {
public:
    static constexpr UINT IDD = 30051;
    static constexpr int kFrame = 40031;
    static constexpr int kWarning = 40027;
    static constexpr int kMainList = CConsoleReportLines::kMainList;
    static constexpr int kRebooting = 40006;
    static constexpr int kPleaseWait = 40014;
    static constexpr int kCountdownBar = 40013;
    static constexpr int kPicture = 40030;
    static constexpr UINT kPictureBitmap = 30059;
    static constexpr UINT kFirstIcon = 30053;
    static constexpr UINT_PTR kWaitTimer = 0;
    static constexpr UINT_PTR kPollTimer = 1;
    static constexpr UINT_PTR kBlinkTimer = 2;
    static constexpr UINT kPollPeriodMs = 2000;
    static constexpr UINT kBlinkPeriodMs = 1000;
    static constexpr int kLinkTimeoutSeconds = 30;
    static constexpr std::uint32_t kProgramEventWaitMs = 20000;
    static constexpr int kMaxPollErrors = 20;
    // A poll reads at most this much new report text of one file; the rest follows next time.
    static constexpr std::uint32_t kMaxReportChunk = 65536;
    static constexpr std::size_t kListLines = 3;
    // Posted by the watch thread: the link is attached (wParam: open), a poll has ended.
    static constexpr UINT kAttachedMessage = WM_USER + 1;
    static constexpr UINT kPolledMessage = WM_USER + 2;

    static constexpr std::string_view kReportFolder = "Engineering";
    static constexpr std::string_view kSoftwareFolder = "System software";
    static constexpr std::string_view kNotAttached = "Could NOT Attach to the Desk....Check SPS Rack and Wiring!!";
    static constexpr std::string_view kCannotAccess = "<Cannot Access the SPS Rack HardDrive>";
    static constexpr std::string_view kPressExit = "Press the Exit button when the desk has finished booting...";
    static constexpr std::string_view kAccessBoxText =
        "Cannot Access the SPS Rack HardDrive. This could be due to several reasons:\n1 - The SPS rack is turned "
        "off.\n2 - The SPS rack harddive is faulty\n3 - There is a problem with power or the SCSI connection to the "
        "harddrive, or \n4 - The DRK410-300 card is faulty";
    static constexpr std::string_view kUnsupportedAssignText = "PC Assign is only supported on RZQ Tovren/K79/PXT";
    static constexpr std::string_view kProgramFolder = "\\bravik\\";

    CRebootDialog(bool directRead, int waitSeconds, CWnd* parent);
    ~CRebootDialog() override;

    BOOL DestroyWindow() override;

    // State for tests.
    int GetErrorCount() const { return m_nErrorCount; }
    bool SspErrorsSeen() const { return m_Lines.SspErrorsSeen(); }
    int GetCountdown() const { return m_nCountdown; }
    bool ConsoleRebootMode() const { return m_bConsoleRebootMode; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);

    LRESULT OnAttached(WPARAM open, LPARAM);
    LRESULT OnPolled(WPARAM, LPARAM);

    // Timer 1: asks the watch thread for one poll.
    void PollConsoleStatus();
    void AddLine(int list, const std::string& line);
    // The new text of one report file, read with that file's list current (none: unchanged).
    void ShowConsoleText(std::optional<int> list, const std::string& text);
    // Ends stale copies and picks the console program to start; nullopt (after the box) when the
    // console has no assignment program.
    std::optional<std::string> ChooseConsoleProgram();

    DECLARE_MESSAGE_MAP()

private:
    // What one poll found: the lines of the software in use, whether the report folder is there,
    // each report file's new text with its list, or the error that ended the poll.
    struct PollResult {
        std::vector<std::string> mainLines;
        bool reportsPresent = false;
        std::vector<std::pair<std::optional<int>, std::string>> texts;
        std::optional<std::string> error;
    };

    // The watch thread: starts the console program and waits for its signal, attaches the link,
    // then runs one poll per request until the dialog goes.
    void WatchConsole(HWND window, std::optional<std::string> program, int fileServerLink, bool clearLink);
    void StopWatching();
    PollResult PollLink();
    void ReadSoftwareInUse(std::vector<std::string>& lines);
    // One report file in the current folder: its new text, empty when it has not grown.
    std::string ReadReportFile(std::string_view name, std::size_t file);
    std::string ReadNewConsoleText(std::uint32_t& lastSize, std::uint32_t& position, std::uint32_t count,
                                   std::uint32_t newSize);

    CListBox m_MainList;
    CStatic m_Warning;
    CProgressCtrl m_Progress;
    std::array<CListBox, 5> m_SubsystemLists;  // 40112, 40009, 40007, 40010, 40008
    std::unique_ptr<CFileServerLink> m_pLink;
    bool m_bLinkOpen = false;
    int m_nWait;
    int m_nCountdown;
    std::array<std::uint32_t, 3> m_Position{};
    std::array<std::uint32_t, 3> m_LastSize{};
    int m_nBlinkPhase = 1;
    CConsoleReportLines m_Lines;
    int m_nErrorCount = 0;
    bool m_bFirstPoll = true;
    bool m_bConsoleRebootMode = false;
    bool m_bStartFileServer = false;
    bool m_bStartSlotPlanner = false;
    bool m_bStartPanelMapper = false;
    std::optional<platform::NamedEvent> m_ProgramEvent;
    // Ends the watch thread's wait for the console program when the dialog goes.
    std::optional<platform::NamedEvent> m_StopEvent;

    std::mutex m_WatchLock;
    std::condition_variable m_WatchWake;
    bool m_bPollWanted = false;
    bool m_bStopWatching = false;
    std::optional<PollResult> m_PollResult;
    std::thread m_Watcher;
};

}  // namespace korvane
