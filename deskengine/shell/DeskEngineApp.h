#pragma once
// DeskEngine as a program: builds the main window (which starts the engine), runs it until it is
// ended, then takes everything down and returns the program's exit code. SIGTERM, SIGINT and
// SIGHUP end the run the way WM_QUIT does, also while the engine is still starting.

namespace korvane {

class CDeskEngineApp {
public:
    // Whatever ends the run, DeskEngine ends with this code, as the suite's launcher expects.
    static constexpr int kExitCode = -3;

    // Blocks the three signals in the calling thread (and so in every thread it starts); call
    // it from the program's first thread before any other thread exists.
    int Run();
};

}  // namespace korvane
