/*
 * Shows the progress of a console reboot while a watcher thread does the slow work on the
 * file-server link. OnInitDialog picks a helper program and starts WatchConsole, which launches
 * it, attaches the link and posts kAttachedMessage. After the wait time a timer asks for a poll;
 * the watcher reads the report files, leaves the outcome in m_PollResult under m_WatchLock and
 * posts kPolledMessage. OnPolled shows it and sets the timer again, so polls do not overlap. The
 * watcher touches no controls, and StopWatching must join it before the dialog's members go.
 */
#include "mixengine/boot/RebootDialog.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/base/DebugPrint.h"
#include "common/base/EventLogEntry.h"
#include "common/devices/GenericError.h"
#include "common/process/ConsolePrograms.h"
#include "common/process/ProcessControl.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/ServerSettings.h"
#include "framework/dialogs/DataExchange.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Rect.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"
#include "mixengine/base/EngineNames.h"
#include "mixengine/boot/ConsoleBoot.h"
#include "mixengine/console/FlashSettings.h"
#include "mixengine/fileserver/FileServerLink.h"
#include "platform/process/Thread.h"
#include "platform/system/NoCase.h"

namespace korvane {

namespace {

// The list controls in the order the dialog binds them.
constexpr std::array<int, 5> kSubsystemListIds{CConsoleReportLines::kConsoleList, CConsoleReportLines::kSspList,
                                               CConsoleReportLines::kFileServerList, CConsoleReportLines::kIoList,
                                               CConsoleReportLines::kAutomationList};

}  // namespace

// The two ON_MESSAGE entries are posted by the watcher thread but handled on the window's thread,
// which is why their handlers may use the controls.
BEGIN_MESSAGE_MAP(CRebootDialog, CDialog)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_MESSAGE(CRebootDialog::kAttachedMessage, &CRebootDialog::OnAttached)
    ON_MESSAGE(CRebootDialog::kPolledMessage, &CRebootDialog::OnPolled)
END_MESSAGE_MAP()

CRebootDialog::CRebootDialog(bool directRead, int waitSeconds, CWnd* parent)
    : CDialog(IDD, parent),
      m_pLink(std::make_unique<CFileServerLink>(directRead)),
      m_nWait(waitSeconds),
      m_nCountdown(waitSeconds) {
    try {
        m_ProgramEvent.emplace(
            platform::NamedEvent::create(engine_names::FileKeeperEventName, platform::ResetMode::Manual, false));
        // A manual-reset event stays set until it is reset, so an old signal would end the wait in
        // WatchConsole at once. If the event cannot be made, m_ProgramEvent stays empty and that
        // wait is skipped.
        m_ProgramEvent->reset();
    } catch (const std::exception& error) {
        DebugPrint("The file keeper's event cannot be made: %s\n", error.what());
    }
    ServerSettings settings;
    ReadServerSettings(settings);
    // Read once here, so the mode holds for the dialog's whole life. It selects the ready phrase
    // in Distribute and decides whether OnPolled puts up the press-exit text.
    m_bConsoleRebootMode = settings.MixEngineReboot;
    m_bStartFileServer = !settings.LinkLoopback[2];
    // PanelMapperLoopback alone turns on both this flag and the next. One true flag of the three
    // is enough for OnInitDialog to choose a console program.
    m_bStartSlotPlanner = settings.SlotPlannerEnable || settings.PanelMapperLoopback;
    m_bStartPanelMapper = settings.PanelMapperEnable || settings.PanelMapperLoopback;
}

CRebootDialog::~CRebootDialog() {
    // Must come first: the watcher uses the link, the events and the lock of this object, and
    // destroying a joinable std::thread would end the program.
    StopWatching();
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

// The watcher can block in three places: on the condition variable, on the program's event and in
// a link read. Each is woken here in turn before the join. The flag is set under m_WatchLock so
// that the watcher cannot test it, miss the change and then sleep through the notify.
void CRebootDialog::StopWatching() {
    {
        std::lock_guard lock(m_WatchLock);
        m_bStopWatching = true;
    }
    m_WatchWake.notify_all();
    if (m_StopEvent) m_StopEvent->set();
    // Ends a read that waits on the console.
    m_pLink->Abort();
    if (m_Watcher.joinable()) m_Watcher.join();
    // Removed only after the join, because the watcher may wait on this event until then.
    if (m_StopEvent) platform::NamedEvent::remove(m_StopEvent->name());
}

void CRebootDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kMainList, m_MainList);
    DDX_Control(dx, kWarning, m_Warning);
    DDX_Control(dx, kCountdownBar, m_Progress);
    // Control i is bound to the id at index i; AddLine relies on the same pairing to find the box
    // for a list id.
    for (std::size_t i = 0; i < kSubsystemListIds.size(); ++i) DDX_Control(dx, kSubsystemListIds[i], m_SubsystemLists[i]);
}

