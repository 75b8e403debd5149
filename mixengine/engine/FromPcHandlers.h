#pragma once
// The FROMPC handlers: what each request of the PC client (the automation front end) does. Each
// gets its tag read whole by the tag catalogue; it answers at once with a TOPC tag through the
// engine's PC sender, or leaves the request in engine state for the pending console work. Counts,
// texts, lists, paths, processes and controls are checked against the tables they fill: a request
// that does not fit is refused whole with a trace and changes nothing. Engine thread only.

#include <functional>
#include <span>

#include "common/wire/AutomationTags.h"
#include "mixengine/engine/Rx_PC.h"

namespace korvane {

class CControlModes;
class CEventEngine;
class CFramePass;
class CMixClear;
class CPcAnswers;
class CPendingConsoleWork;

// The event engine (the request handles and state, the PC sender), the frame pass's pending
// work, the control modes, the console side's answers and the count of refused requests: all
// that the requests answered at once touch.
struct FromPcAnswerParts {
    CEventEngine& events;
    CPendingConsoleWork& pending;
    CControlModes& modes;
    CPcAnswers& answers;
    std::function<void()> noteRefused;
};

// And the frame pass and the mix clear, and the console type of the engine run: all that the
// requests with a handle, pending for the console, touch (subscriptions, mixes and clears, the
// transport, snapshots, meters, partitions, routing, calibration and the console's modes).
struct FromPcConsoleParts {
    CEventEngine& events;
    CPendingConsoleWork& pending;
    CControlModes& modes;
    CPcAnswers& answers;
    CFramePass& framePass;
    CMixClear& mixOps;
    std::function<int()> consoleType;
    std::function<void()> noteRefused;
};

// The event engine, the pending work, the mix clear and the count of refused requests: all that
// the mix from the PC client (ACS_recv_auto_data, table by table) touches.
struct FromPcMixParts {
    CEventEngine& events;
    CPendingConsoleWork& pending;
    CMixClear& mixOps;
    std::function<void()> noteRefused;
};

// What the FROMPC handlers work on, made once by the engine from its parts: each group of
// handlers is given the parts it touches.
struct FromPcHandlerParts {
    FromPcAnswerParts answers;
    FromPcConsoleParts console;
    FromPcMixParts mix;
};

// One handled request by its catalogue name.
struct FromPcHandlerEntry {
    FromPcTag tag;
    FromPcHandler handler;
};

class FromPcHandlers {
public:
    // Every handled request once, by name; the slots are made from it.
    static std::span<const FromPcHandlerEntry> Entries();
    // The handler of a FROMPC tag number, an index into the slots made from the entries; nullptr
    // for the 24 empty slots and numbers outside 0..138 (such a tag is consumed as its tag byte
    // alone).
    static FromPcHandler Handler(int tag);
    static bool IsHandled(int tag) { return Handler(tag) != nullptr; }
};

}  // namespace korvane
