#pragma once
// The hooks of the message-bus seam as the platform's message bus and window directory back
// them, and the bus's dispatcher that hands other programs' messages to this program's
// windows. A top-level window's HWND is the 32-bit handle the directory lists it under, so a
// handle means the same window in every program.

namespace korvane::detail {

class MessageBusLink {
public:
    // Starts listening (the dispatcher is in place before the first window is listed), then
    // installs the hooks; false when the program cannot listen (outgoing hooks only then).
    static bool Connect();
    // Removes the hooks, takes the listed windows off the directory and stops listening.
    static void Disconnect();
};

}  // namespace korvane::detail