int CRebootDialog::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1) return -1;
    m_Lines.SetCurrentList(CConsoleReportLines::kFileServerList);
    return 0;
}

// Ends the running console programs, then names the one to start. Without the panel mapper it is
// FileKeeper; otherwise the console type decides: 2, 5 and 7 give PanelMapperPXT, 3 gives
// PanelMapper, and another type, say 4, shows a box and returns nullopt.
std::optional<std::string> CRebootDialog::ChooseConsoleProgram() {
    ConsolePrograms::KillConsolePrograms(ConsolePrograms::kAnyCaller, false);
    if (!m_bStartPanelMapper) return "FileKeeper";
    const int type = GetConsoleConfiguration().BravikConsoleType;
    if (type == 2 || type == 5 || type == 7) return "PanelMapperPXT";
    if (type == 3) return "PanelMapper";
    korvane::MessageBox(m_hWnd, kUnsupportedAssignText, "", MB_OK);
    return std::nullopt;
}

// The watcher thread's body. It gets the window handle and the link settings by value, reports
// back by posted messages only, and after the start-up steps serves one poll per request until
// m_bStopWatching is set.
void CRebootDialog::WatchConsole(HWND window, std::optional<std::string> program, int fileServerLink,
                                 bool clearLink) {
    platform::Thread::setCurrentName("RebootWatch");
    if (program) {
        const std::string folder = CConsoleBoot::GetBootDrive() + std::string(kProgramFolder);
        // A program that does not start is logged but does not end the watch; the link is still
        // tried.
        if (StartProgram(folder, *program, {}, false) != ProgramStart::Started) {
            const std::string text = "The console program " + folder + *program + " is not installed: not started";
            DebugPrint("%s\n", text.c_str());
            CEventLogEntry().LogWarning(text);
        }
        if (m_ProgramEvent) {
            std::optional<std::size_t> woken;
            try {
                if (m_StopEvent) {
                    platform::NamedEvent* events[] = {&*m_ProgramEvent, &*m_StopEvent};
                    // The result is the index of the event that fired, 0 for the program and 1 for
                    // the stop, or nullopt on a time-out. A stop is not told apart here: the
                    // m_bStopWatching check further down catches it.
                    woken = platform::NamedEvent::waitAny(events, std::chrono::milliseconds(kProgramEventWaitMs));
                } else {
                    woken = m_ProgramEvent->wait(std::chrono::milliseconds(kProgramEventWaitMs))
                                ? std::optional<std::size_t>(0)
                                : std::nullopt;
                }
            } catch (const std::exception& error) {
                DebugPrint("The wait for the console program failed: %s\n", error.what());
            }
            if (!woken)
                DebugPrint("The console program did not signal %s\n",
                           std::string(engine_names::FileKeeperEventName).c_str());
        }
    }
    bool open = false;
    {
        std::lock_guard lock(m_WatchLock);
        // A stop that came during the wait ends the thread here, before it attaches to the link.
        if (m_bStopWatching) return;
    }
    try {
        m_pLink->Attach(fileServerLink);
        if (m_pLink->IsOpen()) {
            if (clearLink) m_pLink->ClearLink();
            m_pLink->SetTimeout(kLinkTimeoutSeconds);
        }
        // Asked again after ClearLink and SetTimeout, so the posted flag gives the state they
        // left. An exception on the way leaves open false.
        open = m_pLink->IsOpen();
    } catch (const std::exception& error) {
        DebugPrint("The reboot dialog cannot attach to the file-server link: %s\n", error.what());
    }
    // Posted on failure too: OnAttached starts the timers either way, and the wait timer then
    // tells the operator that there is no link.
    korvane::PostMessage(window, kAttachedMessage, open ? 1 : 0, 0);
    for (;;) {
        {
            std::unique_lock lock(m_WatchLock);
            // The predicate is tested before sleeping, so a request made before the watcher
            // arrives here is not lost.
            m_WatchWake.wait(lock, [this] { return m_bPollWanted || m_bStopWatching; });
            if (m_bStopWatching) return;
            m_bPollWanted = false;
        }
        // Runs without the lock; otherwise PollConsoleStatus and StopWatching would block the
        // window's thread for as long as a link read takes.
        PollResult result = PollLink();
        {
            std::lock_guard lock(m_WatchLock);
            if (m_bStopWatching) return;
            // Stored before the message is posted, so OnPolled finds it.
            m_PollResult = std::move(result);
        }
        korvane::PostMessage(window, kPolledMessage, 0, 0);
    }
}

