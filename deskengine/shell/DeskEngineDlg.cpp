#include "deskengine/shell/DeskEngineDlg.h"

#include "deskengine/shell/AssignMessages.h"

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "deskengine/shell/EngineLog.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineSettings.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/shell/MainWindowMessages.h"
#include "platform/system/Clock.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

using platform::MessageBus;

CDeskEngineDlg::CDeskEngineDlg(std::stop_token stop)
    : m_StopToken(stop), m_OnStop(stop, [this] { EndDialog(IDOK); }) {
    std::uint32_t newComputer = 1;
    CLocalMachineRegistryObject().ReadDword(SuiteRegistryKey, NewComputerValueName, newComputer, 1);
    GetEngineSettings().nNewComputer = newComputer;
    m_pRoot = std::make_unique<CEngineRoot>(newComputer != 0 ? 1 : 0, m_StopToken);

    platform::Clock& clock = platform::Clock::instance();
    const std::uint32_t start = clock.tickCount();
    while (!m_pRoot->IsBooted() && !m_StopToken.stop_requested()) {
        if (clock.tickCount() - start >= kBootWaitMs) break;
        clock.sleep(platform::Clock::Millis(1));
    }
    if (!m_pRoot->IsBooted() && !m_StopToken.stop_requested())
        EngineEventLog().LogError("Could Not Boot Console !!");
    m_pEngine = m_pRoot->m_pEngine.get();
    m_pAssignMessages = std::make_unique<CAssignMessages>(
        m_pEngine, m_pRoot->GetMessages(), [](std::uint32_t number, std::uint32_t wParam, std::int64_t lParam) {
            MessageBus::broadcast(number, wParam, lParam);
        });
}

CDeskEngineDlg::~CDeskEngineDlg() = default;

void CDeskEngineDlg::EndDialog(int result) {
    {
        std::lock_guard lock(m_Mutex);
        if (!m_bEnded) m_nResult = result;
        m_bEnded = true;
    }
    m_Wake.notify_all();
}

void CDeskEngineDlg::Queue(const MessageBus::Message& message, MessageBus::Reply reply) {
    {
        std::lock_guard lock(m_Mutex);
        m_Queue.emplace_back(message, std::move(reply));
    }
    m_Wake.notify_all();
}

int CDeskEngineDlg::DoModal() {
    EngineSettings& settings = GetEngineSettings();
    MessageBus& bus = MessageBus::instance();
    bus.setDispatcher([this](const MessageBus::Message& message, MessageBus::Reply reply) {
        Queue(message, std::move(reply));
    });
    const platform::WindowHandle window = platform::WindowDirectory::add(kWindowClass, kWindowTitle);
    settings.hMainWindow = window;

    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_bEnded || !m_Queue.empty(); });
        if (m_Queue.empty()) break;
        Item item = std::move(m_Queue.front());
        m_Queue.pop_front();
        lock.unlock();
        const MessageBus::Message& message = item.first;
        if (message.window == window || message.window == platform::kBroadcastWindow) Handle(message);
        if (item.second.expected()) item.second.answer(0);
        lock.lock();
    }
    const int result = m_nResult;
    lock.unlock();

    settings.hMainWindow = 0;
    platform::WindowDirectory::remove(window);
    bus.stop();
    // Sends that came in after the end learn that no answer comes.
    std::lock_guard drop(m_Mutex);
    m_Queue.clear();
    return result;
}

void CDeskEngineDlg::Handle(const MessageBus::Message& message) {
    if (message.message == WM_QUIT) {
        EndDialog(IDOK);
    } else if (GetEngineSettings().nAssignDlgUpdate.load() != 0 && message.message == GetEngineSettings().nAssignDlgUpdate.load() &&
               message.wParam == static_cast<std::uint64_t>(kWindowTitleUpdate)) {
        // Asked by the engine thread; the window's title changes here, on the window's thread.
        if (m_pEngine != nullptr && m_pEngine->GetMdacLink() != nullptr) {
            const std::string title = m_pEngine->GetMdacLink()->TakeWindowTitle();
            if (!title.empty()) platform::WindowDirectory::setTitle(message.window, title);
        }
    } else if (GetEngineSettings().nAssignDlgUpdate.load() != 0 &&
               message.message == GetEngineSettings().nAssignDlgUpdate.load() &&
               message.wParam == static_cast<std::uint64_t>(kMessageBoxUpdate)) {
        // Message boxes the engine thread asked for: shown here, so the engine never waits. The
        // front panel has no face yet, so the operator finds them in the event log.
        if (m_pEngine != nullptr)
            for (const std::string& text : m_pEngine->TakeMessageBoxTexts())
                EngineEventLog().LogWarning("Message box: " + text);
    } else if (m_pAssignMessages) {
        m_pAssignMessages->Handle(message.message, message.wParam, static_cast<std::int64_t>(message.lParam));
    }
    // WM_CLOSE hides the panel, which has no face yet; the rest of "AssignDlgUpdate" acts on the
    // front panel's controls.
}

}  // namespace korvane
