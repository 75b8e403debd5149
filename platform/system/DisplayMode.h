#pragma once
// The display's mode, changed through the display server where one allows it: an X server with
// the RandR extension (1.2 or later) whose primary output (else its first connected one) offers
// the size asked for. Without a display server (headless, Qt offscreen), on another display
// server, or when the output offers no such mode, nothing changes and the outcome says why, in
// words an operator can act on.

#include <string>

namespace korvane::platform {

class DisplayMode {
public:
    enum class Status {
        Changed,         // the output now shows the size
        AlreadyThere,    // it showed it already
        NoDisplayServer, // no X display to talk to (headless, or another display server)
        NoModeControl,   // the X server does not let a program set its modes (no RandR 1.2)
        NoSuchMode,      // the output offers no mode of that size
        Refused,         // the server refused the change
    };
    struct Outcome {
        Status status = Status::NoDisplayServer;
        std::string reason;  // for every status but Changed and AlreadyThere: why nothing changed
        bool possible() const { return status == Status::Changed || status == Status::AlreadyThere; }
    };

    // Whether the size could be set now, without setting it.
    static Outcome probe(int width, int height);
    // Sets the primary output to the size (its first mode of that size, at the refresh rate the
    // server lists first), keeping its position and rotation.
    static Outcome set(int width, int height);
};

}  // namespace korvane::platform
