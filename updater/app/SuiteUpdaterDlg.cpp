/*
 * Runs one online update from check to restart. OnInitDialog goes on only while the DeskScreen
 * process is running, then starts a worker thread on RunUpdate. CheckAndDownload fetches and
 * checks the release files and returns a result code: 0 leads to Install, any other code to a
 * message box. Install tells the suite to exit, runs the installer and hands over to RestartSuite;
 * CleanUp comes last because the installer lies in the folder it removes. The GUI thread and the
 * worker share atomics, and m_CancelMutex with m_CancelChanged lets a Cancel click cut the restart
 * countdown short.
 */
#include "updater/app/SuiteUpdaterDlg.h"

#include <filesystem>
#include <fstream>

#include <fmt/printf.h>

#include "common/base/EventLogEntry.h"
#include "common/names/FolderNames.h"
#include "common/names/ProcessNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/process/ProcessControl.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/MessageMap.h"
#include "platform/system/Clock.h"
#include "updater/app/UpdateList.h"
#include "updater/app/UpdaterResources.h"
#include "updater/check/CompareVersions.h"
#include "updater/check/ComputeFileMd5.h"
#include "updater/check/InstallerRun.h"
#include "updater/check/InstallerSignature.h"
#include "updater/check/ReleaseText.h"
#include "updater/check/SignedReleaseRecord.h"
#include "updater/check/UpdateFolder.h"

