#pragma once
// MixEngine as a program: decides whether this copy may run (one copy, its own program file, a
// working TCP/IP stack, the console link free), chooses how the automation link is carried,
// makes the hidden window with its tray icon, starts the link supervisor, the auto-keep watcher
// and the engine, runs the message loop, and stops everything in order.
//
// Exit codes: 0 for every refusal at start (and "/reg"), -2 when no link is configured for
// TCP/IP, -1 when the console side sends a tag this program cannot follow, -3 for every normal
// end (Exit, a close request, SIGTERM/SIGINT/SIGHUP).

namespace korvane {

class CMixEngineApp {
public:
    static constexpr int kExitRefused = 0;
    static constexpr int kExitUnknownTag = -1;
    static constexpr int kExitNoLink = -2;
    static constexpr int kExitEnded = -3;
    // What the program's file must be called, whatever the console type.
    static constexpr const char* kProgramName = "MixEngine";

    // Blocks SIGTERM, SIGINT and SIGHUP in the calling thread first: call it from main().
    static int Main(int argc, char** argv);

    // Whether this computer's TCP/IP stack works: a socket can listen on the loopback address.
    static bool IsTcpIpInstalled();
};

}  // namespace korvane
