/*
 * Turns window messages into calls on the Actions given at construction. A right click on the tray
 * icon builds a menu from the current flags, and the chosen item comes back as WM_COMMAND, the
 * same road other programs' commands take. The window itself changes no flag and ends nothing; it
 * only asks through the callbacks, and an unset callback is skipped.
 */
#include "mixengine/app/HiddenWindow.h"

#include "common/gui/TrayIcon.h"
#include "framework/windows/InputState.h"
#include "framework/windows/Menu.h"
#include "framework/windows/WinConstants.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/EngineNames.h"

namespace korvane {

CHiddenWindow::CHiddenWindow(Actions actions) : m_Actions(std::move(actions)) {}

CHiddenWindow::~CHiddenWindow() {
    // Destroyed here, while m_Actions still exists for a message that reaches WindowProc.
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CHiddenWindow::Create() {
    // The ids are fetched before the window exists, so its first message can already be matched.
    m_nTrayMessage = RegisterWindowMessage(CTrayIcon::CallbackMessageName);
    m_nReadPrefsMessage = RegisterWindowMessage(engine_names::ReadAutomationPrefsMessage);
    m_nHuiMidiMessage = RegisterWindowMessage(engine_names::HuiMidiMessage);
    WNDCLASS wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpszClassName = engine_names::HiddenWindowClass;
    if (!RegisterClass(&wc)) return FALSE;
    return CreateEx(0, engine_names::HiddenWindowClass, engine_names::HiddenWindowTitle, 0, 0, 0, 800, 600, nullptr,
                    nullptr);
}

std::vector<CHiddenWindow::MenuItem> CHiddenWindow::MenuItems() {
    EngineFlags& flags = Flags();
    return {
        {kDebugMode, "&Debug Mode", flags.DebugMode.load()},
        {kDumpTagStats, "&Dump Tag Stats", false},
        {kWriteBuffers, "&Write Buffers to Disk", false},
        {kBufferDebug, "&Buffer Debug", flags.BufferDebug.load()},
        {kDebugTags, "Debug Tags", flags.DebugTags.load()},
        {kStartDebug, "Start Debug", flags.StartDebug.load()},
        {kThinning, "&Automation Thinning on the Fly", flags.ThinningOnTheFly.load()},
        {kExit, "&Exit", false},
    };
}

void CHiddenWindow::OnTrayNotify(WPARAM, LPARAM lp) {
    if (lp != WM_RBUTTONDOWN) return;
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    for (const MenuItem& item : MenuItems())
        menu.AppendMenu(MF_STRING | (item.checked ? MF_CHECKED : 0), item.id, item.text);
    POINT cursor{};
    GetCursorPos(&cursor);
    ::korvane::SetForegroundWindow(m_hWnd);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, cursor.x, cursor.y, this);
    // The usual Win32 tray idiom: the window comes to the foreground before the menu and gets an
    // empty message after it, so that a click elsewhere closes the menu.
    PostMessage(WM_NULL);
    menu.DestroyMenu();
}

LRESULT CHiddenWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Registered ids are known only at run time, so they cannot be switch cases. Zero means no id,
    // and without the check it would match WM_NULL, which OnTrayNotify posts.
    if (m_nTrayMessage != 0 && msg == m_nTrayMessage) {
        OnTrayNotify(wp, lp);
        return 0;
    }
    if (m_nReadPrefsMessage != 0 && msg == m_nReadPrefsMessage) {
        if (m_Actions.readPrefs) m_Actions.readPrefs();
        return 0;
    }
    if (m_nHuiMidiMessage != 0 && msg == m_nHuiMidiMessage) {
        // The low word is the flag, the high word its state: 0x00010002 turns flag 2 on. Flags
        // above 3 or a nonzero lParam are ignored.
        const int flag = static_cast<int>(wp & 0xFFFF);
        if (flag >= 0 && flag <= 3 && lp == 0 && m_Actions.ppcFlag) m_Actions.ppcFlag(flag, (wp >> 16 & 0xFFFF) != 0);
        return 0;
    }
    switch (msg) {
        case WM_COMMAND: {
            const auto id = static_cast<UINT>(wp & 0xFFFF);
            if (m_Actions.command) m_Actions.command(id);
            if (id == kExit && m_Actions.quit) m_Actions.quit();
            return 0;
        }
        case WM_SYSCOMMAND:
            // The low four bits of a system command belong to the system, so they are masked off
            // before comparing.
            if ((wp & 0xFFF0) != SC_CLOSE) break;
            [[fallthrough]];
        // Closing only asks to quit and leaves the window standing. A later WM_DESTROY asks again,
        // so quit must bear repeated calls.
        case WM_CLOSE:
        case WM_DESTROY:
            if (m_Actions.quit) m_Actions.quit();
            return 0;
        default: break;
    }
    return CWnd::WindowProc(msg, wp, lp);
}

}  // namespace korvane
