#include "testkit/console/ConsoleSimulator.h"

#include <map>
#include <stdexcept>
#include <string>

namespace korvane::testkit {

ConsoleSimulator::ConsoleSimulator(const DeskDescription& desk, const LinkPorts& ports) {
    std::map<int, int> linkOnCom;
    for (int n = 0; n < LinkPorts::kLinkCount; ++n) {
        const int com = desk.link(n).com.value_or(ports.comNumber(n));
        const auto [it, added] = linkOnCom.emplace(com, n);
        if (!added) {
            throw std::runtime_error("links " + std::to_string(it->second) + " and " + std::to_string(n) +
                                     " would both be on COM" + std::to_string(com));
        }
    }
    for (const auto& [com, n] : linkOnCom) {
        m_links[static_cast<std::size_t>(n)] = std::make_unique<SimulatedPanelLink>(desk.link(n), com);
    }
}

ConsoleSimulator::~ConsoleSimulator() = default;

SimulatedPanelLink& ConsoleSimulator::link(int number) {
    LinkPorts::name(number);  // range check
    return *m_links[static_cast<std::size_t>(number)];
}

const SimulatedPanelLink& ConsoleSimulator::link(int number) const {
    LinkPorts::name(number);
    return *m_links[static_cast<std::size_t>(number)];
}

SimulatedPanelLink* ConsoleSimulator::linkOf(PanelAddress panel) {
    for (auto& link : m_links) {
        if (link->hasPanel(panel)) return link.get();
    }
    return nullptr;
}

void ConsoleSimulator::queueEvent(PanelAddress panel, const PanelMessage& message) {
    SimulatedPanelLink* carrier = linkOf(panel);
    if (carrier == nullptr) throw std::invalid_argument("the desk has no panel " + panel.toString());
    carrier->queueEvent(panel, message);
}

}  // namespace korvane::testkit
