#pragma once
// The operations that reset a whole mix and need the control modes besides the event engine:
// clearing the mix (with or without its modes), capturing the console's present state as the
// pass's start state, and sending the pass to the server with the modes as last sent. The
// table-level work (working values, start differences, range ends, auto clear, the path list,
// the automation-run queue) is CEventEngine's. Engine thread only.

#include <array>
#include <cstdint>

#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"

namespace korvane {

class CMixClear {
public:
    CMixClear(CEventEngine& engine, CControlModes& modes) : m_Engine(engine), m_Modes(modes) {}

    // Empties both buffers and clears arming, ends and start values; without keepModes the
    // touch, meta and collect words too, and every control follows the pass again.
    void MixClear(bool keepModes);
    // The console's present state becomes the pass's start: one frame-0 event for each control
    // of the listed paths whose console value is not its default, the start values from the
    // console, and the fader processes' modes rebuilt (by their meta state with keepModes,
    // else the write transition unless the keep-modes preference is 2).
    void IssCapture(bool keepModes);
    // While an automation mix is present: the pass goes to the server with the modes as last
    // sent, and the sent copies then hold the present modes.
    void SendWithSentModes();

    // The modes as last sent to the server.
    using ModeWords = std::array<std::uint32_t, CEventEngine::kPaths * CEventEngine::kProcesses>;
    ModeWords sentMeta{}, sentMode{}, sentTouch{}, sentTouchNotMode{};

private:
    CEventEngine& m_Engine;
    CControlModes& m_Modes;
};

}  // namespace korvane
