/*
 * Boots or restarts the console over a transputer link, choosing the method from the configured
 * console type. BootConsole is the dispatcher: it runs the step-by-step sequence, sends a single
 * boot image, resets the link and waits in the reboot dialog, or merely restarts a program.
 * Failures travel as thrown enBootFailureError values until BootConsole, RunBootSequence or
 * BootFromBootImage turns them into text; device errors are converted on the way. The methods
 * share the link and its time-out, which a reset puts back to normal, so a special time-out has to
 * be set after the reset. The progress window is held in an atomic pointer that is null outside
 * the step-by-step boot.
 */
#include "mixengine/boot/ConsoleBoot.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/base/DebugPrint.h"
#include "common/devices/GenericError.h"
#include "common/process/ProcessControl.h"
#include "common/registry/BootSource.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/ServerSettings.h"
#include "framework/controls/ComboBox.h"
#include "framework/windows/WinConstants.h"
#include "mixengine/boot/BootProgressDialog.h"
#include "mixengine/boot/RebootDialog.h"
#include "mixengine/console/FlashSettings.h"
#include "mixengine/console/TQCalibrationObject.h"
#include "mixengine/console/TransputerLinkChecker.h"
#include "mixengine/console/TraskSeriesDeskSetupDaemonSettings.h"
#include "platform/system/Clock.h"
#include "platform/system/FileReplacement.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

constexpr std::uint32_t kResetPauseMs = 200;
constexpr std::uint32_t kImagePauseMs = 5000;
constexpr std::uint32_t kDeskSetupPauseMs = 1000;
constexpr std::uint32_t kReadyPauseRebootMs = 500;
constexpr std::uint32_t kReadyPauseMs = 6000;
constexpr std::uint32_t kRestartPauseMs = 1500;
constexpr std::uint32_t kScreenRestartPauseMs = 3000;
constexpr std::uint32_t kDryRunImagePauseMs = 500;
constexpr std::uint32_t kDryRunStepPauseMs = 200;
constexpr std::uint32_t kFileServerPauseMs = 300;
// With the 100 ms step below, the chooser waits at most 50 rounds.
constexpr int kChooserCountdownMs = 5000;
constexpr int kChooserStepMs = 100;
constexpr int kRebootWaitSeconds = 25;
constexpr int kFlashRebootWaitSeconds = 5;
constexpr int kDetachedRebootWaitSeconds = 8;

int ConsoleType() { return GetConsoleConfiguration().BravikConsoleType; }

// The error-code overload makes an unreadable path count as absent instead of throwing. A folder
// of that name does not count either.
bool Exists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

// A missing file starts as one zero word, written whole: a boot cut short leaves no empty file
// that the next boot would send as it stands.
bool WriteZeroWord(const std::filesystem::path& file) {
    // A failure to make the folder is ignored here because the write after it then fails as well.
    // BootOneFile drops the result and relies on its own Exists check.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    platform::FileReplacement::removeLeftoversOf(file);
    constexpr std::array<std::uint8_t, 4> kZero{};
    return !platform::FileReplacement::write(file, kZero);
}

// A path that cannot be mapped is reported as missing boot files, so callers have a single kind of
// failure to handle.
std::filesystem::path Mapped(const std::string& windowsPath) {
    try {
        return platform::SuiteRoot::mapPath(windowsPath);
    } catch (const std::exception&) {
        throw enBootFilesMissing;
    }
}

}  // namespace

