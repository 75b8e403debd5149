/*
 * Builds the engine with its console links in a fixed order and takes them down so that nothing is
 * freed while a thread may still wait on it. The constructor prepares the process and its
 * settings, then makes the queues, the link manager and the engine as the mode asks. One stop
 * source joins the caller's request, the engine's token and StopRequested. A failure of the engine
 * is recorded once under a lock and becomes a WM_QUIT for the main window.
 */
#include "deskengine/engine/EngineRoot.h"

#include "deskengine/base/TraceStatusWindow.h"

#include <filesystem>
#include <system_error>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/FolderNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/panellink/ConsoleMuxer.h"
#include "deskengine/base/CrashHandling.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/MainWindowMessages.h"
#include "deskengine/base/ProcessObjects.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "platform/system/CrashHandler.h"
#include "platform/bus/MessageBus.h"
#include "platform/system/SuiteRoot.h"
#include "platform/process/Thread.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

// The callback passes the caller's stop request on to m_Stop. If that request was made before,
// std::stop_callback runs the callback right here, so m_Stop has to be declared ahead of
// m_CallerStop in the class; on destruction the callback then goes first.
CEngineRoot::CEngineRoot(std::uint8_t mode, std::stop_token stop)
    : m_CallerStop(std::move(stop), [this] { m_Stop.request_stop(); }),
      m_Messages(RegisteredMessages::Program::DeskEngine) {
    // The program installs the whole crash handling (log and report) before anything else; the
    // log's handler alone would take the report's place.
    if (!CCrashHandling::IsInstalled()) platform::CrashHandler::install(platform::SuiteRoot::mapPath(CrashLogFolder));
    EngineEventLog().LogInformation("Starting Korvane Software");
    GetEngineSettings().nAssignDlgUpdate = platform::MessageBus::registerMessage(AssignDlgUpdateMessageName);
    platform::Thread::setProcessPriority(platform::Thread::ProcessPriority::High);

    m_pTimecode = std::make_unique<CTimecodeReceiver>();
    m_nMode = mode;
    m_pPanelMap = std::make_unique<CConsolePanelMap>();
    m_pPanelMap->Reset();
    std::error_code ignored;
    // With an error code given, a folder that cannot be made does not throw, and the start goes
    // on.
    std::filesystem::create_directories(platform::SuiteRoot::mapPath(ProgramFolder), ignored);
    // This comes before the engine is built, so the settings and the trace object are in place
    // when its thread starts.
    ReadEngineDebugSettings();

    try {
        // Any mode but 0 takes the serial route. The queues are made first because the muxer and
        // the engine both get raw pointers to them; in mode 0 the engine gets null for both.
        if (m_nMode != 0) {
            m_pToConsoleLink = std::make_unique<CToConsoleQueue>(kToConsoleName);
            m_pFromConsoleLink = std::make_unique<CFromConsoleQueue>(kFromConsoleName);
            m_pMuxer = std::make_unique<CConsoleMuxer>(this, m_pPanelMap.get(), m_pToConsoleLink.get(),
                                                       m_pFromConsoleLink.get());
            m_pEngine = std::make_unique<CMainAss>(this, m_pTimecode.get(), m_pPanelMap.get(), m_pToConsoleLink.get(),
                                                   m_pFromConsoleLink.get(), m_Stop.get_token());
        } else {
            m_pEngine = std::make_unique<CMainAss>(this, m_pTimecode.get(), m_pPanelMap.get(), nullptr, nullptr,
                                                   m_Stop.get_token());
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the muxer is shut
        // down here and the process-wide trace pointer is cleared before the members are freed.
        if (m_pMuxer) m_pMuxer->Shutdown();
        SetDebugTrace(nullptr);
        throw;
    }
}

CEngineRoot::~CEngineRoot() {
    // The request precedes the aborts, so a thread woken by an abort already finds the stop
    // requested.
    m_Stop.request_stop();
    // The muxer's Q2Con may wait for the engine's next message: the abort ends that wait.
    if (m_pToConsoleLink) m_pToConsoleLink->Abort();
    if (m_pFromConsoleLink) m_pFromConsoleLink->Abort();
    if (m_pEngine) m_pEngine->Stop();
    if (m_pMuxer) {
        m_pMuxer->Shutdown();
        m_pMuxer.reset();
    }
    if (m_pEngine) {
        m_pEngine->DeleteSockets();
        m_pEngine.reset();
    }
    // The queues and the panel map outlive the muxer and the engine, which were handed raw
    // pointers to them.
    m_pToConsoleLink.reset();
    m_pFromConsoleLink.reset();
    m_pPanelMap.reset();
    // Cleared before the trace is freed, so the process-wide pointer does not outlast its object.
    SetDebugTrace(nullptr);
    m_pTrace.reset();
    m_pTimecode.reset();
}

void CEngineRoot::SetMainWindowTitle(std::string_view title) {
    // The handle is loaded once, so the test and the use see the same window; without a window the
    // title is dropped.
    if (const platform::WindowHandle window = GetEngineSettings().hMainWindow.load())
        platform::WindowDirectory::setTitle(window, title);
}

// The first reason wins: a later call returns before it logs or posts again. The lock covers just
// the test and the write, so GetEngineFailure does not wait for the logging.
void CEngineRoot::SetEngineFailed(const std::string& why) {
    {
        std::lock_guard lock(m_FailureLock);
        if (m_EngineFailure) return;
        m_EngineFailure = why;
    }
    EngineEventLog().LogError("The engine stopped: " + why + "; DeskEngine ends");
    PostQuit();
}

std::optional<std::string> CEngineRoot::GetEngineFailure() const {
    std::lock_guard lock(m_FailureLock);
    return m_EngineFailure;
}

void CEngineRoot::PostQuit() {
    if (const platform::WindowHandle window = GetEngineSettings().hMainWindow.load())
        platform::MessageBus::post(window, WM_QUIT, 0, 0);
}

void CEngineRoot::ReadEngineDebugSettings() {
    EngineSettings& settings = GetEngineSettings();
    std::uint32_t newComputer = 1;
    CLocalMachineRegistryObject().ReadDword(SuiteRegistryKey, NewComputerValueName, newComputer, 1);
    settings.nNewComputer = newComputer;
    settings.nForceDlg = 1;
    SetCurrentMixSetupPath(DefaultMixSetupPath);
    // The window is made first because the trace is given a raw pointer to it.
    m_pTraceWindow = std::make_unique<CTraceStatusWindow>();
    m_pTrace = std::make_unique<CDebugTrace>(std::string(kTraceName), m_pTraceWindow.get());
    SetDebugTrace(m_pTrace.get());

    CCurrentUserRegistryObject user;
    std::uint32_t tcDebug = 0;
    user.ReadDword(SuiteRegistryKey, TcDebugValueName, tcDebug, 0);
    user.WriteDword(SuiteRegistryKey, TcDebugValueName, tcDebug);
    settings.bTcDebug = tcDebug != 0;
    std::int32_t forceDlg = 1;
    user.ReadLong(SuiteRegistryKey, ForceDlgValueName, forceDlg, 1);
    settings.nForceDlg = forceDlg;
}

}  // namespace korvane
