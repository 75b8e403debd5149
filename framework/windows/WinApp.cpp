/*
 * Carries a program from main() to its exit code on top of Qt. The CWinApp constructor registers
 * the object in g_app, so it must exist before AfxWinMain looks it up; without one the answer is
 * -1. A quit is kept in two ways: as a flag with its code, readable from other threads, and as an
 * exit of the running Qt loops. Run, PumpMessage and PeekMessage check the flag, so a quit asked
 * for while no loop is running still counts.
 */
#include "framework/windows/WinApp.h"

#include <QApplication>
#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "framework/windows/GuiThread.h"
#include "framework/windows/InputState.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/QtMessageLog.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {
CWinApp* g_app = nullptr;
std::atomic<bool> g_quitRequested{false};
std::atomic<int> g_quitCode{0};

// Qt carries out deleteLater from its event loop. Once the last loop has ended nothing would do
// it, so AfxWinMain sends those events itself while the application object still exists.
void FlushDeferredDeletes() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
    constexpr const char* kNoGlib = "QT_NO_GLIB";
    // Tells a value that was already in the environment from the one put in below: the former is
    // neither replaced nor removed.
    const bool wasSet = std::getenv(kNoGlib) != nullptr;
    QtMessageLog::Install();
    if (const auto missing = QtMessageLog::MissingDisplay(program_invocation_short_name)) {
        // Threads of the program may run already: it ends here, without running their destructors.
        std::fprintf(stderr, "%s\n", missing->c_str());
        std::fflush(stderr);
        ::_exit(QtMessageLog::kNoDisplayExitCode);
    }
    if (!wasSet) ::setenv(kNoGlib, "1", 1);
    QtMessageLog::SetOpeningDisplay(true);
    auto app = std::make_unique<QApplication>(argc, argv);
    QtMessageLog::SetOpeningDisplay(false);
    if (!wasSet) ::unsetenv(kNoGlib);
    return app;
}

CWinApp::CWinApp(const char* appName) {
    m_appName = appName != nullptr ? appName : program_invocation_short_name;
    // Points into m_appName, so that string must not change while the pointer is in use.
    m_pszAppName = m_appName.c_str();
    g_app = this;
}

CWinApp::~CWinApp() {
    // With two objects the later one is registered, and destroying the earlier must not clear it.
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return g_quitCode.load(); }

int CWinApp::Run() {
    // An exit sent before exec() starts does not stop it, so a quit asked for during InitInstance
    // has to skip the loop here.
    if (!g_quitRequested.load()) g_quitCode = QApplication::exec();
    return ExitInstance();
}

BOOL CWinApp::PumpMessage() {
    if (g_quitRequested.load()) return FALSE;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return g_quitRequested.load() ? FALSE : TRUE;
}

HICON CWinApp::LoadIcon(UINT id) const { return korvane::LoadIcon(id); }
HICON CWinApp::LoadStandardIcon(UINT id) const { return korvane::LoadStandardIcon(id); }
HCURSOR CWinApp::LoadCursor(UINT id) const { return korvane::LoadCursor(id); }
HCURSOR CWinApp::LoadStandardCursor(UINT id) const { return korvane::LoadCursor(id); }
void CWinApp::SetRegistryKey(std::string_view) {}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }
const char* AfxGetAppName() { return g_app != nullptr ? g_app->m_pszAppName : program_invocation_short_name; }

int AfxWinMain(int argc, char** argv) {
    std::unique_ptr<QApplication> own;
    if (QCoreApplication::instance() == nullptr) own = MakeApplication(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return -1;
    g_quitRequested = false;
    // On the bus before the first window, so that every top-level window is listed.
    CMessageBusSeam::Connect();
    int code = 0;
    if (!app->InitInstance()) {
        if (app->m_pMainWnd != nullptr) app->m_pMainWnd->DestroyWindow();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    CMessageBusSeam::Disconnect();
    FlushDeferredDeletes();
    return code;
}

void PostQuitMessage(int exitCode) {
    // The code is stored before the flag, so a thread that sees the flag also finds this code.
    g_quitCode = exitCode;
    g_quitRequested = true;
    if (QCoreApplication::instance() == nullptr) return;
    // Every loop running on the GUI thread ends, the modal ones too: a quit ends the program.
    if (CGuiThread::IsCurrent())
        QCoreApplication::exit(exitCode);
    else
        CGuiThread::Post([exitCode] { QCoreApplication::exit(exitCode); });
}

BOOL PeekMessage(LPMSG msg, HWND, UINT, UINT, UINT removeFlags) {
    if (CGuiThread::IsCurrent()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!g_quitRequested.load()) return FALSE;
    if (msg != nullptr) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(g_quitCode.load());
    }
    // Under PM_NOREMOVE the flag stays, and the next call answers TRUE again.
    if (removeFlags & PM_REMOVE) g_quitRequested = false;
    return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

}  // namespace korvane