// The index is the type byte sent to the console, so the order is part of the exchange and entries
// must not be moved. Index 9 is the one replaced for flash code; 21 and 22 are the calibration and
// desk-setup types. A group shares one heading and one mark: "mcs_v.btl" opens a group that is
// marked done only after "dpll1.56k".
const CConsoleBoot::BootFile CConsoleBoot::kBootFiles[kBootFileCount] = {
    {"mcsPanel.btl", "MCS Panel.......", true},
    {"mcs_v.btl", "MCS Card and Subsystems.....", false},
    {"mcs.bit", nullptr, false},
    {"ltc.lca", nullptr, false},
    {"vbip.lca", nullptr, false},
    {"dpll2.lca", nullptr, false},
    {"vitc.lca", nullptr, false},
    {"dpll1.56k", nullptr, true},
    {"cps.btl", "Fader Backplanes.....", true},
    {"chanK7.btl", "Channel Strips.....", true},
    {"monK7.btl", "Monitor Section.....", true},
    {"joyK7.btl", "Joystick Code.....", false},
    {"ChanK7.ldr", "Channel Strips (SHARC).....", true},
    {"StemMixer.ldr", "Stem Mixer.....", true},
    {"ScorePanel.ldr", "Score Panel.....", true},
    {"REC_CTRL.btl", "Relay Control.....", true},
    {"rrock2.lca", nullptr, false},
    {"fader.lca", nullptr, false},
    {"flash.lca", nullptr, false},
    {"joylca.lca", nullptr, false},
    {"joyfont.lca", nullptr, true},
    {"calibration.dat", "Calibration.....", true},
    {"desksetup.dat", "Loading Last Desk Setup.....", true},
};

std::string CConsoleBoot::FailureText(int error) {
    switch (error) {
        case enBootUnsupportedConsole: return "Cannot boot this type of console.";
        case enBootNoLinkDriver: return "The Device Driver Is Not Started\nor The Link Adapter Is Not Present.";
        case enBootUnsupportedController: return "This type of controller is not supported.";
        case enBootFilesMissing: return "The boot files (BTLs) could not be found.";
        case enBootDeskFailed: return "The desk did not boot correctly.";
        default: return "An unknown error happened when booting.";
    }
}

// The real dialog is used only when the caller supplied no hook, so runRebootDialog can be called
// without a check afterwards.
CConsoleBoot::CConsoleBoot(CTransputerLinkChecker& link, Hooks hooks) : m_Link(link), m_Hooks(std::move(hooks)) {
    if (!m_Hooks.runRebootDialog) {
        m_Hooks.runRebootDialog = [](bool directRead, int waitSeconds) {
            CRebootDialog dialog(directRead, waitSeconds, nullptr);
            return static_cast<int>(dialog.DoModal());
        };
    }
}

CConsoleBoot::~CConsoleBoot() { CloseProgressWindow(); }

std::string CConsoleBoot::GetBootDrive() {
    // The system folder lies on the suite's system drive.
    static const std::string drive = "C:";
    return drive;
}

// Swallows device errors because it runs on failure paths too, where a second error would hide the
// first.
void CConsoleBoot::RestoreTimeout() {
    try {
        m_Link.SetTimeout(m_Link.GetNormalTimeout());
    } catch (const CGenericError&) {
        // The link went meanwhile: nothing to put back.
    }
}

// Ends with the normal time-out, overriding whatever was set before. Device errors are left to the
// caller.
void CConsoleBoot::ResetConsoleLink() {
    m_Link.ClearLink();
    m_Link.ResetConsole();
    m_Link.FinishReset();
    m_Link.SetTimeout(m_Link.GetNormalTimeout());
}