BOOL CRebootDialog::OnInitDialog() {
    ServerSettings settings;
    ReadServerSettings(settings);
    CDialog::OnInitDialog();
    // An empty program means two things: if no flag asks for one, the watcher starts without it;
    // if ChooseConsoleProgram found no match, the dialog stops setting up.
    std::optional<std::string> program;
    if (m_bStartFileServer || m_bStartSlotPlanner || m_bStartPanelMapper) {
        program = ChooseConsoleProgram();
        if (!program) {
            // No link, no timers, no layout: the operator leaves with Exit.
            if (CWnd* exit = GetDlgItem(IDCANCEL)) exit->ShowWindow(SW_SHOW);
            return FALSE;
        }
    }
    m_Warning.ShowWindow(SW_HIDE);
    try {
        static std::atomic<unsigned> dialogs{0};
        // The process id and a counter keep the names apart: the second dialog of process 1234
        // gets "RebootDialogStop.1234.2".
        m_StopEvent.emplace(platform::NamedEvent::create(
            "RebootDialogStop." + std::to_string(::getpid()) + "." + std::to_string(++dialogs),
            platform::ResetMode::Manual, false));
    } catch (const std::exception& error) {
        // The wait for the console program then runs its full time when the dialog goes early.
        DebugPrint("The reboot dialog's stop event cannot be made: %s\n", error.what());
    }
    // Started after the stop event is made, because the watcher reads m_StopEvent without a lock.
    m_Watcher = std::thread(&CRebootDialog::WatchConsole, this, GetSafeHwnd(), program,
                            settings.LinkNumber[ServerSettings::FileServerLink],
                            settings.LinkType[ServerSettings::FileServerLink] != 1);

    CRect client;
    GetClientRect(&client);
    // The layout is set up while the dialog still has its first size; the resize by SetWindowPos
    // below then reaches LayoutChildren through OnSize.
    StartLayout(this, client.Width(), client.Height());
    for (CWnd* child = GetWindow(GW_CHILD); child != nullptr; child = child->GetNextWindow()) {
        const DWORD type = child->GetStyle() & SS_TYPEMASK;
        // The cast is needed besides the style test, since the same low style bits mean other
        // things on controls such as buttons.
        const bool picture = dynamic_cast<CStatic*>(child) != nullptr && (type == SS_ICON || type == SS_BITMAP);
        AddChild(child->GetSafeHwnd(), picture ? kPositionsScale : kFullyProportional);
    }

    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    int width = info.rcMonitor.right - info.rcMonitor.left;
    const int height = info.rcMonitor.bottom - info.rcMonitor.top;
    const int virtualWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int virtualHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (GetSystemMetrics(SM_CMONITORS) < 2 && virtualHeight > 0) {
        const double ratio = static_cast<double>(virtualWidth) / virtualHeight;
        // A single monitor about twice as wide as high gets a dialog over its left half: 2560 x
        // 1280 gives 2.0 and a width of 1280, while 1920 x 1080 gives 1.78 and keeps its full
        // width.
        if (ratio > 1.95 && ratio < 2.05) width /= 2;
    }
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
    return TRUE;
}

void CRebootDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutChildren(cx, cy);
}

LRESULT CRebootDialog::OnAttached(WPARAM open, LPARAM) {
    // The console programs are up and the link is attached: the wait for the console starts.
    m_bLinkOpen = open != 0;
    m_Progress.SetRange32(0, m_nWait);
    m_Progress.SetPos(m_nWait);
    // The wait is in seconds and SetTimer takes milliseconds: 60 becomes 60000.
    SetTimer(kWaitTimer, static_cast<UINT>(m_nWait) * 1000);
    SetTimer(kBlinkTimer, kBlinkPeriodMs);
    return 0;
}

void CRebootDialog::OnTimer(UINT_PTR id) {
    switch (id) {
        case kWaitTimer:
            // Makes the wait timer a one-shot. With an open link it hands over to the poll timer;
            // without one no poll is ever started.
            KillTimer(kWaitTimer);
            if (m_bLinkOpen) {
                SetTimer(kPollTimer, kPollPeriodMs);
            } else {
                AddLine(kMainList, std::string(kNotAttached));
                // The operator's only way out.
                if (CWnd* exit = GetDlgItem(IDCANCEL)) exit->ShowWindow(SW_SHOW);
            }
            break;
        case kPollTimer: PollConsoleStatus(); break;
        case kBlinkTimer:
            if (CWnd* rebooting = GetDlgItem(kRebooting)) rebooting->ShowWindow(m_nBlinkPhase == 1 ? SW_SHOW : SW_HIDE);
            m_nBlinkPhase = m_nBlinkPhase == 1 ? 0 : 1;
            // Tested after the phase has flipped, so the warning shows while the rebooting text is
            // hidden and the other way round.
            if (m_Lines.SspErrorsSeen()) m_Warning.ShowWindow(m_nBlinkPhase == 1 ? SW_SHOW : SW_HIDE);
            // Counts blink ticks, apart from the wait timer. From 3 the bar is set to 3, 2 and 1,
            // and the fourth tick hides it together with the please-wait text.
            if (m_nCountdown > 0) {
                m_Progress.SetPos(m_nCountdown);
                --m_nCountdown;
            } else {
                if (CWnd* wait = GetDlgItem(kPleaseWait)) wait->ShowWindow(SW_HIDE);
                m_Progress.ShowWindow(SW_HIDE);
            }
            break;
        default: break;
    }
    CDialog::OnTimer(id);
}

BOOL CRebootDialog::DestroyWindow() {
    if (GetSafeHwnd() != nullptr) {
        KillTimer(kPollTimer);
        KillTimer(kBlinkTimer);
    }
    return CDialog::DestroyWindow();
}

void CRebootDialog::AddLine(int list, const std::string& line) {
    if (list == kMainList) {
        const int index = m_MainList.AddString(line.c_str());
        // Selecting the new line scrolls it into view.
        m_MainList.SetCurSel(index);
        return;
    }
    for (std::size_t i = 0; i < kSubsystemListIds.size(); ++i) {
        if (kSubsystemListIds[i] != list) continue;
        CListBox& box = m_SubsystemLists[i];
        // A full list drops its oldest line first, so it never grows past kListLines here; the
        // main list has no such limit.
        if (box.GetCount() >= static_cast<int>(kListLines)) box.DeleteString(0);
        box.AddString(line.c_str());
    }
}

