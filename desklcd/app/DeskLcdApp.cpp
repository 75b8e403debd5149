/*
 * Starts DeskLcd and sees it through to its end. Main settles the command line, then the display
 * platform, and hands over to AfxWinMain, which calls InitInstance; the dialog lives and dies
 * inside that call.
 */
#include "desklcd/app/DeskLcdApp.h"

#include <cstdlib>

#include "common/names/RegisteredMessages.h"
#include "desklcd/app/DeskLcdDlg.h"
#include "desklcd/app/DeskLcdResources.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "platform/process/CommandLine.h"

namespace korvane {

namespace {

constexpr const char* kUsage =
    "usage: DeskLcd\n"
    "Shows the console's logo on its second, small monitor and puts it back there every 3 s; ends at once\n"
    "with fewer than two monitors. Under Wayland it runs on X11 through XWayland, where windows can place\n"
    "themselves. It takes no arguments.\n";

}  // namespace

CDeskLcdApp::CDeskLcdApp() : CWinApp("DeskLcd") {}

// FALSE is returned after success too: DoModal has already run the message loop, so the
// application's own is not wanted.
BOOL CDeskLcdApp::InitInstance() {
    const RegisteredMessages messages(RegisteredMessages::Program::DeskLcd);
    desklcd_res::RegisterDeskLcdResources();
    CWnd owner;
    // Never shown, so its place and size do not matter.
    if (!owner.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr))
        return FALSE;
    CDeskLcdDlg dialog(&owner);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // Cleared while the dialog still exists, so the pointer never outlives it.
    m_pMainWnd = nullptr;
    if (owner.m_hWnd != nullptr) owner.DestroyWindow();
    return FALSE;
}

void CDeskLcdApp::ChooseDisplayPlatform() {
    if (std::getenv("QT_QPA_PLATFORM") != nullptr) return;
    // The X11 platform needs DISPLAY; with only WAYLAND_DISPLAY set, the choice stays with Qt.
    if (std::getenv("WAYLAND_DISPLAY") != nullptr && std::getenv("DISPLAY") != nullptr)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

int CDeskLcdApp::Main(int argc, char** argv) {
    const platform::CommandLine commandLine(argc, argv, kUsage);
    if (commandLine.helpAsked()) return commandLine.help();
    if (!commandLine.arguments().empty()) return commandLine.refuseArgument(commandLine.arguments().front());
    // Qt reads this variable when its application object is made, so it must be set before.
    ChooseDisplayPlatform();
    CDeskLcdApp app;
    return AfxWinMain(argc, argv);
}

}  // namespace korvane
