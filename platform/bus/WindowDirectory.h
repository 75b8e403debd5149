#pragma once
// The suite's list of top-level windows, shared by all its processes through the run
// directory, so that one program can find another's window by class name or title and
// address messages to it. Each window gets a handle number that no other window of the suite
// holds while it lives. A window whose owner process has ended no longer counts: lookups
// pass over it and the next change of the list removes it.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

using WindowHandle = std::uint32_t;

// The address that stands for every top-level window at once.
inline constexpr WindowHandle kBroadcastWindow = 0xFFFF;

struct WindowEntry {
    WindowHandle handle = 0;
    std::string className;
    std::string title;
    pid_t ownerPid = 0;

    bool operator==(const WindowEntry&) const = default;
};

class WindowDirectory {
public:
    // Lists a new top-level window of this process and returns its handle: never 0, never
    // kBroadcastWindow, and fits the 32 bits that the programs store handles in.
    static WindowHandle add(std::string_view className, std::string_view title);
    // Takes a window of this process off the list. False when this process owns no such
    // window.
    static bool remove(WindowHandle handle);
    // Changes the title of a window of this process. False when this process owns no such
    // window.
    static bool setTitle(WindowHandle handle, std::string_view title);

    // The first live window, in the order they were listed, whose class name and title
    // equal the given ones ignoring case; an empty class name or title matches any.
    static std::optional<WindowEntry> find(std::string_view className, std::string_view title = {});
    // The live window with this handle.
    static std::optional<WindowEntry> entry(WindowHandle handle);
    static bool isWindow(WindowHandle handle) { return entry(handle).has_value(); }
    // Every live window, in the order they were listed.
    static std::vector<WindowEntry> list();
};

}  // namespace korvane::platform
