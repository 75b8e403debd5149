#pragma once
// What the firmware exchanges show while they run: the firmware window implements it. The
// exchanges run on a firmware worker thread (or, for Check Panel, on the window's own thread),
// so an implementation hands each call to the GUI thread itself; none waits for an answer.
// Trace lines go to the engine's trace and event log (LogMessage), not through here.

#include <string_view>

namespace korvane {

class FirmwareUpdateSink {
public:
    virtual ~FirmwareUpdateSink() = default;

    // The status line (control 1006).
    virtual void SetStatus(std::string_view text) = 0;
    // A line of the update log; image: 0 tick, 1 info, 2 cross, 3 warning, 100 + a result code.
    virtual void AddLogLine(std::string_view text, int image, bool replaceLast) = 0;
    // The current-panel bar (control 1010), 0-100.
    virtual void SetPanelProgress(int percent) = 0;
    // The time-left text (control 1007): shown or hidden, and its text.
    virtual void ShowTimeText(bool show) = 0;
    virtual void SetTimeText(std::string_view text) = 0;
    // The whole window, and the Program and Reset buttons.
    virtual void EnableWindow(bool enable) = 0;
    virtual void EnableProgramAndReset(bool enable) = 0;
    // The selected-file text (control 1004): the image path found for the selection, or empty.
    virtual void ShowSelectedFile(std::string_view path) = 0;
};

// A sink that shows nothing (tools and tests that only want the results).
class NullFirmwareUpdateSink final : public FirmwareUpdateSink {
public:
    void SetStatus(std::string_view) override {}
    void AddLogLine(std::string_view, int, bool) override {}
    void SetPanelProgress(int) override {}
    void ShowTimeText(bool) override {}
    void SetTimeText(std::string_view) override {}
    void EnableWindow(bool) override {}
    void EnableProgramAndReset(bool) override {}
    void ShowSelectedFile(std::string_view) override {}
};

}  // namespace korvane
