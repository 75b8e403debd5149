#pragma once
// The windows the front panel opens that live beside it: the diagnostics window, the key-map
// window and the two recall test dialogs. The front panel calls these and nothing else of them;
// the program installs them at start. Any that is not installed is left out (logged): the
// panel works without it. The panel makes the windows that live as long as it when its own
// window exists, and has them destroyed before its window and its engine go.

#include <functional>

namespace korvane {

class CEngineRoot;
class CWnd;

struct FrontPanelDialogs {
    // Makes the panel's lasting windows (diagnostics, key map), hidden, with the panel as their
    // parent; root: the panel's engine, null for a panel over another engine.
    std::function<void(CWnd& panel, CEngineRoot* root)> createWindows;
    // Destroys them; the panel calls it first when it goes.
    std::function<void()> destroyWindows;
    // Shows the diagnostics window over the panel; engineer: Ctrl+Shift+F1 held at the click,
    // the large layout with editing and the save hold.
    std::function<void(CWnd& panel, bool engineer)> showDiagnostics;
    // Shows or hides the key-map window.
    std::function<void(CWnd& panel, bool shown)> showKeyMap;
    // The key-map window's indicator (0-4) takes a state (front-panel update 1007).
    std::function<void(int indicator, int state)> setKeyPadIndicator;
    // Runs the recall test dialog (console: the console recall test) modally.
    std::function<void(CWnd& panel, bool console)> runRecallTest;
    // Runs the firmware update dialog modally.
    std::function<void(CWnd& panel)> runFirmwareUpdate;

    static FrontPanelDialogs& Instance();
};

}  // namespace korvane
