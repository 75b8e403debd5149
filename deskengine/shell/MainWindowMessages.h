#pragma once
// The standard window messages DeskEngine's main window answers besides its registered ones, by
// their usual numbers, for other programs that post them to it.

#include <cstdint>

namespace korvane {

// Closing the window only hides it: the program goes on.
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
// Ends the main window's run, and with it the program.
inline constexpr std::uint32_t WM_QUIT = 0x0012;

}  // namespace korvane
