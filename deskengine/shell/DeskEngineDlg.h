#pragma once
// DeskEngine's main window: the owner of the engine root. Its constructor builds the root and
// waits for the engine to boot; DoModal lists the window (the system dialog class, a caption of
// blanks) and handles the messages that reach it on the calling thread until the run is ended.
// The engineering front panel's controls and dialogs belong to the window framework; until it is
// built this window has no face, and the messages that only concern the face are taken and left
// without effect.
//
// Messages arrive through the message bus: its receive thread queues them and DoModal's thread
// handles them one by one, answering a sent message once it has been handled.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <utility>

#include "platform/bus/MessageBus.h"

namespace korvane {

class CAssignMessages;
class CEngineRoot;
class CMainAss;

class CDeskEngineDlg {
public:
    static constexpr std::uint32_t kBootWaitMs = 25000;
    static constexpr std::string_view kWindowClass = "#32770";
    static constexpr std::string_view kWindowTitle = " ";
    static constexpr int IDOK = 1;

    // Builds the root in mode 1 for every non-zero "NewComputer", else 0, and waits at most 25 s
    // for the engine to boot (a boot that takes longer is reported and the window still runs).
    // Throws EngineStartError when the engine cannot start.
    explicit CDeskEngineDlg(std::stop_token stop = {});
    ~CDeskEngineDlg();
    CDeskEngineDlg(const CDeskEngineDlg&) = delete;
    CDeskEngineDlg& operator=(const CDeskEngineDlg&) = delete;

    // Runs until WM_QUIT reaches the window, EndDialog is called or the stop token is set.
    int DoModal();
    // Ends the run; safe from any thread, before or during DoModal.
    void EndDialog(int result);

    CEngineRoot& GetRoot() { return *m_pRoot; }
    CMainAss* m_pEngine = nullptr;

private:
    using Item = std::pair<platform::MessageBus::Message, platform::MessageBus::Reply>;

    void Queue(const platform::MessageBus::Message& message, platform::MessageBus::Reply reply);
    void Handle(const platform::MessageBus::Message& message);

    std::stop_token m_StopToken;
    std::unique_ptr<CEngineRoot> m_pRoot;
    // The suite's registered messages to this window.
    std::unique_ptr<CAssignMessages> m_pAssignMessages;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<Item> m_Queue;
    bool m_bEnded = false;
    int m_nResult = IDOK;
    std::stop_callback<std::function<void()>> m_OnStop;
};

}  // namespace korvane
