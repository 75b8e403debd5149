#pragma once
// Boots the console's processors over a console link, by console type:
//   1 and 6: step by step from the PC (a main image, then 23 boot files) with the boot progress
//            window and its software chooser;
//   2-5, 7:  one boot image and the reboot dialog when the boot link's entry (2) is looped back
//            and the console boots from files, else a reset and the reboot dialog;
//   8:       no link traffic: the screen program is restarted (or the launcher started).
// With "FSSLoopbackMode" 1 the step-by-step boot is a dry run: the window shows every step,
// nothing goes on the link.
//
// Boot-file exchange, one per file: tag 60, the type (byte), the length; the console answers
// tag 22 and a word; then tag 61, the length, for type 22 the desk-setup mask, the file's bytes;
// the console answers a tag and a byte. A boot fails with one of the texts below, which the
// caller shows and logs; the link's normal time-out is back on every way out.
//
// Runs on the boot thread; the windows live on the GUI thread (every window operation is a
// marshalled call). Every pause runs on the suite's clock.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

class CTransputerLinkChecker;
class CBootProgressDialog;

enum enBootFailureError {
    enBootUnsupportedConsole = 0,
    enBootNoLinkDriver = 1,
    enBootUnsupportedController = 2,
    enBootFilesMissing = 3,
    enBootDeskFailed = 4,
};

class CConsoleBoot {
public:
    static constexpr int kBootFileCount = 23;
    static constexpr int kDeskSetupType = 22;
    static constexpr int kCalibrationType = 21;
    static constexpr std::uint8_t kBootFileRequest = 60;
    static constexpr std::uint8_t kBootFileAnswer = 22;
    static constexpr std::uint8_t kBootFileData = 61;
    static constexpr std::uint8_t kFlashMaskRequest = 67;
    static constexpr std::uint8_t kProbeRequest = 31;
    static constexpr std::uint8_t kProbeAnswer = 4;
    static constexpr int kBootTimeoutSeconds = 15;
    static constexpr int kProbeTimeoutSeconds = 20;
    static constexpr std::string_view kAnalogBootFolder = "\\Bravik\\Analog Boot";
    static constexpr std::string_view kDefaultSoftware = "Default Software";
    static constexpr std::string_view kDone = "Done";
    static constexpr std::string_view kReady = "Ready!!";
    static constexpr std::string_view kMissingMainImage = "Boot Error: Missing Bravik.btl file !";
    static constexpr std::string_view kFlashCodeTitle = "Booting K77 Channel Flash Code";
    static constexpr std::string_view kScreenProgram = "DeskScreen";
    static constexpr std::string_view kLauncherProgram = "SuiteLauncher";
    static constexpr std::string_view kProgramFolder = "C:\\Korvane\\";
    // Follows the program's path when a type-8 boot cannot start it.
    static constexpr std::string_view kProgramNotStarted = " could not be started.";

    struct BootFile {
        const char* name;
        const char* heading;  // null: none
        bool done;            // the completion mark follows the step
    };
    static const BootFile kBootFiles[kBootFileCount];

    // The text of a boot failure.
    static std::string FailureText(int error);

    // What the boot asks of the program around it; the defaults are the real windows.
    struct Hooks {
        // Runs the reboot dialog modally: IDOK when the console reported it is ready.
        std::function<int(bool directRead, int waitSeconds)> runRebootDialog;
    };

    explicit CConsoleBoot(CTransputerLinkChecker& link, Hooks hooks = {});
    ~CConsoleBoot();
    CConsoleBoot(const CConsoleBoot&) = delete;
    CConsoleBoot& operator=(const CConsoleBoot&) = delete;

    // True when the console booted; false with errorText set. Every failure sets it (a reset that
    // failed or a reboot dialog left with Exit on a plain restart too, "The desk did not boot
    // correctly."); it stays empty only when a type-8 console's program was started, which is no
    // boot of the console.
    bool BootConsole(std::string& errorText, bool directRead, bool flashCode);
    bool RunBootSequence(std::string& errorText, bool flashCode);
    bool BootFromBootImage(std::string& errorText, bool directRead);
    // False when the reboot dialog was left with Exit. Throws enBootNoLinkDriver when the link is
    // not open, enBootDeskFailed when the console cannot be reset.
    bool RestartConsole(bool directRead);
    // One boot file with its checks; throws enBootFailureError.
    void BootOneFile(const std::string& path, int type, const CGenericCommunicationsDevice::SendFileProgress& progress,
                     bool skipDeskSetup);
    // Never throws.
    void SendFlashMask();
    bool ProbeConsole(bool clearFirst);
    void ResetConsoleLink();

    // "C:" (the drive of the system folder), computed once per process.
    static std::string GetBootDrive();

    // The step-by-step boot's window while it runs, null before and after (tests look at it from
    // the GUI thread, which a window closing waits for).
    CBootProgressDialog* ProgressWindow() const { return m_pProgress.load(); }

private:
    void ShowStatus(std::string_view text, bool completionMark);
    void ShowFileName(std::string_view name);
    void SetOverall(int position);
    void CloseProgressWindow();
    void RestoreTimeout();
    std::string ChooseSoftware();

    CTransputerLinkChecker& m_Link;
    Hooks m_Hooks;
    std::atomic<CBootProgressDialog*> m_pProgress{nullptr};
};

}  // namespace korvane