// RunBootSequence and BootFromBootImage catch their own failures and fill errorText themselves;
// the handler at the end serves RestartConsole and the throws made here.
bool CConsoleBoot::BootConsole(std::string& errorText, bool directRead, bool flashCode) {
    try {
        const int type = ConsoleType();
        if (type == 1 || type == 6) return RunBootSequence(errorText, flashCode);
        if (type == 8) {
            // With the launcher already running, only the screen program is restarted; otherwise
            // the launcher is started. Either way the result is false, and errorText is set only
            // if the start failed.
            const bool launcher = FindProcessByName(kLauncherProgram, 0);
            const std::string program =
                std::string(kProgramFolder) + std::string(launcher ? kScreenProgram : kLauncherProgram);
            if (RestartProgramFromPath(program, true, false) != ProgramStart::Started) {
                errorText = program + std::string(kProgramNotStarted);
                DebugPrint("%s\n", errorText.c_str());
            }
            platform::sleepMs(kScreenRestartPauseMs);
            return false;
        }
        ServerSettings settings;
        ReadServerSettings(settings);
        BootSource source;
        ReadBootSource(source);
        // The image is used only when entry 2 is looped back and the boot source is not 0. If
        // either condition fails, the console gets the plain restart below.
        if (settings.LinkLoopback[2] && source.BootFromWhat != 0) {
            if (type == 2 || type == 3 || type == 4 || type == 5 || type == 7)
                return BootFromBootImage(errorText, directRead);
            throw enBootUnsupportedConsole;
        }
        if (RestartConsole(directRead)) return true;
        // The reboot dialog was left with Exit: the console did not say it is ready.
        throw enBootDeskFailed;
    } catch (enBootFailureError error) {
        // Every failure that reaches here says why (a reset that failed on a plain restart too).
        errorText = FailureText(error);
        return false;
    }
}

void CConsoleBoot::ShowStatus(std::string_view text, bool completionMark) {
    CBootProgressDialog::ShowBootStatus(m_pProgress.load(), text, completionMark);
}

void CConsoleBoot::ShowFileName(std::string_view name) {
    CBootProgressDialog::ShowBootFileName(m_pProgress.load(), name);
}

void CConsoleBoot::SetOverall(int position) {
    if (CBootProgressDialog* window = m_pProgress.load())
        window->SendDlgItemMessage(CBootProgressDialog::kOverallBar, PBM_SETPOS, position);
}

// With no window this does nothing, since deleting null is allowed. RunBootSequence depends on
// that: a failed main image closes the window once there and again in the outer handler.
void CConsoleBoot::CloseProgressWindow() {
    // Out of reach first: a look from the GUI thread never meets a window being destroyed.
    delete m_pProgress.exchange(nullptr);
}

// Returns the part of the path between the analogue boot folder and a file name, with a backslash
// at both ends. The default gives "\", so the file lies directly in that folder; a set named
// "LIVE" gives "\LIVE\". The progress window must exist, as it is used without a null check.
std::string CConsoleBoot::ChooseSoftware() {
    std::string folder = "\\";
    CBootProgressDialog& window = *m_pProgress.load();
    const auto count = window.SendDlgItemMessage(CBootProgressDialog::kChooser, CB_GETCOUNT);
    CWnd* chooser = window.GetDlgItem(CBootProgressDialog::kChooser);
    // Entry 0 is "Default Software". When it is the only entry there is nothing to choose and the
    // countdown is skipped.
    if (count > 1) {
        if (chooser != nullptr) chooser->EnableWindow(TRUE);
        // The overall bar is borrowed as a countdown from 5000 to 0; RunBootSequence gives it its
        // boot range after this method returns.
        window.SendDlgItemMessage(CBootProgressDialog::kOverallBar, PBM_SETRANGE32, 0, kChooserCountdownMs);
        window.SendDlgItemMessage(CBootProgressDialog::kOverallBar, PBM_SETSTEP, 1);
        for (int left = kChooserCountdownMs; left > 0 && !window.EnterReleased();) {
            platform::sleepMs(kChooserStepMs);
            left -= kChooserStepMs;
            SetOverall(left);
        }
        const auto selected = window.SendDlgItemMessage(CBootProgressDialog::kChooser, CB_GETCURSEL);
        // Index 0 and the -1 for no selection both keep the default folder, as does an entry whose
        // text cannot be read.
        if (selected > 0) {
            std::string name;
            if (auto* combo = dynamic_cast<CComboBox*>(chooser)) combo->GetLBText(static_cast<int>(selected), name);
            if (!name.empty()) folder = "\\" + name + "\\";
        }
    }
    // Locked again before any file goes out, because the folder is fixed from here on.
    if (chooser != nullptr) chooser->EnableWindow(FALSE);
    return folder;
}

