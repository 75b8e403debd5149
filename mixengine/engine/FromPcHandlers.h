#pragma once
// The FROMPC handlers: what each request of the PC client (the automation front end) does. Each
// gets its tag read whole by the tag catalogue; it answers at once with a TOPC tag through the
// engine's PC sender, or leaves the request in engine state for the pending console work. Counts,
// texts, lists, paths, processes and controls are checked against the tables they fill: a request
// that does not fit is refused whole with a trace and changes nothing. Engine thread only.

#include "mixengine/engine/Rx_PC.h"

namespace korvane {

class FromPcHandlers {
public:
    // The handler of a FROMPC tag number; nullptr for the 24 empty slots and numbers outside
    // 0..138 (such a tag is consumed as its tag byte alone).
    static FromPcHandler Handler(int tag);
    static bool IsHandled(int tag) { return Handler(tag) != nullptr; }
};

}  // namespace korvane
