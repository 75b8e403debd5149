#pragma once
// Operator notices: a small always-on-top window with a coloured strip reading "Information"
// above a message in large type ("Connecting To Console...", "Console Ready"). A notice closes
// when it is clicked, when its time-out passes, or when PostLeftButtonUp is called on it from
// any thread. Several may be open at once; a new one stacks past the open ones (above them in
// the usual bottom-right placement) or hides them.
//
// Notices live on the GUI thread. ShowStatusMessage may be called from any thread and returns
// once the notice exists; the notice then goes on by itself while the caller is busy.

#include <functional>
#include <string>
#include <string_view>

#include "framework/windows/WinDefs.h"

namespace korvane {

// Where a notice goes, relative to its anchor window (the desktop's work area when there is
// none). Any other mode makes a notice that is never shown.
inline constexpr int kStatusBelowAnchorTop = 0;
inline constexpr int kStatusAtAnchorCentre = 1;
inline constexpr int kStatusAtAnchorBottomRight = 2;

inline constexpr int kStatusNoTimeout = -1;

// Shows text in a new notice. timeoutMs: the notice closes itself after it (kStatusNoTimeout:
// it stays until clicked or closed). reportHandle, when given, receives the notice's window
// (for PostLeftButtonUp). hideOthers hides every open notice (each still closes as it would).
void ShowStatusMessage(std::string_view text, int timeoutMs, HWND anchor = nullptr,
                       int positionMode = kStatusAtAnchorBottomRight, HWND* reportHandle = nullptr,
                       bool hideOthers = false);
// Closes the notice, as a click does; nothing when it has closed already. Any thread.
void PostLeftButtonUp(HWND notice);

// The re-flow of a notice's text: every line (split at "\n") wider than maxWidth is broken at
// spaces and backslashes near its halves, quarters, eighths ... until it fits or no break point
// is left; a line with no space or backslash stays whole. widthOf measures a text, which may
// hold line breaks (the width of its widest line).
std::string ReflowStatusText(std::string_view text, int maxWidth, const std::function<int(std::string_view)>& widthOf);

}  // namespace korvane
