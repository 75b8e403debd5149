#pragma once
// SuiteUpdater's main dialog and its update run. The dialog shows the status line and the
// animation; one worker thread does the whole run (check, release notes, download, verify,
// install and the suite's restart) and ends with the update folder's removal; 100 ms after it
// the dialog closes. Every window the worker touches or shows (controls, message boxes, the
// release-notes dialog) is driven on the GUI thread by the framework; the Cancel button only
// sets the cancel flag, which the worker reads before each block of the download and during
// the restart countdown.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/dialogs/Dialog.h"
#include "framework/windows/WinConstants.h"
#include "updater/app/AnimatedPicture.h"
#include "updater/check/UpdateResult.h"
#include "updater/check/UpdateTransfer.h"
#include "updater/check/ReleaseManifest.h"
#include "updater/check/UpdateVersionFile.h"

namespace korvane {

class CSuiteUpdaterDlg : public CDialog {
public:
    enum { IDD = 102 };
    static constexpr UINT_PTR kEndTimer = 1982;
    // The release this program installs over.
    static constexpr double kCurrentVersion = 3.5;
    static constexpr int kCurrentBuild = 51;
    static constexpr int kLauncherLooks = 10;
    static constexpr int kCountdownFrom = 10;
    // The longest wait for the launcher to end the suite and itself before the installer runs:
    // its own wait for DeskEngine's save (10 s) and the stop of every program, with room.
    static constexpr std::uint64_t kLauncherExitWaitMs = 30000;

    static constexpr const char* kCaption = "Velk Korvane Software Update";
    static constexpr const char* kVersionMd5File = "KorvaneVersionMD5.txt";
    static constexpr const char* kVersionFile = "KorvaneVersion.txt";
    // The most of the version text file that is taken: its one line of release is a few bytes.
    static constexpr std::uint64_t kVersionFileLimit = 1 << 20;
    static constexpr const char* kNotesFile = "Korvane Build Notes.TXT";

    explicit CSuiteUpdaterDlg(CWnd* parent = nullptr);
    ~CSuiteUpdaterDlg() override;

    static std::string GetCurrentVersionText();
    static std::string GetCurrentBuildText();
    // "%.1f MB" of bytes / 1,000,000.
    static std::string AmountText(std::uint64_t bytes);

    // For tests and the program: whether the worker has ended, and the run's UpdateResult
    // (-1 before).
    bool WorkerDone() const { return m_bWorkerDone.load(); }
    int Result() const { return m_nResult.load(); }
    bool Refused() const { return m_bRefused; }

    void RunUpdate();
    int CheckAndDownload();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(UINT_PTR id);
    void OnCancelDownload();
    DECLARE_MESSAGE_MAP()

private:
    static void WorkerThread(CSuiteUpdaterDlg* dialog);
    int DownloadInstaller(const std::string& version, const std::string& build);
    // The publisher's signed manifest from the server, verified against the publisher's key;
    // nullopt, with the reason in the event log, when it is missing, unsigned or damaged.
    std::optional<ReleaseManifest> FetchSignedManifest();
    void Install();
    void RestartSuite();
    void CleanUp();
    int Box(std::string_view text, UINT icon, UINT buttons = MB_OK);
    void ShowItem(int id, bool show);
    // Waits ms on the suite clock, or less when the cancel flag is set; true when it is set.
    bool WaitOrCancel(std::uint32_t ms);

    std::string m_strInstallerPath;
    std::string m_strTargetPath;
    std::atomic<bool> m_bCancel{false};
    std::string m_strLatestRelease;
    std::unique_ptr<UpdateTransfer> m_pTransfer;  // the run's "internet handle"
    UpdateVersionFile m_Digests;
    std::optional<ReleaseManifest> m_Manifest;  // the release the publisher signed
    HICON m_hIcon = nullptr;
    CAnimatedPicture m_CheckAnimation;
    CAnimatedPicture m_DownloadAnimation;
    std::thread m_Worker;
    std::atomic<bool> m_bWorkerDone{false};
    std::atomic<int> m_nResult{-1};
    bool m_bRefused = false;
    std::mutex m_CancelMutex;
    std::condition_variable m_CancelChanged;
};

}  // namespace korvane
