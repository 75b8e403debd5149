#pragma once
// The console's panels, simulated: a desk served on the 15 panel links, each on the COM port
// the engine opens for it, in the current suite root. Links the desk leaves empty are served
// too, silent, so that the engine never reaches a real device in their place.

#include <array>
#include <memory>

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

    // The panel says the message when it is next polled. Throws std::invalid_argument when
    // the desk has no such panel.
    void queueEvent(PanelAddress panel, const PanelMessage& message);

private:
    std::array<std::unique_ptr<SimulatedPanelLink>, LinkPorts::kLinkCount> m_links;
};

}  // namespace korvane::testkit
