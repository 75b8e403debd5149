#pragma once
// A simulated desk: which panels hang on which of the 15 links, how each answers the engine's
// READ_ID, and the rate each link's panels run at. Read from a small text file (format in
// docs/console-simulator.md); a fault in the file is a DeskFileError naming the line.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/console/ConverterCard.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/console/PanelMessage.h"

namespace korvane::testkit {

struct DeskPanel {
    PanelAddress address;
    // Bytes 4 to 7 of its READ_ID reply: mode (1 master, 2 to 5 slave number), present bits,
    // master bitmap, slave bits.
    std::uint8_t mode = 0;
    std::uint8_t presentBits = 0;
    std::uint8_t masterBitmap = 0;
    std::uint8_t slaveBits = 0;
    // The one rate the panel understands; the link's when unset.
    std::optional<std::uint32_t> baud;
    // Whether it answers the engine's first question after power-up with "first boot".
    bool firstBoot = true;
    // False: a Dynamics panel that answers each poll with the reply that ends its Dynamics polls.
    bool dynamicsPoll = true;
    // A converter card (an AES/FireWire panel on the converter link) played by a ConverterModel.
    std::optional<ConverterCard> converter;
    int line = 0;  // where the desk file declared it; 0 when built in code

    bool operator==(const DeskPanel&) const = default;
};

struct DeskLink {
    int number = 0;
    std::uint32_t baud = 0;   // the rate its panels run at
    std::optional<int> com;   // a port of its own instead of the engine's mapping
    std::vector<DeskPanel> panels;

    const DeskPanel* find(PanelAddress address) const;
    std::uint32_t baudOf(const DeskPanel& panel) const { return panel.baud.value_or(baud); }
};

class DeskFileError : public std::runtime_error {
public:
    DeskFileError(std::string_view source, int line, const std::string& message);
    int line() const { return m_line; }
    const std::string& message() const { return m_message; }

private:
    int m_line;
    std::string m_message;
};

class DeskDescription {
public:
    // Fifteen links at their usual rates, no panels.
    DeskDescription();

    // Throws DeskFileError, whose text is "<source>:<line>: <what is wrong>".
    static DeskDescription parse(std::string_view text, std::string_view source = "desk");
    // Throws DeskFileError also when the file cannot be read (line 0).
    static DeskDescription load(const std::filesystem::path& file);

    const DeskLink& link(int number) const;
    DeskLink& link(int number);
    // Adds a panel in code, with the checks a desk file gets. Throws std::invalid_argument.
    void addPanel(int link, const DeskPanel& panel);
    std::size_t panelCount() const;

private:
    std::array<DeskLink, LinkPorts::kLinkCount> m_links;
};

}  // namespace korvane::testkit
