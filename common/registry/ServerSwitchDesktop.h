#pragma once
// What switching MixEngine or the slot planner on and off needs from the desktop when an
// operator does it: the message boxes, and finding and ending a running program by the class
// of its top-level window. The program that offers the switches supplies it; without one the
// switches change the settings only.

#include <chrono>
#include <optional>
#include <string_view>

namespace korvane {

class ServerSwitchDesktop {
public:
    virtual ~ServerSwitchDesktop() = default;

    // A message box with an OK button.
    virtual void ShowMessage(std::string_view text) = 0;
    // A message box with Yes and No; true for Yes.
    virtual bool AskYesNo(std::string_view text) = 0;
    virtual bool WindowExists(std::string_view windowClass) = 0;
    // Ends the process owning the first top-level window of the class and waits for it (nullopt:
    // without a limit); true when no window of the class remains.
    virtual bool KillWindowProcess(std::string_view windowClass, std::optional<std::chrono::milliseconds> wait) = 0;
};

}  // namespace korvane
