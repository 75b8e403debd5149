#pragma once
// The program object. A program derives one static instance, overrides InitInstance (which
// typically runs its main dialog) and calls AfxWinMain from main(); AfxWinMain makes the Qt
// application when there is none, joins the suite's message bus, runs InitInstance, the
// message loop while InitInstance answered TRUE, and ExitInstance, and leaves the bus.

#include <string>
#include <string_view>

#include "framework/windows/WinDefs.h"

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
    // Names the program's settings key (kept; the suite keeps its settings in the registry store).
    void SetRegistryKey(std::string_view key);

private:
    std::string m_appName;
    std::string m_registryKey;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
const char* AfxGetAppName();
int AfxWinMain(int argc, char** argv);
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
