#include "mixengine/app/MixEngineApp.h"

#include <pthread.h>
#include <unistd.h>
#include <signal.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/registry/AutomationOptions.h"
#include "common/registry/ConsoleConfig.h"
#include "common/base/DebugPrint.h"
#include "common/base/EventLogEntry.h"
#include "common/base/InstanceChecker.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/base/ProgramName.h"
#include "common/registry/ServerSettings.h"
#include "common/gui/ScrollingStatusWindow.h"
#include "common/gui/StatusMessage.h"
#include "common/gui/TrayIcon.h"
#include "common/process/ModuleNames.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/WinConstants.h"
#include "mixengine/app/AutoKeepWatcher.h"
#include "mixengine/app/DebugLogRotation.h"
#include "mixengine/app/EngineBitmaps.h"
#include "mixengine/app/HiddenWindow.h"
#include "mixengine/app/TrayAnimation.h"
#include "mixengine/base/AutomationPrefs.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/EngineNames.h"
#include "mixengine/base/StatusTrace.h"
#include "mixengine/boot/BootResources.h"
#include "mixengine/boot/DeskBootThread.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/files/UndoStore.h"
#include "mixengine/fileserver/FilerBackEnd.h"
#include "mixengine/links/LinkSupervisor.h"
#include "common/names/FolderNames.h"
#include "platform/system/Clock.h"
#include "platform/system/CrashHandler.h"
#include "platform/system/FileReplacement.h"
#include "platform/system/NoCase.h"
#include "platform/system/SuiteRoot.h"
#include "platform/bus/MessageBus.h"
#include "platform/process/CommandLine.h"
#include "platform/sync/NamedLock.h"
#include "platform/process/ProcessTable.h"
#include "platform/net/SocketAddress.h"
#include "platform/net/TcpServer.h"
#include "platform/process/Thread.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

namespace {

using namespace engine_names;

constexpr int kUnknownTagNoticeMs = 5000;
constexpr const char* kUsage =
    "usage: MixEngine [/debug] [/reg]\n"
    "  the automation engine; runs hidden with a tray icon until Exit, a close request or SIGTERM\n"
    "  /debug  opens the debug status window at start\n"
    "  /reg    writes this program's path as HKLM SOFTWARE\\ZETVELK\\MIXENGINE \"Run\" and ends\n";

sigset_t EndSignals() {
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGHUP);
    return endSignals;
}

std::atomic<int> g_exitCode{CMixEngineApp::kExitEnded};
std::atomic<bool> g_quitting{false};

// The first reason to end the run decides the exit code.
void Quit(int code) {
    if (g_quitting.exchange(true)) return;
    g_exitCode = code;
    CGuiThread::Post([] { QCoreApplication::exit(0); });
}

// Other programs' commands are WM_COMMAND posts to the hidden window; the framework carries
// only messages whose parameters are plain numbers between programs, and a menu command (lParam
// 0) is one, as is a request to close. Everything else takes the framework's own road.
bool IsOwnHiddenWindow(platform::WindowHandle window) {
    const std::optional<platform::WindowEntry> entry = platform::WindowDirectory::entry(window);
    return entry && entry->ownerPid == ::getpid() && entry->className == HiddenWindowClass;
}

// Installed before the hidden window exists, so no command can arrive in between.
void AcceptCommandsFromOtherPrograms() {
    platform::MessageBus::instance().setDispatcher([](const platform::MessageBus::Message& m,
                                                      platform::MessageBus::Reply reply) {
        const bool sent = reply.expected();
        if (!sent && ((m.message == WM_COMMAND && m.lParam == 0) || m.message == WM_CLOSE) &&
            IsOwnHiddenWindow(m.window)) {
            CMessageBusSeam::DeliverPosted(m.window, m.message, m.wParam, 0);
            return;
        }
        if (!CMessageBusSeam::CrossesPrograms(m.message)) return;
        if (m.window == platform::kBroadcastWindow) {
            if (!sent && m.message != WM_COPYDATA) CMessageBusSeam::DeliverBroadcast(m.message, m.wParam, m.lParam);
            return;
        }
        if (!sent) {
            if (m.message != WM_COPYDATA) CMessageBusSeam::DeliverPosted(m.window, m.message, m.wParam, m.lParam);
            return;
        }
        CMessageBusSeam::DeliverSent(m.window, m.message, m.wParam, m.lParam, m.data,
                                     [reply](LRESULT result) mutable { reply.answer(result); });
    });
}

