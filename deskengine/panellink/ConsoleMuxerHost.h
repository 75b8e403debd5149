#pragma once
// What the console muxer needs of the program around it: the application's main window (its
// title while a remote engine is attached, the quit request when the muxer shuts down) and the
// way to end the program when no remote engine ever releases the muxer. The engine root
// implements it; without one the muxer does without a window.

#include <string_view>

namespace korvane {

class ConsoleMuxerHost {
public:
    virtual ~ConsoleMuxerHost() = default;
    virtual void SetMainWindowTitle(std::string_view title) = 0;
    // Ends the application's run (the main window's WM_QUIT).
    virtual void PostQuit() = 0;
    // Ends the process at once with the code.
    virtual void EndProcess(int exitCode) = 0;
    // True once the program is asked to end: the boot scan and the muxer's start-up waits stop
    // at the next panel or slice.
    virtual bool StopRequested() const = 0;
};

}  // namespace korvane
