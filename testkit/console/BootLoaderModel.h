#pragma once
// The boot loaders of the boards on one simulated link: how each board answers the engine's
// firmware messages (start 0x04 with its commands, data 0x05, end 0x06) and what it holds.
//
// A message reaches the boards of its panel whose device code, or family, is the message's
// device (byte 6) and whose address bit is in its mask (byte 7); a board without a bit answers
// any mask and gives the request's mask back. Every reply is 9 bytes:
//   [9][tag][panel ID][panel type][request byte 4][status][device][mask][version]
// with tag 0x6A (start), 0x6B (data block written) or 0x6D (data block refused), and status
// 0x57 (application), 0x56 (boot loader) or 0x59 (program memory erased).
//
// Thread-safe; it calls nothing outside itself, so a caller may hold its own lock.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "testkit/console/BoardImage.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/console/PanelMessage.h"

namespace korvane::testkit {

namespace BootReply {
inline constexpr std::uint8_t Start = 0x6A;
inline constexpr std::uint8_t Written = 0x6B;
inline constexpr std::uint8_t Refused = 0x6D;
inline constexpr std::uint8_t BootLoaderRuns = 0x56;  // "V"
inline constexpr std::uint8_t ApplicationRuns = 0x57;  // "W"
inline constexpr std::uint8_t Erased = 0x59;  // "Y"
}  // namespace BootReply

// A board as it stands, with what it was given.
struct BoardStatus {
    PanelAddress panel;
    DeskBoard board;        // its device, version, state and faults now
    BoardImage image;       // since its last erase or download start
    unsigned erasures = 0;  // erase commands carried out
    unsigned restarts = 0;  // applications started after a download end
    unsigned refused = 0;   // data messages answered 0x6D
    bool muted = false;     // a backplane that says nothing while boards behind it are in their boot loaders

    bool inBootLoader() const { return board.state != BoardState::Application; }
};

class BootLoaderModel {
public:
    struct Reply {
        PanelMessage message;
        std::uint32_t delayMs = 0;  // how long after the request it goes out
    };

    explicit BootLoaderModel(const DeskLink& link);

    static bool isFirmwareMessage(const PanelMessage& message);
    // What the boards say to one message from the engine, in the order of their address bits;
    // nothing for a message that is no firmware message or reaches no board.
    std::vector<Reply> handle(const PanelMessage& message);

    std::vector<BoardStatus> boards(PanelAddress panel) const;
    // The board of the panel that a request for the device (its code or family) with only this
    // bit reaches: bit 0 for a board without a bit.
    std::optional<BoardStatus> board(PanelAddress panel, int device, std::uint8_t bit = 0) const;
    // Changes that board (its faults, version or state) as a test needs; false when there is none.
    bool change(PanelAddress panel, int device, std::uint8_t bit, const std::function<void(DeskBoard&)>& edit);

private:
    struct Held {
        BoardStatus status;
        unsigned written = 0;      // records or blocks since the last erase or download start
        bool downloading = false;  // a converter board between its download start and end
        bool silenced = false;     // a backplane that went quiet for a download of its boards
    };

    std::optional<PanelMessage> respond(Held& held, const PanelMessage& message);  // m_mutex held
    std::optional<PanelMessage> write(Held& held, const PanelMessage& message);    // m_mutex held
    void end(Held& held, const PanelMessage& message);                              // m_mutex held
    void updateBackplanes(PanelAddress panel);                                      // m_mutex held
    static PanelMessage reply(const Held& held, const PanelMessage& request, std::uint8_t tag, std::uint8_t status);
    Held* find(PanelAddress panel, int device, std::uint8_t bit);                   // m_mutex held

    mutable std::mutex m_mutex;
    std::vector<Held> m_boards;
};

}  // namespace korvane::testkit
