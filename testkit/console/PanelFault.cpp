/*
 * Builds PanelFault values, with one factory for each kind. A factory sets the kind, the count and
 * the extra field its kind needs, if there is one; the other fields keep their defaults. Two of
 * them refuse arguments that could not produce the fault they name. The result is plain data, and
 * the factories neither apply it nor count it down.
 */
#include "testkit/console/PanelFault.h"

#include <algorithm>
#include <stdexcept>

#include "testkit/console/PanelFrame.h"

namespace korvane::testkit {

PanelFault PanelFault::garbageBeforeStart(std::vector<std::uint8_t> garbage, unsigned count) {
    if (garbage.empty()) throw std::invalid_argument("garbage before a frame needs at least one byte");
    // Only the start byte is refused. End and escape bytes may be garbage, since a receiver
    // waiting for a frame skips them as noise.
    if (std::ranges::find(garbage, PanelFrame::kStart) != garbage.end()) {
        throw std::invalid_argument("garbage holding the start byte would begin a frame");
    }
    PanelFault fault;
    fault.kind = Kind::GarbageBeforeStart;
    fault.count = count;
    fault.garbage = std::move(garbage);
    return fault;
}

PanelFault PanelFault::startInsideFrame(unsigned count) {
    PanelFault fault;
    fault.kind = Kind::StartInsideFrame;
    fault.count = count;
    return fault;
}

PanelFault PanelFault::wrongLength(int lengthError, unsigned count) {
    // Negative errors are accepted: -1 makes the message claim one byte less than it has.
    if (lengthError == 0) throw std::invalid_argument("a wrong length must differ from the right one");
    PanelFault fault;
    fault.kind = Kind::WrongLength;
    fault.count = count;
    fault.lengthError = lengthError;
    return fault;
}

PanelFault PanelFault::silence(unsigned count) {
    PanelFault fault;
    fault.kind = Kind::Silence;
    fault.count = count;
    return fault;
}

PanelFault PanelFault::wrongPanel(PanelAddress impostor, unsigned count) {
    PanelFault fault;
    fault.kind = Kind::WrongPanel;
    fault.count = count;
    fault.impostor = impostor;
    return fault;
}

PanelFault PanelFault::noSnapshotAnswer(unsigned count) {
    PanelFault fault;
    fault.kind = Kind::NoSnapshotAnswer;
    fault.count = count;
    return fault;
}

PanelFault PanelFault::wrongChecksum(unsigned count) {
    PanelFault fault;
    fault.kind = Kind::WrongChecksum;
    fault.count = count;
    return fault;
}

PanelFault PanelFault::lateSnapshotAnswer(unsigned count) {
    PanelFault fault;
    fault.kind = Kind::LateSnapshotAnswer;
    fault.count = count;
    return fault;
}

}  // namespace korvane::testkit
