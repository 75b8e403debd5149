#pragma once
// The firmware window's selection model: the panel list (23 rows, each a panel type, a board and
// the kind of ID list it offers) and, for a row and an entry of its ID list, the panel, board
// and channel mask an engineer's Program, Check Panel or Reset acts on. No window code: the
// window fills its two lists from here and asks here what is selected.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// What one firmware command acts on.
struct FirmwareSelection {
    int panelType = 0;
    int panelId = 0;
    int device = 0;
    int mask = 0;
    bool operator==(const FirmwareSelection&) const = default;
};

// One entry of the ID list: its text and the value it stands for (a panel ID for the card
// lists, the entry's position for the plain number lists).
struct FirmwareIdEntry {
    std::string text;
    int value = 0;
    bool operator==(const FirmwareIdEntry&) const = default;
};

class CFirmwarePanelSelect {
public:
    // The kind of ID list a panel row offers.
    enum class IdList {
        Disabled,      // one fixed panel: the ID list is empty and disabled
        Cards,         // "1 - 8" ... one entry per channel card
        CardsMaster,   // the cards, then "Master" (panel ID 8)
        CardSlots,     // the converter card slots by their start channels, then "Monitor" (panel ID 4)
        Numbers4,      // "1" ... "4"
        NumbersChannels,  // "1" ... the channel count
    };
    struct Row {
        const char* text;
        IdList idList;
        int panelType;
        int device;
    };
    static constexpr int kRows = 23;
    static constexpr int kMasterPanelId = 8;
    static constexpr int kMonitorCardPanelId = 4;
    static constexpr int kCardSlots = 4;

    static const std::array<Row, kRows>& Rows();

    // The start channels of the converter card slots, from the suite's machine settings
    // ("Start Channel for CardId %02d"); nullopt for a slot whose value is missing.
    static std::array<std::optional<std::uint32_t>, kCardSlots> ReadCardStarts();

    // The ID list of a row (empty for a disabled row or a row out of range). Every entry carries
    // the value it selects, so a card slot left out of the list never shifts the others.
    static std::vector<FirmwareIdEntry> IdEntries(int row, int channels,
                                                  const std::array<std::optional<std::uint32_t>, kCardSlots>& cardStarts);

    // What a row and an entry of its ID list select; nullopt for a row out of range, or an
    // entry index outside the list of a row that has one.
    static std::optional<FirmwareSelection> Select(int row, int entry, const std::vector<FirmwareIdEntry>& entries);
};

}  // namespace korvane