bool CConsoleBoot::RunBootSequence(std::string& errorText, bool flashCode) {
    ServerSettings settings;
    ReadServerSettings(settings);
    const bool dryRun = settings.LinkLoopback[ServerSettings::FileServerLink];
    const bool rebootFirst = settings.MixEngineReboot;
    // Flash code exists only for type 6; for type 1 the request is dropped and the ordinary files
    // are sent.
    if (ConsoleType() != 6) flashCode = false;
    try {
        if (!dryRun) {
            for (int i = 0; i < 2; ++i) {
                ResetConsoleLink();
                platform::sleepMs(kResetPauseMs);
            }
            // Must follow the resets, each of which puts the normal time-out back.
            m_Link.SetTimeout(kBootTimeoutSeconds);
        }
        // Removes a window left from an earlier run, so that storing the new pointer does not leak
        // it.
        CloseProgressWindow();
        auto* progress = new CBootProgressDialog();
        m_pProgress = progress;
        progress->CreateShown(nullptr);
        if (flashCode) progress->SetWindowText(kFlashCodeTitle);
        progress->SendDlgItemMessage(CBootProgressDialog::kFileBar, PBM_SETRANGE32, 0, 100);
        progress->SendDlgItemMessage(CBootProgressDialog::kFileBar, PBM_SETSTEP, 1);
        const std::string analogFolder = GetBootDrive() + std::string(kAnalogBootFolder);
        const std::string software = ChooseSoftware();
        progress->SendDlgItemMessage(CBootProgressDialog::kOverallBar, PBM_SETRANGE32, 0, 25);
        progress->SendDlgItemMessage(CBootProgressDialog::kOverallBar, PBM_SETSTEP, 1);

        // Called during SendFile with the byte counts. The product is formed in 64 bits before
        // dividing, so 50 of 200 bytes gives 25 without overflow for large files. An empty file
        // counts as 100 percent, which avoids dividing by zero.
        const auto fileBar = [this](std::uint64_t sent, std::uint64_t total) {
            CBootProgressDialog* window = m_pProgress.load();
            if (window == nullptr) return;
            const int percent = total == 0 ? 100 : static_cast<int>(sent * 100 / total);
            window->SendDlgItemMessage(CBootProgressDialog::kFileBar, PBM_SETPOS, percent);
        };

        // Read again because the chooser may have waited up to five seconds. The image follows
        // this newer value, while the closing pause follows the one read at the start.
        ReadServerSettings(settings);
        const bool reboot = settings.MixEngineReboot;
        const std::string image = reboot ? "bravikPC.btl" : "bravik.btl";
        try {
            ShowStatus(reboot ? "Booting MixEngine System..." : "Booting Main Systems...", false);
            ShowFileName(image);
            if (dryRun) {
                platform::sleepMs(kDryRunImagePauseMs);
                SetOverall(2);
            } else {
                m_Link.SendFile(analogFolder + software + image, false, fileBar);
                SetOverall(2);
                std::uint8_t tag = 0;
                std::uint8_t byte = 0;
                // The main image is acknowledged by a tag and a byte. Their values are not
                // examined; only reading them without an error counts.
                m_Link.ReadTag(tag);
                m_Link.ReadByte(byte);
            }
            ShowStatus(kDone, true);
        } catch (const CGenericError& error) {
            // Errors from the sending and from the acknowledgement both end here. The throw below
            // leaves for the outer handler, which sets the text and restores the time-out.
            DebugPrint("The main image could not be sent: %s\n", error.what());
            ShowStatus(kMissingMainImage, false);
            CloseProgressWindow();
            throw enBootDeskFailed;
        }

        for (int step = 0; step < kBootFileCount; ++step) {
            const BootFile& file = kBootFiles[step];
            // Step 9 is "chanK7.btl". Flash code swaps the file and the heading but keeps the type
            // byte, so the console still receives it as type 9.
            const bool flashStep = flashCode && step == 9;
            const char* heading = flashStep ? "Channel Strips RE-PROGRAM....." : file.heading;
            if (heading != nullptr) ShowStatus(heading, false);
            const std::string name = flashStep ? "chanK7fl.btl" : file.name;
            // Calibration and desk setup (21 and 22) come from the analogue boot folder itself, so
            // all software sets share them. The other files come from the chosen set.
            const std::string path = step >= kCalibrationType ? analogFolder + "\\" + name
                                                              : analogFolder + software + name;
            ShowFileName(name);
            if (dryRun) {
                SetOverall(step + 5);
                platform::sleepMs(kDryRunStepPauseMs);
            } else {
                // flashCode is passed as skipDeskSetup: a flash boot still performs step 22 but
                // sends no saved setup. The bar moves only after the console has acknowledged the
                // file.
                BootOneFile(path, step, fileBar, flashCode);
                SetOverall(step + 5);
            }
            if (file.done) ShowStatus(kDone, true);
        }

        ShowStatus(kReady, false);
        platform::sleepMs(rebootFirst ? kReadyPauseRebootMs : kReadyPauseMs);
        SetOverall(28);
        CloseProgressWindow();
        RestoreTimeout();
        return true;
    } catch (enBootFailureError error) {
        errorText = FailureText(error);
        CloseProgressWindow();
        RestoreTimeout();
        return false;
    } catch (const CGenericError& error) {
        // A link error while the link was prepared.
        DebugPrint("The console link failed before the boot: %s\n", error.what());
        errorText = FailureText(enBootDeskFailed);
        CloseProgressWindow();
        RestoreTimeout();
        return false;
    }
}

