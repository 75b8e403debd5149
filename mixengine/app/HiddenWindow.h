#pragma once
// MixEngine's main window: never shown, of class "MixEngineUniqueClass", the owner of the tray
// icon and the place other programs send their commands to. Its procedure is the program's
// message loop: the tray menu, commands 102 to 111 and 1 (Exit), the preference broadcast, the
// PPC flags message, and the ways a window is asked to close.

#include <cstdint>
#include <functional>

#include "framework/windows/Wnd.h"

namespace korvane {

class CHiddenWindow : public CWnd {
public:
    // Command ids (the tray menu's and other programs').
    enum Command : UINT {
        kExit = 1,
        kRequestCalib = 102,
        kFunctionKeys = 103,
        kStartDeskBoot = 104,
        kDebugMode = 105,
        kDumpTagStats = 106,
        kWriteBuffers = 107,
        kBufferDebug = 108,
        kDebugTags = 109,
        kStartDebug = 110,
        kThinning = 111,
    };

    // What the window asks of the program.
    struct Actions {
        std::function<void(UINT command)> command;  // every command id, before an Exit ends the loop
        std::function<void()> readPrefs;
        std::function<void(int flag, bool on)> ppcFlag;
        std::function<void()> quit;
    };

    explicit CHiddenWindow(Actions actions);
    ~CHiddenWindow() override;

    // Registers the class and makes the window (never shown).
    using CWnd::Create;
    BOOL Create();
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    // The tray menu, built as it is shown: (id, text, checked) in order.
    struct MenuItem {
        UINT id;
        const char* text;
        bool checked;
    };
    static std::vector<MenuItem> MenuItems();

private:
    void OnTrayNotify(WPARAM wp, LPARAM lp);

    Actions m_Actions;
    UINT m_nTrayMessage = 0;
    UINT m_nReadPrefsMessage = 0;
    UINT m_nHuiMidiMessage = 0;
};

}  // namespace korvane