// Writes cut short by a crash or a kill leave their temporary files in the folders this program
// writes (the undo versions, the console's files in local mode); no other program writes there.
void RemoveInterruptedWrites(CEventLogEntry& log) {
    for (const std::filesystem::path& folder :
         {platform::SuiteRoot::mapPath(CUndoStore::kRootPath), CFilerBackEnd::RootPath()}) {
        if (const int removed = platform::FileReplacement::removeLeftovers(folder, true); removed > 0)
            log.LogInformation("Removed " + std::to_string(removed) + " temporary files of interrupted writes below " +
                               folder.string());
    }
}

// The operator's notices, on the GUI thread; a notice without a time-out stays until the next.
class Notices {
public:
    void Show(std::string_view text, int timeoutMs) {
        DebugPrint("%.*s\n", static_cast<int>(text.size()), text.data());
        CGuiThread::Post([this, message = std::string(text), timeoutMs] {
            if (m_hLasting != nullptr) PostLeftButtonUp(m_hLasting);
            m_hLasting = nullptr;
            ShowStatusMessage(message, timeoutMs, nullptr, kStatusAtAnchorBottomRight,
                              timeoutMs < 0 ? &m_hLasting : nullptr);
        });
    }

private:
    HWND m_hLasting = nullptr;  // GUI thread only
};

}  // namespace

bool CMixEngineApp::IsTcpIpInstalled() {
    platform::TcpServer probe;
    return probe.listen(platform::SocketAddress::loopback(0)) == platform::TcpServer::ListenStatus::Listening;
}