// Prepares the file, announces its length, sends it and waits for the acknowledgement. Device and
// other standard exceptions leave as enBootDeskFailed, so the caller sees one error type.
void CConsoleBoot::BootOneFile(const std::string& path, int type,
                               const CGenericCommunicationsDevice::SendFileProgress& progress, bool skipDeskSetup) {
    try {
        const std::filesystem::path file = Mapped(path);
        if (type == kDeskSetupType && !Exists(file)) WriteZeroWord(file);
        if (type == kCalibrationType) {
            if (!Exists(file)) {
                WriteZeroWord(file);
            } else {
                CTQCalibrationObject calibration;
                // Loading and storing rewrites a version 1 or 2 file. This has to happen before
                // the size is taken below, since the length announced must match the bytes sent. A
                // file that does not load goes out unchanged.
                if (calibration.Load(file) && (calibration.GetVersion() == 1 || calibration.GetVersion() == 2))
                    calibration.Store(file);
            }
        }
        if (!Exists(file)) throw enBootFilesMissing;
        std::error_code error;
        const auto size = static_cast<std::int32_t>(std::filesystem::file_size(file, error));
        if (error) throw enBootFilesMissing;

        std::int32_t prefix = 0;
        bool sendFile = true;
        std::uint32_t mask = 0;
        if (type == kDeskSetupType) {
            // The mask travels ahead of the file and counts in the length: a 1000-byte setup is
            // announced as 1004. Without a restore the length is 4 and a zero mask goes out alone,
            // so the console still gets its step 22.
            prefix = 4;
            std::optional<std::uint32_t> restore;
            if (!skipDeskSetup) restore = CTraskSeriesDeskSetupDaemonSettings().DecideRestore();
            sendFile = restore.has_value();
            if (restore) mask = *restore;
        }
        const std::int32_t length = sendFile ? prefix + size : prefix;

        m_Link.WriteTag(kBootFileRequest);
        m_Link.WriteByte(static_cast<std::uint8_t>(type));
        m_Link.WriteInt(length);
        std::uint8_t answer = 0;
        m_Link.ReadTag(answer);
        if (answer != kBootFileAnswer) throw enBootDeskFailed;
        std::int32_t ignored = 0;
        // The word has no use here but must be read, or it would be taken for the start of the
        // acknowledgement later.
        m_Link.ReadInt(ignored);
        m_Link.WriteTag(kBootFileData);
        // The same length as announced; exactly that many bytes have to follow, mask included.
        m_Link.WriteInt(length);
        if (type == kDeskSetupType) m_Link.WriteInt(static_cast<std::int32_t>(mask));
        if (sendFile) {
            // The console was told the size looked up by name; the file sent is the one opened
            // now. Should they differ (the file changed meanwhile), not a byte of it goes out.
            const auto expected = static_cast<std::uint64_t>(size);
            m_Link.SendFile(path, false, [&progress, expected, &path](std::uint64_t sent, std::uint64_t total) {
                // Depends on SendFile reporting 0 bytes sent before the first byte goes out. The
                // throw passes through SendFile and is rethrown unchanged by the first handler
                // below.
                if (sent == 0 && total != expected) {
                    DebugPrint("Boot file %s changed while it was announced: %llu bytes, not %llu\n", path.c_str(),
                               static_cast<unsigned long long>(total), static_cast<unsigned long long>(expected));
                    throw enBootDeskFailed;
                }
                if (progress) progress(sent, total);
            });
        }
        std::uint8_t byte = 0;
        m_Link.ReadTag(answer);
        m_Link.ReadByte(byte);
        if (type == kDeskSetupType) platform::sleepMs(kDeskSetupPauseMs);
    } catch (enBootFailureError) {
        throw;
    } catch (const std::exception& error) {
        DebugPrint("Boot file %d (%s) failed: %s\n", type, path.c_str(), error.what());
        throw enBootDeskFailed;
    }
}

