#pragma once
#include <span>
// The console's panels, simulated: a desk served on the 15 panel links, each on the COM port
// the engine opens for it, in the current suite root. Links the desk leaves empty are served
// too, silent, so that the engine never reaches a real device in their place.

#include <array>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include "testkit/console/DeskDescription.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/console/SimulatedPanelLink.h"

namespace korvane::testkit {

class ConsoleSimulator {
public:
    // Throws std::runtime_error when two links come out on one COM port or a port is served
    // already, leaving nothing served.
    explicit ConsoleSimulator(const DeskDescription& desk, const LinkPorts& ports = LinkPorts());
    ~ConsoleSimulator();
    ConsoleSimulator(const ConsoleSimulator&) = delete;
    ConsoleSimulator& operator=(const ConsoleSimulator&) = delete;

    // Throws std::out_of_range for a link outside 0..14.
    SimulatedPanelLink& link(int number);
    const SimulatedPanelLink& link(int number) const;
    // The first link that carries the panel; nullptr when none does.
    SimulatedPanelLink* linkOf(PanelAddress panel);

    // The boards with boot loaders (BootLoaderModel) on the link that carries the panel: the
    // one a request for the device (its code or family) with only this bit reaches (bit 0 for
    // a board without one), all of the panel's, and a change of one as a test needs. nullopt,
    // empty or false when the desk has no such board.
    std::optional<BoardStatus> board(PanelAddress panel, int device, std::uint8_t bit = 0);
    std::vector<BoardStatus> boards(PanelAddress panel);
    bool changeBoard(PanelAddress panel, int device, std::uint8_t bit, const std::function<void(DeskBoard&)>& edit);

    // The panel says the message when it is next polled. Throws std::invalid_argument when
    // the desk has no such panel.
    void queueEvent(PanelAddress panel, const PanelMessage& message);

    // The operator's hands, each said on the panel's next poll. strip is 0-7 on the Faders and
    // Channel/BP panels (the message names strip ID x 8 + strip); other panels speak with their
    // ID. Each throws std::invalid_argument when the desk has no such panel.
    void pressButton(PanelAddress panel, int strip, int button);
    void releaseButton(PanelAddress panel, int strip, int button);
    // position 0 (bottom) to 4095 (top).
    void moveFader(PanelAddress panel, int fader, int position);
    // A touch of a Faders panel's fader: its touch switch (button 2) pressed or released.
    void touchFader(PanelAddress panel, int strip, bool touched);
    // A Channel/BP or Rev/Aux panel's init states after power-up: fader position and 32 switch bits.
    void sendInitStates(PanelAddress panel, int strip, int faderPosition, std::uint32_t switchBits);
    // A fader panel's calibration result (generic reply 3): result 0 pass, then 8 or 9 values.
    void sendCalibrationResult(PanelAddress panel, int result, std::span<const std::uint16_t> values);
    // Any generic reply (0x74) of a command 0-255 with its data bytes, as the panel sends it:
    // byte 2 is the panel's ID, or the channel or path a command names when one is given (the
    // DAW meter key is command 32, a cut switch 53 names its path). Throws
    // std::invalid_argument when the desk has no such panel or the data does not fit a message.
    void sendGenericReply(PanelAddress panel, int command, std::span<const std::uint8_t> data,
                          std::optional<std::uint8_t> channel = std::nullopt);
    // A commands message (0x73) of sub-type subType: a full report, or with single a single-value
    // update; the values follow the form byte. Throws std::invalid_argument when the desk has no
    // such panel or the values do not fit a message.
    void reportCommands(PanelAddress panel, int subType, bool single, std::span<const std::uint8_t> values);
    // The status the AES/FireWire panel reports on each poll (see SimulatedPanelLink).
    void setFireWireStatus(PanelAddress panel, const SimulatedPanelLink::FireWireStatus& status);
    // The converter card 0-4 the desk describes on the converter link. Throws
    // std::invalid_argument when the desk has none with that ID.
    ConverterModel& converter(int card);
    // The operator changes one part of a panel's snapshot memory (see PanelView::snapshot).
    void setSnapshotPart(PanelAddress panel, int channel, int part, std::vector<std::uint8_t> data);
    // A pot turned in recall: the panel says a single recall (0x79) on its next poll.
    void turnPot(PanelAddress panel, int channel, int pot, std::uint8_t value);
    // A knob of the panel moved: the panel says a knob message (0x69: knob, then the step byte,
    // speed x 16 + action) on its next poll. action 3 turns it up and 2 down, by a count the
    // engine makes of the speed; 1 presses and 0 releases its push switch. The Monitor panel's
    // centre knobs are the EQ section's knobs while the engine is in EQ mode: knob n is row n of
    // the selected strip's EQ. Throws std::invalid_argument when the desk has no such panel or
    // the knob (0-255), action (0-3) or speed (0-15) is out of range.
    void turnKnob(PanelAddress panel, int knob, int action, int speed = 1);
    // What the operator sees on the panel now.
    PanelView view(PanelAddress panel) const;

private:
    std::array<std::unique_ptr<SimulatedPanelLink>, LinkPorts::kLinkCount> m_links;
};

}  // namespace korvane::testkit