int CMixEngineApp::Main(int argc, char** argv) {
    // The command line first, before anything of the suite is touched: "/debug" and "/reg" in
    // any letter case (nothing after "/reg" is looked at), "--help", and nothing else.
    const platform::CommandLine commandLine(argc, argv, kUsage);
    bool debugRequested = false;
    bool registerPath = false;
    for (const std::string& argument : commandLine.arguments()) {
        if (platform::equalsNoCase(argument, "/debug")) {
            debugRequested = true;
        } else if (platform::equalsNoCase(argument, "/reg")) {
            registerPath = true;
            break;
        } else if (argument == "--help" || argument == "-h") {
            return commandLine.help();
        } else {
            return commandLine.refuseArgument(argument);
        }
    }

    const sigset_t endSignals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    // The display next, on Qt's own event loop as every program of the suite: without one the
    // program says so and ends before it writes anything into the suite root.
    const std::unique_ptr<QApplication> application = MakeApplication(argc, argv);
    // A crash leaves its log (signal, thread, call stack) in the crash-log folder.
    platform::CrashHandler::install(platform::SuiteRoot::mapPath(CrashLogFolder));
    EngineFlags& flags = Flags();
    CEventLogEntry log;

    // 1-2: how the automation link is carried.
    ServerSettings settings;
    ReadServerSettings(settings);
    CConsoleConfig config;
    const int consoleType = GetConsoleConfiguration().BravikConsoleType;
    flags.ChooseLink(settings.LinkLoopback[ServerSettings::AutomationLink], settings.PanelMapperEnable,
                     settings.PanelMapperLoopback, settings.SharedMemComms, consoleType);

    // 3-5: the automation monitor, the options.
    std::optional<platform::WindowHandle> monitor;
    for (const platform::WindowEntry& window : platform::WindowDirectory::list())
        if (window.title == MonitorWindowTitle) monitor = window.handle;
    AutomationOptions options;
    ReadAutomationOptions(options);
    flags.ThinningOnTheFly = options.AutoOptThin != 0;
    if (options.AutoOptPriority != 0) platform::Thread::setProcessPriority(platform::Thread::ProcessPriority::High);
    if (monitor) {
        const std::uint32_t startTime = platform::MessageBus::registerMessage(AutomationStartTimeMessage);
        if (startTime != 0) platform::MessageBus::post(*monitor, startTime, 0, platform::tickCount());
    }

    // 6-9: one copy; then the previous debug log moved aside (only by the copy that runs, so a
    // refused copy never moves the running one's log).
    CInstanceChecker instance;
    flags.BufferDebug = false;
    if (!instance.IsFirstInstance()) {
        log.LogInformation(std::string(kProgramName) + " runs already: this copy ends");
        return kExitRefused;
    }
    CDebugLogRotation::Rotate(platform::tickCount());
    RemoveInterruptedWrites(log);

    // 10: this program's file must be MixEngine's; another name starts the right one, by its
    // path in the program folder.
    const std::filesystem::path self = GetModulePathExactCase();
    if (!platform::equalsNoCase(GetModuleTitle(), kProgramName)) {
        if (!platform::ProcessTable::start(kProgramName, {}, self.parent_path()))
            log.LogError(std::string("Cannot start ") + kProgramName + " from " + self.parent_path().string());
        return kExitRefused;
    }

    // 11: TCP/IP.
    if (!IsTcpIpInstalled()) {
        log.LogError("You must install TCP/IP before using this software.\nPlease contact your administrator.");
        return kExitRefused;
    }

    // 12-14: booting mark, command line.
    CLocalMachineRegistryObject machine;
    machine.WriteDword(MixEngineKey, BootingValue, 1);
    flags.DebugMode = false;
    if (registerPath) {
        machine.WriteString(MixEngineKey, RunValue, self.string());
        return kExitRefused;
    }

    // 17: without the automation link this program drives the console link itself, which must
    // be free.
    if (!flags.AutomationLinkEnabled && platform::NamedLock::isHeld(LinkAdaptorMutex)) {
        log.LogError("Another program is using the link adaptor.\nMixEngine can not continue.");
        return kExitRefused;
    }

    ReadAutomationPrefs();
    log.LogInformation(std::string("Starting ") + kProgramName);
    CMessageBusSeam::Connect();
    AcceptCommandsFromOtherPrograms();
    CEngineBitmaps::Register();
    CBootResources::Register();

    // Ends the run on the three endSignals, as Exit does.
    std::atomic<bool> ending{false};
    std::thread signalWatcher([&] {
        for (;;) {
            int signal = 0;
            if (sigwait(&endSignals, &signal) != 0 || ending.load()) return;
            Quit(kExitEnded);
        }
    });

    Notices notices;
    std::unique_ptr<CAutomationEngine> engine;
    std::unique_ptr<CScrollingStatusWindow> statusWindow;
    CTrayIcon tray;
    CAutomationEngine::Hooks hooks;
    // The console boot (command 104): the engine is swapped on the GUI thread, where the
    // hidden window's commands read it.
    HWND hiddenWindow = nullptr;
    CDeskBootThread::Hooks bootHooks;
    bootHooks.engineOffline = [&flags] { return flags.EngineOffline.load(); };
    bootHooks.stopEngine = [&engine] {
        if (CAutomationEngine* running = CGuiThread::Call([&engine] { return engine.get(); })) running->Stop();
    };
    bootHooks.startEngine = [&engine, &hooks] {
        CGuiThread::Call([&engine, &hooks] {
            engine = std::make_unique<CAutomationEngine>(hooks);
            engine->Start();
        });
    };
    bootHooks.showError = [&hiddenWindow](const std::string& text) {
        MessageBox(hiddenWindow, text, "Error", MB_OK | MB_ICONERROR);
    };
    CDeskBootThread deskBoot(bootHooks);
    CHiddenWindow::Actions actions;
    actions.quit = [] { Quit(kExitEnded); };
    actions.readPrefs = [] { ReadAutomationPrefs(); };
    actions.ppcFlag = [&engine](int flag, bool on) {
        if (engine) engine->SetPpcFlag(flag, on);
    };
    actions.command = [&](UINT id) {
        switch (id) {
            case CHiddenWindow::kRequestCalib:
                if (engine) engine->RequestCalibration();
                break;
            case CHiddenWindow::kFunctionKeys:
                if (engine) engine->RequestFunctionKeys();
                break;
            case CHiddenWindow::kStartDeskBoot:
                if (!deskBoot.StartDeskBootThread()) log.LogWarning(CDeskBootThread::kBootBusy);
                break;
            case CHiddenWindow::kDebugMode:
                flags.DebugMode = !flags.DebugMode;
                if (flags.DebugMode) {
                    statusWindow = std::make_unique<CScrollingStatusWindow>();
                    statusWindow->Create(kProgramName, 0);
                    CScrollingStatusWindow* window = statusWindow.get();
                    SetStatusTraceSink([window](std::string_view line) { window->AddLine(line); });
                    window->SetCallback([](DWORD) { Flags().DebugMode = false; }, 0);
                } else if (statusWindow) {
                    SetStatusTraceSink(nullptr);
                    statusWindow->RequestClose();
                }
                break;
            case CHiddenWindow::kDumpTagStats:
                if (engine) engine->RequestTagStats();
                break;
            case CHiddenWindow::kWriteBuffers:
                if (engine) engine->RequestBufferDump();
                break;
            case CHiddenWindow::kBufferDebug: flags.BufferDebug = !flags.BufferDebug; break;
            case CHiddenWindow::kDebugTags: flags.DebugTags = !flags.DebugTags; break;
            case CHiddenWindow::kStartDebug: flags.StartDebug = !flags.StartDebug; break;
            case CHiddenWindow::kThinning: {
                flags.ThinningOnTheFly = !flags.ThinningOnTheFly;
                AutomationOptions stored;
                ReadAutomationOptions(stored);
                stored.AutoOptThin = flags.ThinningOnTheFly ? 1 : 0;
                WriteAutomationOptions(stored);
                break;
            }
            default: break;
        }
    };
    CHiddenWindow hidden(actions);
    if (!hidden.Create()) log.LogError("The hidden window cannot be made");
    hiddenWindow = hidden.m_hWnd;
    const platform::WindowHandle hiddenHandle = static_cast<platform::WindowHandle>(HwndToNumber(hidden.m_hWnd));
    if (debugRequested) hidden.PostMessage(WM_COMMAND, CHiddenWindow::kDebugMode, 0);
    instance.PublishWindow(hiddenHandle);

    // The tray icon and its animation.
    tray.Add(hidden.m_hWnd, nullptr, TrayIconId, TrayTip);
    tray.CreateImageList(TrayBitmapId);
    tray.ShowImage(0);
    CTrayAnimation animation(tray);
    animation.Start();

    // 18: the threads.
    CLinkSupervisor supervisor([&log] {
        log.LogError("You need to select at least one link\nconfigured to be used with TCP/IP !");
        DebugPrint("The link settings applet would open here: no link is configured for TCP/IP\n");
        Quit(kExitNoLink);
    });
    supervisor.Start();
    CAutoKeepWatcher autoKeep;
    autoKeep.Start();
    hooks.showStatus = [&notices](std::string_view text, int timeoutMs) { notices.Show(text, timeoutMs); };
    hooks.activity = [&animation] { animation.Activity(); };
    hooks.connected = [&flags, &log] {
        if (flags.EngineOffline) log.LogInformation("The automation engine runs offline");
        else if (flags.AutomationLinkEnabled) log.LogInformation("The automation engine is attached to DeskEngine");
        else log.LogInformation("The automation engine is connected to the console");
    };
    hooks.fatalTag = [&notices, &log](const std::string& text) {
        log.LogError(text);
        notices.Show(text, kUnknownTagNoticeMs);
        platform::sleepMs(kUnknownTagNoticeMs);
        std::_Exit(kExitUnknownTag & 0xFF);
    };
    engine = std::make_unique<CAutomationEngine>(hooks);
    engine->Start();

    // 19: the message loop. An exit asked for during the start may already have been served by
    // an event pass before the loop ran, where ending the loop does nothing: the program then
    // goes straight on to its stop instead of running for good.
    if (!g_quitting.load()) QApplication::exec();

    // 20: the stop, in order; no wait of it is unbounded.
    flags.LinkStop = true;
    flags.SupervisorStop = true;
    supervisor.Stop();
    animation.Stop();
    autoKeep.Stop();
    hidden.DestroyWindow();
    tray.RemoveAll(TRUE);
    SetStatusTraceSink(nullptr);
    const bool engineEnded = engine->Stop();
    // The exit does not wait for a console boot: a boot still running ends with the process.
    const bool booting = deskBoot.IsBooting();
    if (statusWindow) statusWindow->RequestClose();
    ending = true;
    pthread_kill(signalWatcher.native_handle(), SIGTERM);
    signalWatcher.join();
    const int code = g_exitCode.load();
    log.LogInformation(std::string(kProgramName) + " has ended");
    if (!engineEnded || booting) {
        log.LogWarning(booting ? "The program ends while the console boots" : "The automation engine did not stop in time");
        std::_Exit(code & 0xFF);
    }
    CMessageBusSeam::Disconnect();
    return code;
}

}  // namespace korvane
