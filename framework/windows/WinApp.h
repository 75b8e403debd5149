#pragma once
// The program object. A program derives one static instance, overrides InitInstance (which
// typically runs its main dialog) and calls AfxWinMain from main(); AfxWinMain makes the Qt
// application when there is none, joins the suite's message bus, runs InitInstance, the
// message loop while InitInstance answered TRUE, and ExitInstance, and leaves the bus.

#include <memory>
#include <string>
#include <string_view>

#include "framework/windows/WinDefs.h"

class QApplication;

namespace korvane {

class CWnd;

class CWinApp {
public:
    // appName: the program's title; by default the executable's name.
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // Returns the program's exit code (by default the one PostQuitMessage gave).
    virtual int ExitInstance();
    // The message loop until PostQuitMessage; returns ExitInstance's answer.
    virtual int Run();
    // Handles the events that are waiting; FALSE once the program is asked to quit.
    virtual BOOL PumpMessage();

    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;

    CWnd* GetMainWnd() const { return m_pMainWnd; }
    HICON LoadIcon(UINT id) const;
    HICON LoadStandardIcon(UINT id) const;
    HCURSOR LoadCursor(UINT id) const;
    HCURSOR LoadStandardCursor(UINT id) const;
    // Names the program's settings key. Nothing is kept: the suite's programs read and write
    // their settings through the registry objects, which name their keys themselves.
    void SetRegistryKey(std::string_view key);

private:
    std::string m_appName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
const char* AfxGetAppName();
int AfxWinMain(int argc, char** argv);
// The program's application object, on Qt's own event loop rather than GLib's: a screen wakes
// a hundred times a second for its service timer, and each GLib pass asks every source of the
// loop to prepare and check. Qt chooses its loop from the environment while it makes the
// application object; the environment is left as it was, so the programs this one starts
// choose for themselves. AfxWinMain makes it so; a program that runs no CWinApp calls it.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv);
// Ends the message loop (and every modal loop running inside it) with exitCode.
void PostQuitMessage(int exitCode);

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
// Handles the events waiting for the GUI thread, then answers TRUE only for a pending quit
// request (msg then holds WM_QUIT; PM_REMOVE takes the request away).
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);

}  // namespace korvane
