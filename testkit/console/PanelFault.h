#pragma once
// A fault a simulated link puts into its panels' answers, for tests of the engine's side.
// Frame faults change the next `count` frames the link sends; silence swallows the next
// `count` answers (everything the panels would say to one message). kUntilCleared keeps a
// fault until the test clears it.

#include <cstdint>
#include <limits>
#include <vector>

#include "testkit/console/PanelMessage.h"

namespace korvane::testkit {

struct PanelFault {
    enum class Kind {
        GarbageBeforeStart,  // `garbage` goes out before the frame's start byte
        StartInsideFrame,    // a frame is begun, cut off by a start byte, and sent whole after it
        WrongLength,         // byte 0 of the message is off by `lengthError`
        Silence,             // nothing is said
        WrongPanel,          // the answer carries `impostor`'s identity in bytes 2 and 3
        // Snapshot answers (0x77) only, which a panel says on its next poll:
        NoSnapshotAnswer,    // the answer is not given
        WrongChecksum,       // a written part's checksum answer is one off
        LateSnapshotAnswer,  // the answer is held until the next snapshot message on the link
    };
    static constexpr unsigned kUntilCleared = std::numeric_limits<unsigned>::max();

    Kind kind = Kind::Silence;
    unsigned count = 1;
    std::vector<std::uint8_t> garbage;
    int lengthError = 1;
    PanelAddress impostor;

    // Throws std::invalid_argument for garbage holding the start byte (it would begin a frame)
    // or none at all.
    static PanelFault garbageBeforeStart(std::vector<std::uint8_t> garbage, unsigned count = 1);
    static PanelFault startInsideFrame(unsigned count = 1);
    // Throws std::invalid_argument for an error of 0.
    static PanelFault wrongLength(int lengthError = 1, unsigned count = 1);
    static PanelFault silence(unsigned count = 1);
    static PanelFault wrongPanel(PanelAddress impostor, unsigned count = 1);
    static PanelFault noSnapshotAnswer(unsigned count = 1);
    static PanelFault wrongChecksum(unsigned count = 1);
    static PanelFault lateSnapshotAnswer(unsigned count = 1);
    // Whether the fault changes snapshot answers only (not the frames of the link's answers).
    bool isSnapshotFault() const {
        return kind == Kind::NoSnapshotAnswer || kind == Kind::WrongChecksum || kind == Kind::LateSnapshotAnswer;
    }
};

}  // namespace korvane::testkit
