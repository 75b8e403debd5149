/*
 * Builds boards from table defaults plus a statement's overrides, and merges them into a panel's
 * list. fromStatement starts from ofDevice, replaces what the statement names and expands mask=
 * into one board per bit; addTo then keeps each family either to a single board without a bit or
 * to boards with distinct bits.
 */
#include "testkit/console/DeskBoard.h"

#include <bit>
#include <stdexcept>

#include "common/names/PanelNames.h"
#include "testkit/console/BoardTables.h"

namespace korvane::testkit {

namespace {

// Indexed by BoardState and also searched by fromStatement, which casts the position back to the
// enum, so the order must match the enumerators.
constexpr std::array<std::string_view, 3> kStateNames = {"application", "bootloader", "erased"};

}  // namespace

std::string ToString(BoardState state) { return std::string(kStateNames[static_cast<std::size_t>(state)]); }

DeskBoard DeskBoard::ofDevice(int device) {
    if (device < 0 || device >= kDeviceCount) {
        throw std::invalid_argument("device " + std::to_string(device) + " is not 0 to 38");
    }
    DeskBoard board;
    board.device = static_cast<std::uint8_t>(device);
    board.family = FamilyOf(device);
    board.part = static_cast<std::uint8_t>(DefaultPartOf(device));
    board.version = ImageVersionOf(device);
    return board;
}

std::vector<DeskBoard> DeskBoard::fromStatement(DeskSettings& settings) {
    const auto device = settings.codeOrName("device", BoardNames, "device");
    if (!device) throw DeskStatementError("a board needs device=");
    DeskBoard board = ofDevice(*device);
    // The family is given as a board's code or name, like the device; without it the device's own
    // default stays.
    if (const auto family = settings.codeOrName("family", BoardNames, "family")) board.family = *family;
    if (const auto part = settings.codeOrName("part", kPic32PartNames, "PIC32 part")) board.part = *part;
    if (const auto state = settings.codeOrName("state", kStateNames, "board state")) {
        board.state = static_cast<BoardState>(*state);
    }
    // An erased board holds no application, so no version, unless the desk says otherwise.
    if (board.state == BoardState::Erased) board.version = 0;
    // Read after the erased case so that an explicit version wins: state=erased gives 0,
    // state=erased version=7 gives 7.
    if (const auto version = settings.number("version", 0, 255)) board.version = static_cast<std::uint8_t>(*version);
    if (const auto late = settings.number("late", 0, 600'000)) board.lateMs = static_cast<std::uint32_t>(*late);
    if (const auto silent = settings.yesNo("silent")) board.silent = *silent;
    if (const auto stuck = settings.yesNo("stuck")) board.stuck = *stuck;
    if (const auto restart = settings.number("restart", 0, 255)) board.restartVersion = static_cast<std::uint8_t>(*restart);
    if (const auto reset = settings.yesNo("reset")) board.backplaneReset = *reset;
    const auto mask = settings.number("mask", 1, 255);
    settings.rejectUnknown("a board");
    // Without mask= the board keeps bit 0 and stands alone in its family.
    if (!mask) return {board};
    std::vector<DeskBoard> boards;
    // mask=5 (binary 101) gives two boards, with bits 1 and 4, alike in everything else.
    for (int k = 0; k < 8; ++k) {
        if ((*mask >> k & 1) == 0) continue;
        boards.push_back(board);
        boards.back().bit = static_cast<std::uint8_t>(1 << k);
    }
    return boards;
}

void DeskBoard::addTo(std::vector<DeskBoard>& boards, const std::vector<DeskBoard>& added) {
    for (const DeskBoard& board : added) {
        bool replaced = false;
        for (DeskBoard& held : boards) {
            if (held.family != board.family) continue;
            const std::string name(BoardNames[board.device]);
            // Tested before equal bits are, so two boards without bits are refused rather than the
            // second replacing the first. Mixing one without a bit and one with a bit is refused
            // too, since the former answers whatever mask a request carries.
            if (held.bit == 0 || board.bit == 0) {
                const std::string where = held.line > 0 ? " (line " + std::to_string(held.line) + ")" : "";
                throw DeskStatementError("the panel has a board of the family of " + QuoteDeskText(name) + " already" +
                                         where + "; boards of one family need mask=");
            }
            // Taking the old board's place keeps the list's order and leaves one board per bit, so
            // the search can stop here.
            if (held.bit == board.bit) {
                held = board;
                replaced = true;
                break;
            }
        }
        if (!replaced) boards.push_back(board);
    }
}

}  // namespace korvane::testkit