bool CConsoleBoot::BootFromBootImage(std::string& errorText, bool directRead) {
    try {
        const int type = ConsoleType();
        std::string primary = GetBootDrive() + (type == 3 ? "\\rzq\\source\\FileServerUpdate"
                                                         : "\\halden\\source\\FileServerUpdate");
        std::string fallback = GetBootDrive() + "\\Bravik\\Boot";
        BootSource source;
        ReadBootSource(source);
        // The control card picks the file name and subfolder. Card 1 on type 4 with flash or SRAM
        // in use gives "C:\halden\source\FileServerUpdate\new\bootl1.btl", then
        // "C:\Bravik\Boot\SPS\Flash Live\bootl1.btl" as the fallback.
        if (source.ControlCard == 0) {
            primary += "\\old\\halden1.btl";
            fallback += "\\Vandor\\halden1.btl";
        } else if (source.ControlCard == 1) {
            primary += "\\new\\bootl1.btl";
            const CFlashSettings flash;
            if (type == 4 && (flash.GetUseFlash() != 0 || flash.GetUseSram() != 0))
                fallback += "\\SPS\\Flash Live\\bootl1.btl";
            else
                fallback += "\\SPS\\bootl1.btl";
        } else {
            throw enBootUnsupportedController;
        }
        std::string image;
        // Both places are checked before the reset, so a missing image leaves the running console
        // untouched.
        if (Exists(Mapped(primary)))
            image = primary;
        else if (Exists(Mapped(fallback)))
            image = fallback;
        else
            throw enBootFilesMissing;

        try {
            ResetConsoleLink();
            ResetConsoleLink();
            platform::sleepMs(kImagePauseMs);
            m_Link.SendFile(image, false);
        } catch (const CGenericError& error) {
            DebugPrint("The boot image could not be sent: %s\n", error.what());
            throw enBootDeskFailed;
        }
        // A mask that cannot be sent is only logged and does not fail the boot; the reboot dialog
        // decides the outcome.
        SendFlashMask();
        if (m_Hooks.runRebootDialog(directRead, kRebootWaitSeconds) != IDOK) throw enBootDeskFailed;
        return true;
    } catch (enBootFailureError error) {
        errorText = FailureText(error);
        return false;
    }
}