namespace korvane {

namespace {

using Status = UpdateTransfer::Status;
using namespace updater_res;

// The most of the version text file read for its first line.
constexpr std::size_t kVersionLineLimit = 256;

// Reads one block and trims it to the bytes that really came, since a file shorter than
// kVersionLineLimit ends the read early: an 8-byte file leaves 8 bytes, not 256 with trailing
// zeros. A file that cannot be opened gives a count of 0, so FirstLine gets an empty string.
std::string FirstLineOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(kVersionLineLimit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return ReleaseText::FirstLine(bytes);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSuiteUpdaterDlg, CDialog)
    ON_WM_TIMER()
    ON_BN_CLICKED(kCancelButton, &CSuiteUpdaterDlg::OnCancelDownload)
END_MESSAGE_MAP()

CSuiteUpdaterDlg::CSuiteUpdaterDlg(CWnd* parent) : CDialog(IDD, parent) { m_hIcon = LoadIcon(kProgramIcon); }

// A std::thread that is still joinable when destroyed ends the program, so the worker is joined
// here. After a refused launch no worker was started, and the test skips the join.
CSuiteUpdaterDlg::~CSuiteUpdaterDlg() {
    if (m_Worker.joinable()) m_Worker.join();
}

// One decimal is kept, so 3.5 gives "3.5". CheckAndDownload joins it to the build with a dot,
// which makes the running release "3.5.51".
std::string CSuiteUpdaterDlg::GetCurrentVersionText() {
    return fmt::sprintf("%2.1f", kCurrentVersion);
}

std::string CSuiteUpdaterDlg::GetCurrentBuildText() { return std::to_string(kCurrentBuild); }

// Counts a megabyte as 1,000,000 bytes, not 1,048,576: 12,345,678 bytes give "12.3 MB".
std::string CSuiteUpdaterDlg::AmountText(std::uint64_t bytes) {
    return fmt::sprintf("%.1f MB", static_cast<double>(bytes) / 1000000.0);
}

BOOL CSuiteUpdaterDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    CenterWindow();
    // A refused launch leaves before the worker is started. m_bWorkerDone is set by hand so that
    // WorkerDone() is true here as well, while Result() stays at -1 because no run took place.
    if (!FindProcessByName(SuiteProcessName(SuiteProcess::DeskScreen), 0)) {
        m_bRefused = true;
        Box("Korvane Update can only be launched from the Korvane Software.\nIn the Korvane Software click System > "
            "Check for Updates.\nThe program will now exit.",
            kQuestionIcon);
        m_bWorkerDone = true;
        EndDialog(IDOK);
        return TRUE;
    }
    // These members are set before the thread exists, because the worker reads and changes them
    // once it runs.
    m_bCancel = false;
    m_strInstallerPath.clear();
    ShowItem(kStatusLine, true);
    ShowItem(kProgressBar, false);
    ShowItem(kCancelButton, false);
    ShowItem(kAmountLabel, false);
    m_CheckAnimation.SubclassDlgItem(kCheckPicture, this);
    m_DownloadAnimation.SubclassDlgItem(kDownloadPicture, this);
    m_CheckAnimation.Load(kCheckAnimation);
    m_CheckAnimation.Draw();
    // Started last: the worker shows and hides controls and loads m_DownloadAnimation, so both
    // pictures must be attached to their controls by then.
    m_Worker = std::thread(&CSuiteUpdaterDlg::WorkerThread, this);
    return TRUE;
}

// The worker does not close the dialog itself. It marks the run as done and sets a timer, whose
// tick reaches OnTimer and ends the dialog there.
void CSuiteUpdaterDlg::WorkerThread(CSuiteUpdaterDlg* dialog) {
    dialog->RunUpdate();
    dialog->m_bWorkerDone = true;
    dialog->SetTimer(kEndTimer, 100);
}

void CSuiteUpdaterDlg::OnTimer(UINT_PTR id) {
    if (id != kEndTimer) return;
    // A window timer keeps ticking until it is killed; one tick is enough to close the dialog.
    KillTimer(kEndTimer);
    EndDialog(IDOK);
}

void CSuiteUpdaterDlg::OnCancelDownload() {
    {
        // The flag is atomic, yet it is set under the mutex that WaitOrCancel holds while it tests
        // it. Without the lock, a click between that test and the start of the wait would notify
        // nobody, and the countdown would sleep on for the rest of its second.
        std::lock_guard lock(m_CancelMutex);
        m_bCancel = true;
    }
    m_CancelChanged.notify_all();
}

bool CSuiteUpdaterDlg::WaitOrCancel(std::uint32_t ms) {
    std::unique_lock lock(m_CancelMutex);
    return platform::Clock::instance().waitFor(m_CancelChanged, lock, std::chrono::milliseconds(ms),
                                               [this] { return m_bCancel.load(); });
}

// Returns the button pressed. Install compares it with IDYES; the other callers show a plain OK
// box and ignore it.
int CSuiteUpdaterDlg::Box(std::string_view text, UINT icon, UINT buttons) {
    MessageBoxParams params;
    params.iconId = icon;
    params.useColours = true;
    params.textColour = RGB(255, 255, 255);
    params.backColour = RGB(66, 120, 162);
    return XMessageBox(m_hWnd, text, kCaption, buttons | MB_TOPMOST | MB_SETFOREGROUND, &params);
}

void CSuiteUpdaterDlg::ShowItem(int id, bool show) {
    if (CWnd* item = GetDlgItem(id)) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The worker's whole run. Without a base address m_pTransfer stays null, which CheckAndDownload
// reports as 1, the same code as a server that is not reached; the log text below tells the two
// apart.
void CSuiteUpdaterDlg::RunUpdate() {
    const auto base = UpdateTransfer::BaseAddress();
    m_pTransfer = base ? std::make_unique<UpdateTransfer>(*base) : nullptr;
    m_strInstallerPath.clear();
    const int result = CheckAndDownload();
    m_nResult = result;
    if (result != 0) {
        // The operator's box says what the check found; the log says it too, and why when no
        // server is set, so that the cause is found after the box has gone.
        std::string text(MessageOf(result).text);
        // Puts the box's text on one line for the log. Each search resumes where the last break
        // was replaced, so "a\r\n\r\nb" becomes "a  b", one space for each break.
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.replace(at, 2, " ");
        if (result == 1 && !m_pTransfer)
            text += " (no update server is set: HKLM Software\\ZETVELK\\Korvane \"" +
                    std::string(UpdateTransfer::kBaseAddressValueName) + "\" names it)";
        CEventLogEntry().LogInformation(text);
        Box(MessageOf(result).text, MessageOf(result).icon);
    }
    else Install();
    // Runs after a failed check as well as after Install, so the update folder is removed at the
    // end of both.
    CleanUp();
}

// Returns 0 when a verified installer is ready in m_strInstallerPath. Otherwise: 1 no server set
// or reached, 2 installer not found or its server not reached, 3 something in the check was
// missing or did not match, 4 the installer failed its download or a check, 6 nothing newer to
// offer, 7 cancelled or declined. A version file that could not be written has its own
// UpdateResult value. RunUpdate looks up the box text by this code.
int CSuiteUpdaterDlg::CheckAndDownload() {
    // 1. A fresh private folder for the run's files.
    const bool made = UpdateFolder::Create();
    platform::sleepMs(100);
    if (!made) return 3;
    const std::filesystem::path folder = UpdateFolder::Path();
    // 2. No server set.
    if (!m_pTransfer) return 1;
    // 3. The digests, from the first 4096 bytes of their file.
    std::string digestText;
    // Fetched before the version file, because that file is compared with a digest from this one.
    const Status digestStatus = m_pTransfer->Read(kVersionMd5File, UpdateVersionFile::kReadLimit, digestText);
    if (digestStatus == Status::NotReached) return 1;
    if (digestStatus != Status::Ok || digestText.empty()) return 3;
    m_Digests = UpdateVersionFile::Parse({digestText.data(), digestText.size()});
    // 4.-6. The version text file, checked by its digest.
    // Its first line is all that is used: a file past kVersionFileLimit is no version text. The
    // Cancel button stays within reach while it comes.
    m_strTargetPath = (folder / kVersionFile).string();
    ShowItem(kCancelButton, true);
    const Status versionStatus =
        m_pTransfer->DownloadToFile(kVersionFile, m_strTargetPath, m_bCancel, {}, kVersionFileLimit);
    ShowItem(kCancelButton, false);
    // The flag is asked before the status, because a click can come after the last block, when the
    // transfer itself has ended with Ok.
    if (m_bCancel || versionStatus == Status::Cancelled) return 7;
    if (versionStatus == Status::NotReached) return 1;
    if (versionStatus == Status::SinkFailed) return static_cast<int>(UpdateResult::VersionFileUnreadable);
    if (versionStatus != Status::Ok) return 3;
    m_strLatestRelease = FirstLineOf(m_strTargetPath);
    std::string digest;
    ComputeFileMd5(m_strTargetPath, digest);
    // An absent digest is refused outright. The computed one starts as an empty string, and if it
    // stayed so, two empty strings would compare as equal.
    if (m_Digests.versionDigest.empty() || digest != m_Digests.versionDigest) return 3;
    // The release believed is the one the publisher signed, and the version text must say the same.
    m_Manifest = FetchSignedManifest();
    // A cancelled download makes FetchSignedManifest return nullopt too. Asking the flag first
    // reports it as 7, the operator's own choice, and not as a failed check.
    if (m_bCancel) return 7;
    if (!m_Manifest) return 3;
    // The texts must be identical, not just equal as versions: "3.6.1" and "3.6.01" do not match
    // here.
    if (m_Manifest->release != m_strLatestRelease) {
        CEventLogEntry().LogWarning("The update server's version text names " + m_strLatestRelease +
                                    " but the publisher signed " + m_Manifest->release + ": no update is offered");
        return 3;
    }
    // 7.-8. Newer than the running release? Only a release that passes the comparison names files.
    const std::string currentVersion = GetCurrentVersionText();
    const std::string currentBuild = GetCurrentBuildText();
    // Only 1 goes on, so an offer of the running release itself, "3.5.51", ends with 6 like an
    // older one.
    if (CompareVersions(m_strLatestRelease, currentVersion + "." + currentBuild) != 1) return 6;
    // Every release the publisher ever signed verifies: only the newest one seen is offered, so a
    // server cannot hold back the latest behind an older signed release.
    const std::string newest = SignedReleaseRecord::Newest();
    // FetchSignedManifest has already passed this release to the record, so the comparison is made
    // after that note. Only -1 refuses: a release equal to the newest one seen is still offered.
    if (CompareVersions(m_strLatestRelease, newest) == -1) {
        CEventLogEntry().LogWarning("The update server offers the signed release " + m_strLatestRelease +
                                    ", but the publisher has signed " + newest + " since: no update is offered");
        return 3;
    }
    std::string latestVersion;
    std::string latestBuild;
    if (!SplitRelease(m_strLatestRelease, latestVersion, latestBuild)) return 6;
    // Version "3.6" and build "12" require "KorvaneV3.6B12.exe". DownloadInstaller builds the name
    // it requests from the same two parts, so the two patterns must change together.
    if (m_Manifest->installer != "KorvaneV" + latestVersion + "B" + latestBuild + ".exe") {
        CEventLogEntry().LogWarning("The publisher's manifest names the installer " + m_Manifest->installer +
                                    ", not the one of release " + m_strLatestRelease + ": no update is offered");
        return 3;
    }
    // 9. The release notes, whole, and only the ones the publisher signed: they come unsigned
    // from the server, over plain http or a redirect as the address has it.
    std::string notesBytes;
    // One byte more than the limit is asked for, so that a longer file does not come out looking
    // like one of exactly kNotesReadLimit bytes.
    const Status notesStatus = m_pTransfer->Read(kNotesFile, ReleaseManifest::kNotesReadLimit + 1, notesBytes);
    if (notesStatus == Status::NotReached) return 1;
    if (notesStatus != Status::Ok || notesBytes.empty()) return 3;
    if (!m_Manifest->CoversNotes(notesBytes)) {
        CEventLogEntry().LogWarning(std::string("The release notes \"") + kNotesFile +
                                    "\" are not the ones the publisher signed for " + m_strLatestRelease +
                                    ": no update is offered");
        return 3;
    }
    const auto notes = ReleaseText::Notes(notesBytes);
    if (!notes) return 3;
    // 10. The operator's choice.
    CUpdateList list(this);
    // Both texts must be set before DoModal, since the dialog copies them into its controls when
    // it opens. The worker waits there for the answer; m_bAccepted starts as false, so anything
    // but Yes ends with 7.
    list.m_strNotes = *notes;
    list.m_strMessage = fmt::sprintf(
        "An update for the Korvane is available to download.\r\n\r\nYour Version is:    V%s, Build "
        "%s\r\nLatest Version is:  V%s, Build %s",
        currentVersion, currentBuild, latestVersion, latestBuild);
    list.DoModal();
    if (!list.m_bAccepted) return 7;
    // 11.
    return DownloadInstaller(latestVersion, latestBuild);
}

// The key is looked up first, so without one nothing is downloaded. The manifest is parsed only
// after Verify has accepted the file, which keeps unverified contents away from Parse and from the
// release record. A cancelled download also ends in refuse, with its log entry; the caller
// recognises it by m_bCancel.
std::optional<ReleaseManifest> CSuiteUpdaterDlg::FetchSignedManifest() {
    auto refuse = [](const std::string& why) -> std::optional<ReleaseManifest> {
        CEventLogEntry().LogWarning("No update is offered: " + why);
        return std::nullopt;
    };
    const auto key = InstallerSignature::PublisherKey();
    if (!key) return refuse(InstallerSignature::Describe(InstallerSignature::Verdict::NoKey));
    const std::string name(ReleaseManifest::kFileName);
    const std::filesystem::path file = UpdateFolder::Path() / name;
    const Status status = m_pTransfer->DownloadToFile(name, file, m_bCancel, {}, ReleaseManifest::kReadLimit);
    if (status != Status::Ok) return refuse("the publisher's manifest " + name + " was not obtained");
    std::string signature;
    if (m_pTransfer->Read(name + std::string(InstallerSignature::kSuffix), UpdateVersionFile::kReadLimit, signature) !=
        Status::Ok)
        return refuse("the publisher's manifest has no signature beside it");
    const InstallerSignature::Verdict verdict =
        InstallerSignature::Verify(file, {signature.data(), signature.size()}, key);
    if (verdict != InstallerSignature::Verdict::Verified)
        return refuse("the manifest " + name + ": " + InstallerSignature::Describe(verdict));
    // Read back from the file that Verify has just checked, not fetched again, so the parsed text
    // is the text that was signed.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::optional<ReleaseManifest> manifest = ReleaseManifest::Parse({text.data(), text.size()});
    if (!manifest) return refuse("the publisher's manifest is signed but is no manifest");
    // Noted here, before the caller's comparisons, so that a signed release counts as seen even
    // when it is then not offered.
    SignedReleaseRecord::Note(manifest->release);
    return manifest;
}

// Needs m_Digests and m_Manifest from CheckAndDownload. The file must pass three checks in turn:
// the MD5 digest, the manifest's digest and the detached signature. A failure in one of them
// returns 4.
int CSuiteUpdaterDlg::DownloadInstaller(const std::string& version, const std::string& build) {
    ShowItem(kStatusLine, false);
    SetDlgItemText(kAmountLabel, AmountText(0));
    ShowItem(kCancelButton, true);
    ShowItem(kAmountLabel, true);
    m_DownloadAnimation.Load(kDownloadAnimation);
    m_DownloadAnimation.Draw();
    const std::string name = "KorvaneV" + version + "B" + build + ".exe";
    m_strTargetPath = (UpdateFolder::Path() / name).string();
    SetWindowText(fmt::sprintf("Downloading Korvane Software Version: V%s, Build %s. Please Wait...", version, build));
    const Status status = m_pTransfer->DownloadToFile(name, m_strTargetPath, m_bCancel, [this](std::uint64_t total) {
        SetDlgItemText(kAmountLabel, AmountText(total));
    });
    m_DownloadAnimation.Stop();
    m_DownloadAnimation.UnLoad();
    if (status != Status::Ok) {
        // The cancel is sorted out first, so that a transfer stopped by the operator is not
        // reported as a server or file error.
        if (m_bCancel || status == Status::Cancelled) return 7;
        if (status == Status::NotFound || status == Status::NotReached) return 2;
        return 4;
    }
    if (m_Digests.installerDigest.empty()) return 4;
    std::string digest;
    ComputeFileMd5(m_strTargetPath, digest);
    if (digest != m_Digests.installerDigest) return 4;
    // The MD5 digest above came in a file that carries no signature. This digest is part of the
    // manifest whose signature was verified, so it ties the file to what the publisher signed.
    if (!m_Manifest || !m_Manifest->Covers(m_strTargetPath)) {
        CEventLogEntry().LogWarning("The installer " + name + " is not installed: its SHA-256 digest is not the one the "
                                    "publisher signed");
        return 4;
    }
    // In place of the platform's code signature: the publisher's detached signature.
    const auto key = InstallerSignature::PublisherKey();
    // Starts as NoKey, so that a missing key is refused below with its own reason. A signature
    // that cannot be fetched counts as BadSignature, and the single test for Verified then covers
    // all the cases.
    InstallerSignature::Verdict verdict = InstallerSignature::Verdict::NoKey;
    if (key) {
        std::string signature;
        const Status signatureStatus =
            m_pTransfer->Read(name + std::string(InstallerSignature::kSuffix), UpdateVersionFile::kReadLimit, signature);
        verdict = signatureStatus == Status::Ok
                      ? InstallerSignature::Verify(m_strTargetPath, {signature.data(), signature.size()}, key)
                      : InstallerSignature::Verdict::BadSignature;
    }
    if (verdict != InstallerSignature::Verdict::Verified) {
        CEventLogEntry().LogWarning("The installer " + name + " is not installed: " + InstallerSignature::Describe(verdict));
        return 4;
    }
    // Set only here, after the last check has passed, so a path that is not empty names a verified
    // file.
    m_strInstallerPath = m_strTargetPath;
    return 0;
}

// Answering anything but Yes returns before the suite is told to exit, so it keeps running. Once
// the exit message is out, each path ends in RestartSuite, whether the installer worked, failed or
// never started.
void CSuiteUpdaterDlg::Install() {
    if (Box("The latest Korvane Software has been downloaded and is ready to install.\r\nKorvane Software needs to exit "
            "to install the new software.\r\n\r\nDo you want to install it now?",
            kQuestionIcon, MB_YESNO) != IDYES) {
        Box("Install Cancelled.\r\nKorvane Software has not been updated. Please check for updates again later.",
            kProblemIcon);
        return;
    }
    for (const int id : {kProgressBar, kDownloadPicture, kCancelButton, kAmountLabel}) ShowItem(id, false);
    SetDlgItemText(kStatusLine, "Starting new software installation... Please Wait.");
    ShowItem(kStatusLine, true);
    // Windows gives the same number to each program that registers the same message name, so
    // sender and receivers need no fixed number in common.
    const UINT serviceControl = RegisterWindowMessage(MessageName::msgServiceControl);
    ::korvane::PostMessage(HWND_BROADCAST, serviceControl, static_cast<WPARAM>(ServiceControlCode::Exit), 0);
    // The broadcast is posted, not sent: it returns before the receivers have acted on it, so the
    // exit has to be waited for.
    platform::sleepMs(1000);
    // The launcher saves and ends the suite before it ends itself. Until it has gone, the looks
    // for a launcher the installer started would find the old one on its way out, and the suite
    // would stay down; and an installer should not replace programs that still run.
    const std::string_view launcher = SuiteProcessName(SuiteProcess::SuiteLauncher);
    // The deadline keeps a launcher that never ends from holding up the run for good: after 30 s
    // the installer is run all the same.
    const std::uint64_t giveUp = platform::uptimeMs() + kLauncherExitWaitMs;
    while (FindProcessByName(launcher, 0) && platform::uptimeMs() < giveUp) platform::sleepMs(100);
    // The dialog was made topmost in OnInitDialog and would otherwise lie over the installer's
    // windows.
    ShowWindow(SW_MINIMIZE);
    const InstallerRun::Outcome outcome = InstallerRun::Run(m_strInstallerPath);
    ShowWindow(SW_RESTORE);
    // The suite was told to exit: whatever the installer did, it is started again.
    if (!outcome.started) {
        Box("The new Korvane Software could not be started.\r\nKorvane Software has not been updated. Please check for "
            "updates again later.",
            kProblemIcon);
    } else if (!outcome.installed()) {
        const std::string status = outcome.exitStatus ? std::to_string(*outcome.exitStatus) : std::string("none");
        Box("The installation of the new Korvane Software did not complete (status " + status +
                ").\r\nKorvane Software may not have been updated. Please check for updates again later.",
            kProblemIcon);
    }
    RestartSuite();
}

// Looks for the launcher ten times, a second apart, in case the installer has started it; a look
// that finds it still waits its second, then returns. If none does, a countdown from 10 to 1 gives
// the operator time to cancel, so the launcher is started about 20 s after entry.
void CSuiteUpdaterDlg::RestartSuite() {
    SetWindowText("Starting Korvane Applications... Please Wait");
    for (const int id : {kProgressBar, kDownloadPicture, kCancelButton, kAmountLabel}) ShowItem(id, false);
    SetDlgItemText(kStatusLine, "Starting Korvane Applications... Please Wait.");
    ShowItem(kStatusLine, true);
    const std::string_view launcher = SuiteProcessName(SuiteProcess::SuiteLauncher);
    for (int look = 0; look < kLauncherLooks; ++look) {
        const bool found = FindProcessByName(launcher, 0);
        platform::sleepMs(1000);
        if (found) return;
    }
    {
        // A Cancel click left over from the download would otherwise end the countdown before its
        // first second.
        std::lock_guard lock(m_CancelMutex);
        m_bCancel = false;
    }
    ShowItem(kCancelButton, true);
    bool cancelled = false;
    for (int n = kCountdownFrom; n >= 1 && !cancelled; --n) {
        if (m_bCancel) {
            cancelled = true;
            break;
        }
        SetDlgItemText(kStatusLine, "Starting Korvane Applications in...  " + std::to_string(n));
        cancelled = WaitOrCancel(1000);
    }
    // The flag is read once more to catch a click that came just after the last wait ended.
    if (cancelled || m_bCancel) {
        Box("Korvane Applications startup cancelled!\r\nYou can manually launch the Korvane Software from the desktop "
            "shortcut or from the Windows Start Menu.",
            kProblemIcon);
        return;
    }
    // The folder and the name are joined without a separator, so ProgramFolder has to end with
    // one.
    RestartProgramFromPath(std::string(ProgramFolder) + std::string(launcher), true, false);
}

// Removes the folder with the downloaded installer in it, so it must not run before Install has
// returned. The download animation is not stopped here because DownloadInstaller does that itself.
void CSuiteUpdaterDlg::CleanUp() {
    UpdateFolder::Remove();
    m_CheckAnimation.Stop();
    m_CheckAnimation.UnLoad();
}

}  // namespace korvane
