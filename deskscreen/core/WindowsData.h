#pragma once
// Finding a running program of the suite and its main window: by image name in the process
// table, and its first window in the suite's window directory. Image names compare in lower
// case and without ".exe". Only the suite's processes are seen, never the calling one (see
// platform::ProcessTable); the directory lists the top-level windows of the suite's programs,
// in the order they were made.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "framework/windows/WinDefs.h"

namespace korvane {

class CWindowsData {
public:
    CWindowsData() = default;
    virtual ~CWindowsData() = default;

    // The process table and the window directory exist on every system this suite runs on, so
    // the object is always usable: a failed look answers false or null.

    // The first running process whose image name is the name; false when none runs.
    bool FindProcessId(std::string_view fileName, pid_t& processId) const;
    // The process's image name in lower case; false, with the name empty, when no process of the
    // suite has that id.
    bool GetProcessName(pid_t processId, std::string& name) const;
    // The first top-level window the process listed; null when it has none.
    HWND FindMainWindow(pid_t processId) const;
    // FindProcessId, then FindMainWindow.
    HWND FindWindowByProcessName(std::string_view fileName) const;
};

}  // namespace korvane
