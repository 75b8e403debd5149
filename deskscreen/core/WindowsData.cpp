/*
 * Answers each lookup by asking the process table or the window directory again; the class keeps
 * no state, so an id or handle can go stale once returned. Standard exceptions from a listing
 * become false or null, so callers test only the result.
 */
#include "deskscreen/core/WindowsData.h"

#include <exception>

#include "framework/windows/WinConstants.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/NoCase.h"

namespace korvane {

using platform::ProcessTable;

bool CWindowsData::FindProcessId(std::string_view fileName, pid_t& processId) const {
    try {
        const auto pids = ProcessTable::findByName(fileName);
        if (pids.empty()) return false;
        // When several processes share the name the lowest id wins, whatever the table's order:
        // 812 and 640 give 640.
        processId = *std::min_element(pids.begin(), pids.end());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CWindowsData::GetProcessName(pid_t processId, std::string& name) const {
    name.clear();
    try {
        for (const platform::ProcessInfo& process : ProcessTable::list()) {
            if (process.pid != processId) continue;
            name = platform::lowerAscii(process.imageName);
            return true;
        }
    } catch (const std::exception&) {
    }
    // Reached both when no process matches and when the listing throws.
    return false;
}

HWND CWindowsData::FindMainWindow(pid_t processId) const {
    try {
        for (const platform::WindowEntry& window : platform::WindowDirectory::list()) {
            if (window.ownerPid == processId) return HwndFromNumber(window.handle);
        }
    } catch (const std::exception&) {
    }
    return nullptr;
}

HWND CWindowsData::FindWindowByProcessName(std::string_view fileName) const {
    pid_t processId = 0;
    if (!FindProcessId(fileName, processId)) return nullptr;
    return FindMainWindow(processId);
}

}  // namespace korvane