// Runs on the watcher thread during the first poll and adds lines for the main list. Whatever is
// not found ends it early with the lines gathered so far, and the link may be left inside a
// subfolder, so PollLink goes back to the root afterwards.
void CRebootDialog::ReadSoftwareInUse(std::vector<std::string>& lines) {
    const CFlashSettings flash;
    if (flash.GetBootStore() == 1) {
        lines.emplace_back("Currently booting from FLASH RAM.");
        lines.emplace_back("The software on the hard disk will be ignored.");
        return;
    }
    if (!m_pLink->Exists(kSoftwareFolder)) return;
    m_pLink->ChangeDirectory(kSoftwareFolder);
    std::vector<std::string> names;
    std::vector<std::string> notes;
    m_pLink->ListNames(names, notes);
    const auto use = std::find_if(names.begin(), names.end(), [](const std::string& n) { return platform::equalsNoCase(n, "#use"); });
    if (use == names.end()) return;
    // names and notes run in parallel, and the note of "#use" holds the name of the set in use.
    // With the note "V5" and an entry "V5" noted "Live", the line reads "Currently running V5
    // (Live)".
    const std::string inUse = notes[static_cast<std::size_t>(use - names.begin())];
    const auto set = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return platform::equalsNoCase(n, inUse); });
    if (set == names.end()) return;
    const std::string& setNote = notes[static_cast<std::size_t>(set - names.begin())];
    lines.push_back("Currently running " + inUse + (setNote.empty() ? "" : " (" + setNote + ")"));
    if (!m_pLink->Exists(*set)) return;
    m_pLink->ChangeDirectory(*set);
    m_pLink->ChangeDirectory("Buildnum");
    std::vector<std::uint8_t> bytes;
    m_pLink->ReadWholeFile(bytes);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t is = text.find(" IS ");
    if (text.empty() || is == std::string::npos) return;
    std::string build = text.substr(is + 4, 10);
    // "Build IS 1234:05" gives "1234:05" after the " IS " and "1234" here. Without a colon find
    // returns npos and up to ten characters are kept.
    build = build.substr(0, build.find(':'));
    if (!build.empty()) lines.push_back("Version : " + build);
}

// Returns what was added to a report file since the last poll; file is its index in m_LastSize and
// m_Position. With 500 bytes seen and a size of 620 it asks for 120; with a size of 80 it starts
// again from 0. That reset also keeps the unsigned subtraction from wrapping.
std::string CRebootDialog::ReadReportFile(std::string_view name, std::size_t file) {
    m_pLink->ChangeDirectory(name);
    std::uint32_t size = 0;
    m_pLink->GetFileSize(size);
    if (size < m_LastSize[file]) {
        // The console started the file again.
        m_LastSize[file] = 0;
        m_Position[file] = 0;
    }
    std::string text;
    if (size != m_LastSize[file])
        text = ReadNewConsoleText(m_LastSize[file], m_Position[file], size - m_LastSize[file], size);
    // Back to the report folder, where PollLink looks for the next file.
    m_pLink->ParentDirectory();
    return text;
}

CRebootDialog::PollResult CRebootDialog::PollLink() {
    PollResult result;
    try {
        m_pLink->RootDirectory();
        if (m_bFirstPoll) {
            // Cleared before the read, so an error in there does not repeat it at the next poll.
            m_bFirstPoll = false;
            ReadSoftwareInUse(result.mainLines);
        }
        m_pLink->RootDirectory();
        if (m_pLink->Exists(kReportFolder)) {
            m_pLink->ChangeDirectory(kReportFolder);
            if (m_pLink->Exists("Reports dump")) {
                result.reportsPresent = true;
                // nullopt lets the prefixes in the text choose the list; the "SCS" and "CPS" files
                // start on a fixed list instead.
                result.texts.emplace_back(std::nullopt, ReadReportFile("Reports dump", 0));
                if (m_pLink->Exists("SCS"))
                    result.texts.emplace_back(CConsoleReportLines::kFileServerList, ReadReportFile("SCS", 1));
                if (m_pLink->Exists("CPS"))
                    result.texts.emplace_back(CConsoleReportLines::kConsoleList, ReadReportFile("CPS", 2));
            }
        }
    } catch (const CGenericError& error) {
        // What was read before the error stays in result and is still shown.
        std::string text;
        error.GetText(text);
        result.error = text;
    }
    return result;
}