bool CConsoleBoot::RestartConsole(bool directRead) {
    if (!m_Link.IsOpen()) throw enBootNoLinkDriver;
    try {
        for (int i = 0; i < 2; ++i) {
            ResetConsoleLink();
            platform::sleepMs(kResetPauseMs);
        }
    } catch (const CGenericError& error) {
        DebugPrint("The console link could not be reset: %s\n", error.what());
        throw enBootDeskFailed;
    }
    // Has to come before the Detach below, because the mask is sent only over an open link.
    SendFlashMask();
    int wait = kRebootWaitSeconds;
    {
        const CFlashSettings flash;
        if (flash.GetEnableFlash() != 0 && flash.GetBootStore() == 1 && flash.GetBit7() == 0)
            wait = kFlashRebootWaitSeconds;
    }
    ServerSettings settings;
    ReadServerSettings(settings);
    // Applied last, so a detached link waits 8 seconds even where the flash settings had shortened
    // the wait from 25 to 5.
    if (!settings.LinkLoopback[2]) {
        m_Link.Detach();
        wait = kDetachedRebootWaitSeconds;
    }
    if (m_Hooks.runRebootDialog(directRead, wait) != IDOK) return false;
    platform::sleepMs(kRestartPauseMs);
    return true;
}

// Sends the mask only when the link is open, entry 2 is looped back, the type is 2, 4, 5 or 7, the
// control card is not 0, and flash or SRAM is in use. Otherwise it returns without a word.
void CConsoleBoot::SendFlashMask() {
    try {
        const CFlashSettings flash;
        const int type = ConsoleType();
        ServerSettings settings;
        ReadServerSettings(settings);
        if (!m_Link.IsOpen() || !settings.LinkLoopback[2]) return;
        if (type != 2 && type != 4 && type != 5 && type != 7) return;
        BootSource source;
        ReadBootSource(source);
        if (source.ControlCard == 0 || (flash.GetUseFlash() == 0 && flash.GetUseSram() == 0)) return;
        if (settings.LinkType[ServerSettings::FileServerLink] == 1) platform::sleepMs(kFileServerPauseMs);
        // The mask goes out only after the console has answered a probe. The second probe leaves
        // the link uncleared, and its result is not used.
        if (ProbeConsole(true)) {
            m_Link.WriteTag(kFlashMaskRequest);
            m_Link.WriteInt(flash.GetMask());
            ProbeConsole(false);
        }
    } catch (const std::exception& error) {
        DebugPrint("The flash mask was not sent: %s\n", error.what());
    }
}

// True when the console answers, or at once, without traffic, when the file server link is looped
// back. Device errors become false.
bool CConsoleBoot::ProbeConsole(bool clearFirst) {
    ServerSettings settings;
    ReadServerSettings(settings);
    if (settings.LinkLoopback[ServerSettings::FileServerLink]) return true;
    if (!m_Link.IsOpen()) return false;
    bool result = false;
    try {
        if (clearFirst) m_Link.ClearLink();
        m_Link.SetTimeout(kProbeTimeoutSeconds);
        m_Link.WriteTag(kProbeRequest);
        m_Link.WriteInt(0);
        m_Link.WriteInt(0);
        std::uint8_t tag = 0;
        m_Link.ReadTag(tag);
        // The rest of the answer is two words, a byte and a word. The values are dropped, but
        // reading them keeps them from being mistaken for the next reply.
        if (tag == kProbeAnswer) {
            std::int32_t word = 0;
            std::uint8_t byte = 0;
            m_Link.ReadInt(word);
            m_Link.ReadInt(word);
            m_Link.ReadByte(byte);
            m_Link.ReadInt(word);
            result = true;
        }
    } catch (const CGenericError& error) {
        DebugPrint("The console did not answer the probe: %s\n", error.what());
        result = false;
    }
    // Reached after success and failure alike, so the probe's 20 seconds do not carry over to
    // later transfers.
    RestoreTimeout();
    return result;
}

}  // namespace korvane
