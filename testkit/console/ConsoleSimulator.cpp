/*
 * Builds the links of a simulated desk and turns an operator's actions into panel messages on
 * them. The constructor settles the COM numbers first and then creates the links, after which no
 * slot of m_links is empty. Most actions check their arguments, build a PanelMessage and hand it
 * to queueEvent, which finds the carrying link through linkOf. Status, snapshot and pot changes go
 * straight to the link instead. An action on a panel that no link carries throws, while the board
 * queries return an empty result or false.
 */
#include "testkit/console/ConsoleSimulator.h"

#include <algorithm>
#include <string>

#include <map>
#include <stdexcept>
#include <string>

namespace korvane::testkit {

// Works in two passes, so that a clash is found before the first link exists. If a link's
// constructor throws in the second pass, the links already built are destroyed with m_links.
ConsoleSimulator::ConsoleSimulator(const DeskDescription& desk, const LinkPorts& ports) {
    std::map<int, int> linkOnCom;
    for (int n = 0; n < LinkPorts::kLinkCount; ++n) {
        const int com = desk.link(n).com.value_or(ports.comNumber(n));
        // emplace leaves an existing entry alone, so on a clash it->second is still the earlier
        // link: links 2 and 5 on one port are reported in that order.
        const auto [it, added] = linkOnCom.emplace(com, n);
        if (!added) {
            throw std::runtime_error("links " + std::to_string(it->second) + " and " + std::to_string(n) +
                                     " would both be on COM" + std::to_string(com));
        }
    }
    // Walks in order of COM number, not of link number. Each link was entered once, so the loop
    // fills every slot; the searches below dereference the slots without a null test.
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
    // Has to come before the cast, which would turn -1 into a huge index.
    LinkPorts::name(number);
    return *m_links[static_cast<std::size_t>(number)];
}

// Links are searched by number, so the lowest one wins if two carry the same panel.
SimulatedPanelLink* ConsoleSimulator::linkOf(PanelAddress panel) {
    for (auto& link : m_links) {
        if (link->hasPanel(panel)) return link.get();
    }
    return nullptr;
}

std::optional<BoardStatus> ConsoleSimulator::board(PanelAddress panel, int device, std::uint8_t bit) {
    SimulatedPanelLink* carrier = linkOf(panel);
    return carrier != nullptr ? carrier->bootLoaders().board(panel, device, bit) : std::nullopt;
}

std::vector<BoardStatus> ConsoleSimulator::boards(PanelAddress panel) {
    SimulatedPanelLink* carrier = linkOf(panel);
    return carrier != nullptr ? carrier->bootLoaders().boards(panel) : std::vector<BoardStatus>{};
}

bool ConsoleSimulator::changeBoard(PanelAddress panel, int device, std::uint8_t bit,
                                   const std::function<void(DeskBoard&)>& edit) {
    SimulatedPanelLink* carrier = linkOf(panel);
    return carrier != nullptr && carrier->bootLoaders().change(panel, device, bit, edit);
}

// The panel is given apart from the message because byte 2 of the message may name a path or
// channel instead of the panel's ID, and the link is found by the panel.
void ConsoleSimulator::queueEvent(PanelAddress panel, const PanelMessage& message) {
    SimulatedPanelLink* carrier = linkOf(panel);
    if (carrier == nullptr) throw std::invalid_argument("the desk has no panel " + panel.toString());
    carrier->queueEvent(panel, message);
}

namespace {

// On types 0 and 1, strip 3 of panel 2 is 2 x 8 + 3 = 19; the result fits the byte up to panel 31,
// strip 7, which is 255. Other types give their ID, but the strip is range-checked for them too.
std::uint8_t PathOf(PanelAddress panel, int strip) {
    if (strip < 0 || strip > 7) throw std::invalid_argument("strip " + std::to_string(strip) + " is not 0-7");
    return panel.type <= 1 ? static_cast<std::uint8_t>(panel.id * 8 + strip) : panel.id;
}

}  // namespace

// The button is narrowed to a byte without a check, so callers must keep it to 0-255, as parse
// does.
void ConsoleSimulator::pressButton(PanelAddress panel, int strip, int button) {
    queueEvent(panel, PanelMessage::button(PathOf(panel, strip), panel.type, static_cast<std::uint8_t>(button), true));
}

void ConsoleSimulator::releaseButton(PanelAddress panel, int strip, int button) {
    queueEvent(panel, PanelMessage::button(PathOf(panel, strip), panel.type, static_cast<std::uint8_t>(button), false));
}

void ConsoleSimulator::moveFader(PanelAddress panel, int fader, int position) {
    if (fader < 0 || fader > 7) throw std::invalid_argument("fader " + std::to_string(fader) + " is not 0-7");
    const std::uint16_t positions[] = {static_cast<std::uint16_t>(std::clamp(position, 0, 4095))};
    // The mask has one bit per fader, and positions holds one value for the one bit set: fader 3
    // gives mask 0x08.
    queueEvent(panel, PanelMessage::fader(panel, static_cast<std::uint8_t>(1 << fader), positions));
}

void ConsoleSimulator::touchFader(PanelAddress panel, int strip, bool touched) {
    queueEvent(panel, PanelMessage::button(PathOf(panel, strip), panel.type, 2, touched));
}

void ConsoleSimulator::sendInitStates(PanelAddress panel, int strip, int faderPosition, std::uint32_t switchBits) {
    // Keeps the low 16 bits, so -1 becomes 0xFFFF. Position and switch bits go out low byte first:
    // 4095, which is 0x0FFF, as FF 0F.
    const auto fader = static_cast<std::uint16_t>(faderPosition);
    const std::uint8_t data[] = {0,
                                 0,
                                 static_cast<std::uint8_t>(fader),
                                 static_cast<std::uint8_t>(fader >> 8),
                                 static_cast<std::uint8_t>(switchBits),
                                 static_cast<std::uint8_t>(switchBits >> 8),
                                 static_cast<std::uint8_t>(switchBits >> 16),
                                 static_cast<std::uint8_t>(switchBits >> 24)};
    // The address in the message carries the path in place of the ID, while queueEvent gets the
    // real panel to find the link.
    queueEvent(panel, PanelMessage::make(0x7A, PanelAddress{PathOf(panel, strip), panel.type}, data));
}

void ConsoleSimulator::sendCalibrationResult(PanelAddress panel, int result, std::span<const std::uint16_t> values) {
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(result)};
    for (std::uint16_t v : values) {
        data.push_back(static_cast<std::uint8_t>(v));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // Counts bytes, one for the result and two for each value: with a limit of 58, 28 values make
    // 57 and fit, while 29 make 59 and are refused.
    if (data.size() > PanelMessage::kMaxSize - 6) throw std::invalid_argument("too many calibration values");
    queueEvent(panel, PanelMessage::genericReply(panel, 3, data));
}

void ConsoleSimulator::sendGenericReply(PanelAddress panel, int command, std::span<const std::uint8_t> data,
                                        std::optional<std::uint8_t> channel) {
    if (command < 0 || command > 255) throw std::invalid_argument("command " + std::to_string(command) + " is not 0-255");
    if (data.size() > PanelMessage::kMaxSize - 6) throw std::invalid_argument("too many generic reply bytes");
    PanelMessage reply = PanelMessage::genericReply(panel, static_cast<std::uint8_t>(command), data);
    if (channel) reply.bytes()[2] = *channel;
    // Said by the panel itself, whatever channel the reply names.
    queueEvent(panel, reply);
}

void ConsoleSimulator::reportCommands(PanelAddress panel, int subType, bool single, std::span<const std::uint8_t> values) {
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(subType), static_cast<std::uint8_t>(single ? 2 : 0)};
    data.insert(data.end(), values.begin(), values.end());
    // data already holds the sub-type and the form byte here, so the room left for values is
    // kMaxSize - 6, as in parse.
    if (data.size() > PanelMessage::kMaxSize - 4) throw std::invalid_argument("too many commands values");
    queueEvent(panel, PanelMessage::make(0x73, panel, data));
}

