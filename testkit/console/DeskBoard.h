#pragma once
// One board with a boot loader on a simulated panel, as the desk file describes it: the device
// code it reports, the family and PIC32 part it belongs to, its version and state, its own
// address bit when it is one of several (the channels of a card, the reverbs), and the faults
// it shows. Read from a desk file's board statement (syntax in testkit/console/README.md).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/console/DeskSettings.h"

namespace korvane::testkit {

enum class BoardState {
    Application,  // its application runs: it answers READ_ID with 0x57
    BootLoader,   // its boot loader runs (0x56), the image it holds intact
    Erased,       // its boot loader runs (0x56) over an erased program memory
};

std::string ToString(BoardState state);

struct DeskBoard {
    std::uint8_t device = 0;   // the code it reports, byte 6 of its replies
    int family = 0;            // the code a request may name it by besides its own
    std::uint8_t part = 0;     // PIC32 part index (0 the part "Original")
    std::uint8_t version = 0;  // the version it reports
    BoardState state = BoardState::Application;
    // Its own address bit among the boards of its family on the panel; 0 for a board that is
    // the only one of its family there and answers whatever mask a request carries.
    std::uint8_t bit = 0;

    // Faults.
    std::uint32_t lateMs = 0;                     // every reply comes this much later
    bool silent = false;                          // it answers nothing
    bool stuck = false;                           // its boot loader keeps running after the end
    std::optional<std::uint8_t> restartVersion;   // the version it restarts with instead of the image's
    bool backplaneReset = true;                   // false: a backplane silenced by a download stays so

    int line = 0;  // where the desk file described it; 0 when built in code

    bool operator==(const DeskBoard&) const = default;

    // A board of the device with the defaults of its table row: its family, its part, the
    // version of this software's image of it, its application running. Throws
    // std::invalid_argument for a code outside 0-38.
    static DeskBoard ofDevice(int device);

    // The boards of one board statement: one, or one per set bit of mask=. Throws
    // DeskStatementError.
    static std::vector<DeskBoard> fromStatement(DeskSettings& settings);

    // Adds the boards to a panel's: a board of a bit a board of its family holds already
    // replaces that one; a second board of a family without bits is refused (DeskStatementError).
    static void addTo(std::vector<DeskBoard>& boards, const std::vector<DeskBoard>& added);
};

}  // namespace korvane::testkit
