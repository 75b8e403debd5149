#pragma once
// The save-file dialog: the user picks the file to write, starting from a proposed path, with
// named filters ("Text Files (.txt)" / "*.txt"). Tests pick instead of a user with a chooser,
// which sees every request and answers a path, or nothing for a cancelled dialog.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/WinDefs.h"

namespace korvane {

struct SaveFileRequest {
    HWND owner = nullptr;
    std::string initialPath;
    // (name, pattern) pairs in the order shown; "*.*" is every file.
    std::vector<std::pair<std::string, std::string>> filters;
    // Asks before an existing file is replaced.
    bool confirmOverwrite = false;
};

class SaveFileChooser {
public:
    using Chooser = std::function<std::optional<std::string>(const SaveFileRequest&)>;
    // Null restores the real dialog.
    static void SetChooser(Chooser chooser);
    // The chosen path, or nullopt when the user cancels. Any thread; the dialog runs on the
    // GUI thread.
    static std::optional<std::string> Choose(const SaveFileRequest& request);
};

}  // namespace korvane