void ConsoleSimulator::setFireWireStatus(PanelAddress panel, const SimulatedPanelLink::FireWireStatus& status) {
    SimulatedPanelLink* link = linkOf(panel);
    if (link == nullptr) throw std::invalid_argument("the desk has no panel " + panel.toString());
    link->setFireWireStatus(panel, status);
}

ConverterModel& ConsoleSimulator::converter(int card) {
    // The range is tested before the cast, or card 260 would pass as card 4. A card in range that
    // the desk doesn't describe gives a null model and reaches the same throw.
    if (card >= 0 && card <= ConverterCard::kLastId) {
        const PanelAddress address{static_cast<std::uint8_t>(card), ConverterCard::kPanelType};
        if (ConverterModel* model = link(ConverterCard::kLink).converter(address)) return *model;
    }
    throw std::invalid_argument("the desk describes no converter card " + std::to_string(card));
}

void ConsoleSimulator::setSnapshotPart(PanelAddress panel, int channel, int part, std::vector<std::uint8_t> data) {
    SimulatedPanelLink* link = linkOf(panel);
    if (link == nullptr) throw std::invalid_argument("the desk has no panel " + panel.toString());
    link->setSnapshotPart(panel, channel, part, std::move(data));
}

void ConsoleSimulator::turnPot(PanelAddress panel, int channel, int pot, std::uint8_t value) {
    SimulatedPanelLink* link = linkOf(panel);
    if (link == nullptr) throw std::invalid_argument("the desk has no panel " + panel.toString());
    link->turnPot(panel, channel, pot, value);
}

void ConsoleSimulator::turnKnob(PanelAddress panel, int knob, int action, int speed) {
    if (knob < 0 || knob > 255) throw std::invalid_argument("knob " + std::to_string(knob) + " is not 0-255");
    if (action < 0 || action > 3) throw std::invalid_argument("knob action " + std::to_string(action) + " is not 0-3");
    if (speed < 0 || speed > 15) throw std::invalid_argument("knob speed " + std::to_string(speed) + " is not 0-15");
    // Speed fills the high four bits and action the low ones: speed 1 with action 3 is 0x13.
    // Without the check above, speed 16 would be cut to 0 by the cast.
    const std::uint8_t data[] = {static_cast<std::uint8_t>(knob), static_cast<std::uint8_t>(speed << 4 | action)};
    queueEvent(panel, PanelMessage::make(PanelMessageType::Knob, panel, data));
}

// Repeats the search of linkOf, which isn't const and so can't be called from here.
PanelView ConsoleSimulator::view(PanelAddress panel) const {
    for (const auto& link : m_links) {
        if (link->hasPanel(panel)) return link->view(panel);
    }
    throw std::invalid_argument("the desk has no panel " + panel.toString());
}

}  // namespace korvane::testkit
