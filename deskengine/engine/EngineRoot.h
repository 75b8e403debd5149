#pragma once
// The object through which DeskEngine's shell brings the assignment engine to life. It installs
// the crash handler, raises the process's priority, reads the engine's debug settings and builds
// what every console link needs: the panel map, the timecode input and, when the console's panels
// hang on this computer's serial links (mode 1), the two in-process queues and the console link
// manager. Then it builds the engine, whose thread starts the engine's start sequence. The
// engine's thread raises the booted flag once the main loop is about to run.
//
// Destroying the root asks the engine to stop, waits for its thread, shuts the link manager down
// and frees everything in the reverse order: no thread of the root outlives it.

#include <string>
#include <optional>
#include <mutex>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

#include "common/names/RegisteredMessages.h"
#include "deskengine/panellink/ConsoleMuxer.h"
#include "deskengine/panellink/ConsoleMuxerHost.h"

namespace korvane {

class CConsoleMuxer;
class CConsolePanelMap;
class CDebugTrace;
class CMainAss;
class CTimecodeReceiver;
class CTraceStatusWindow;

class CEngineRoot : public ConsoleMuxerHost {
public:
    // The to-console link is a queue whose writes never wait (the muxer's Q2Con waits for the
    // lines); the from-console link is the muxer's queue, which the engine's loop reads itself.
    static constexpr std::string_view kToConsoleName = "ToConsoleLink";
    static constexpr std::string_view kFromConsoleName = "FromConsoleLink";
    static constexpr std::string_view kTraceName = "ConsoleDebug";

    // mode: 0 the embedded console host serves the panels, 1 this computer's serial links do.
    // stop: the program's request to end; it also ends the waits of the construction itself.
    // Throws EngineStartError when the embedded console host is not there in time.
    explicit CEngineRoot(std::uint8_t mode, std::stop_token stop = {});
    ~CEngineRoot() override;
    CEngineRoot(const CEngineRoot&) = delete;
    CEngineRoot& operator=(const CEngineRoot&) = delete;

    // Written once by the engine's thread; polled by the front panel.
    void SetBooted() { m_bBooted.store(true); }
    bool IsBooted() const { return m_bBooted.load(); }
    // The engine's thread ended on an error in its start sequence or its loop: there is no engine
    // any more, so the program is asked to end (WM_QUIT to the main window) and ends with an error.
    void SetEngineFailed(const std::string& why);
    // Why the engine ended, once it has; nullopt while it runs (or ended as it was asked to).
    std::optional<std::string> GetEngineFailure() const;
    const RegisteredMessages& GetMessages() const { return m_Messages; }

    // Reads "NewComputer", "TCdebug" (written back) and "ForceDlg" into the process-wide
    // settings, makes the default mix setup the one in use and creates the trace object.
    void ReadEngineDebugSettings();

    // ConsoleMuxerHost: the main window's title and the end of its run.
    void SetMainWindowTitle(std::string_view title) override;
    void PostQuit() override;
    void EndProcess(int exitCode) override { std::_Exit(exitCode); }
    bool StopRequested() const override { return m_Stop.stop_requested(); }

    // Members read by the front panel and handed to the engine, in the order they are built.
    std::unique_ptr<CTimecodeReceiver> m_pTimecode;
    std::unique_ptr<CConsolePanelMap> m_pPanelMap;
    std::unique_ptr<CToConsoleQueue> m_pToConsoleLink;
    std::unique_ptr<CFromConsoleQueue> m_pFromConsoleLink;
    std::unique_ptr<CConsoleMuxer> m_pMuxer;
    std::unique_ptr<CMainAss> m_pEngine;
    std::uint8_t m_nMode = 0;

private:
    std::atomic<bool> m_bBooted{false};
    mutable std::mutex m_FailureLock;
    std::optional<std::string> m_EngineFailure;
    std::stop_source m_Stop;
    std::stop_callback<std::function<void()>> m_CallerStop;
    RegisteredMessages m_Messages;
    // The trace's status window, which outlives the trace.
    std::unique_ptr<CTraceStatusWindow> m_pTraceWindow;
    std::unique_ptr<CDebugTrace> m_pTrace;
};

}  // namespace korvane