void CRebootDialog::PollConsoleStatus() {
    // Stopped until OnPolled has shown the result, so a slow link does not pile up requests.
    KillTimer(kPollTimer);
    {
        std::lock_guard lock(m_WatchLock);
        m_bPollWanted = true;
    }
    m_WatchWake.notify_all();
}

LRESULT CRebootDialog::OnPolled(WPARAM, LPARAM) {
    std::optional<PollResult> result;
    {
        std::lock_guard lock(m_WatchLock);
        // Takes the result and leaves the member empty under the lock, ready for the watcher's
        // next one.
        result.swap(m_PollResult);
    }
    if (!result) return 0;
    for (const std::string& line : result->mainLines) AddLine(kMainList, line);
    if (result->reportsPresent) {
        if (CWnd* exit = GetDlgItem(IDCANCEL)) exit->ShowWindow(SW_SHOW);
        if (!m_bConsoleRebootMode) SetDlgItemText(kRebooting, kPressExit);
    }
    for (const auto& [list, text] : result->texts) ShowConsoleText(list, text);
    if (result->error) {
        AddLine(kMainList, std::string(kCannotAccess));
        AddLine(kMainList, "Error" + *result->error);
        // Counts errors in a row, as a poll without one resets it. Past the limit the box comes up
        // at each further error, and no poll runs while it is open because the timer is set below.
        if (++m_nErrorCount > kMaxPollErrors) {
            // Without the link's report files the operator may give up: Exit is the way out.
            if (CWnd* exit = GetDlgItem(IDCANCEL)) exit->ShowWindow(SW_SHOW);
            korvane::MessageBox(m_hWnd, kAccessBoxText, "Error", MB_OK | MB_ICONERROR);
        }
    } else {
        m_nErrorCount = 0;
    }
    // The window may have gone while the message box was open.
    if (GetSafeHwnd() != nullptr) SetTimer(kPollTimer, kPollPeriodMs);
    return 0;
}

// The "SCS" and "CPS" texts borrow the shared current list and give it back. If the main report
// stopped under "SPS>", its next line without a prefix still goes to that list.
void CRebootDialog::ShowConsoleText(std::optional<int> list, const std::string& text) {
    if (text.empty()) return;
    const int previous = m_Lines.GetCurrentList();
    if (list) m_Lines.SetCurrentList(*list);
    const CConsoleReportLines::Distribution lines = m_Lines.Distribute(text, m_bConsoleRebootMode);
    // Posted, not sent, so the lines below are added before the dialog handles IDOK.
    if (lines.ready) PostMessage(WM_COMMAND, IDOK, 0);
    for (const auto& [to, line] : lines.entries) AddLine(to, line);
    if (list) m_Lines.SetCurrentList(previous);
}

std::string CRebootDialog::ReadNewConsoleText(std::uint32_t& lastSize, std::uint32_t& position, std::uint32_t count,
                                              std::uint32_t newSize) {
    count = std::min(count, kMaxReportChunk);
    std::string text(count, '\0');
    const std::uint32_t got =
        m_pLink->Read(reinterpret_cast<std::uint8_t*>(text.data()), position, count);
    text.resize(got);
    // The read advanced the position; a chunk cut at the limit leaves the rest for the next poll.
    static_cast<void>(newSize);
    // Set to the position reached, not to the file's size, so an unread rest counts as growth. If
    // the limit were 4096, a file of 10000 bytes would be read as 4096, 4096 and 1808 over three
    // polls.
    lastSize = position;
    return text;
}

}  // namespace korvane
