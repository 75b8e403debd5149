#pragma once
// The suite's exit as a window other than the main dialog asks for it: 1 restarts the software,
// 2 restarts the computer, 3 shuts it down, 4 leaves the suite. The main dialog leads the exit
// (CDeskScreenDlg::BeginExit) and closes the caller with IDOK once the exit is under way.

#include "framework/windows/WinDefs.h"

namespace korvane {

class CWnd;

class CExitTarget {
public:
    virtual ~CExitTarget() = default;
    virtual BOOL BeginExit(int action, CWnd* caller) = 0;
};

}  // namespace korvane
