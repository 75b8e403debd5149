/*
 * Turns a choice of firmware panel and unit into the numbers that address it: panel type, panel
 * ID, device and channel mask. A constant table gives each row its type, device and kind of ID
 * list. IdEntries builds the labelled choices for a row, using the card start channels that
 * ReadCardStarts takes from the registry, and Select converts the chosen position into a
 * FirmwareSelection. Select must get the same list that IdEntries built for that row, because it
 * looks up the value stored at the position.
 */
#include "deskengine/dialogs/FirmwarePanelSelect.h"

#include <fmt/printf.h>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

namespace {

using IdList = CFirmwarePanelSelect::IdList;

// A row's position is its identity: Select switches on the literal index, so inserting or moving a
// row means renumbering its cases. Too few initialisers would still compile and leave empty rows
// at the end.
constexpr std::array<CFirmwarePanelSelect::Row, CFirmwarePanelSelect::kRows> kRowTable{{
    {"Channel BackPlane", IdList::Cards, 1, 9},
    {"Channel", IdList::Cards, 1, 2},
    {"EQ", IdList::Cards, 2, 13},
    {"EQ (4 Band)", IdList::Cards, 13, 26},
    {"Dynamics", IdList::Cards, 3, 14},
    {"Monitor Panel", IdList::Disabled, 7, 1},
    {"Monitor Board", IdList::Numbers4, 7, 5},
    {"Rev/Aux BackPlane", IdList::Disabled, 6, 11},
    {"Reverb", IdList::Numbers4, 6, 3},
    {"Faders", IdList::CardsMaster, 0, 16},
    {"MonFader KeyPad", IdList::Disabled, 8, 12},
    {"Single Channel", IdList::NumbersChannels, 1, 2},
    {"Meter", IdList::CardsMaster, 4, 4},
    {"External Monitor 16", IdList::Disabled, 12, 23},
    {"AES/Firewire", IdList::CardSlots, 11, 24},
    {"AES/Firewire FPGA", IdList::CardSlots, 11, 25},
    {"MADI Mezzanine", IdList::CardSlots, 11, 27},
    {"MADI Mezzanine FPGA", IdList::CardSlots, 11, 28},
    {"Meter FPGA", IdList::CardsMaster, 4, 29},
    {"Jog Board", IdList::Disabled, 14, 30},
    {"Jog Board FPGA", IdList::Disabled, 14, 31},
    {"Channel Mezzanine", IdList::Cards, 1, 32},
    {"Single Ch Mezzanine", IdList::NumbersChannels, 1, 32},
}};

// The panel IDs of a disabled row.
int FixedPanelId(int panelType) {
    // Panel types 6, 12 and 14 reach the default.
    switch (panelType) {
        case 7: return 9;    // the monitor panel
        case 8: return 10;   // the keyboard
        default: return 8;   // Rev/Aux, external monitor, jog board
    }
}

constexpr int kMasterFadersDevice = 10;
// One bit for each of a card's eight channels.
constexpr int kAllChannels = 0xFF;

}  // namespace

const std::array<CFirmwarePanelSelect::Row, CFirmwarePanelSelect::kRows>& CFirmwarePanelSelect::Rows() {
    return kRowTable;
}

// A slot whose read fails stays empty, which IdEntries treats differently from a stored 0: the
// empty slot is left out, the 0 is listed without a channel range.
std::array<std::optional<std::uint32_t>, CFirmwarePanelSelect::kCardSlots> CFirmwarePanelSelect::ReadCardStarts() {
    std::array<std::optional<std::uint32_t>, kCardSlots> starts{};
    const CLocalMachineRegistryObject machine;
    for (int i = 0; i < kCardSlots; ++i) {
        std::uint32_t value = 0;
        if (machine.ReadDword(SuiteRegistryKey, CardStartChannelValueName(i), value, 0))
            starts[static_cast<std::size_t>(i)] = value;
    }
    return starts;
}

std::vector<FirmwareIdEntry> CFirmwarePanelSelect::IdEntries(
    int row, int channels, const std::array<std::optional<std::uint32_t>, kCardSlots>& cardStarts) {
    std::vector<FirmwareIdEntry> entries;
    if (row < 0 || row >= kRows) return entries;
    // Only full groups of eight count: 20 channels give 2 cards, while the single-channel list
    // still offers all 20.
    const int cards = channels > 0 ? channels / 8 : 0;
    switch (kRowTable[static_cast<std::size_t>(row)].idList) {
        case IdList::Disabled: break;
        case IdList::Cards:
        case IdList::CardsMaster:
            for (int i = 0; i < cards; ++i) entries.push_back({fmt::sprintf("%d - %d", 8 * i + 1, 8 * i + 8), i});
            if (kRowTable[static_cast<std::size_t>(row)].idList == IdList::CardsMaster)
                entries.push_back({"Master", kMasterPanelId});
            break;
        case IdList::CardSlots:
            for (int i = 0; i < kCardSlots; ++i) {
                const auto& start = cardStarts[static_cast<std::size_t>(i)];
                if (!start) continue;
                // Widened so that adding 7 to a large 32-bit start can't wrap. A start of 17 in
                // slot index 2 reads "17 - 24 (3)".
                const auto s = static_cast<long long>(*start);
                entries.push_back({*start != 0 ? fmt::sprintf("%d - %d (%d)", s, s + 7, i + 1)
                                               : fmt::sprintf("(Card:%d)", i + 1),
                                   i});
            }
            entries.push_back({"Monitor", kMonitorCardPanelId});
            break;
        case IdList::Numbers4:
            for (int i = 0; i < 4; ++i) entries.push_back({fmt::sprintf("%d", i + 1), i});
            break;
        case IdList::NumbersChannels:
            for (int i = 0; i < channels; ++i) entries.push_back({fmt::sprintf("%d", i + 1), i});
            break;
    }
    return entries;
}

// Returns nothing for a row out of range, or for an entry out of range on a row that has a list. A
// mask left at 0 means the row sets no channel bits.
std::optional<FirmwareSelection> CFirmwarePanelSelect::Select(int row, int entry,
                                                              const std::vector<FirmwareIdEntry>& entries) {
    if (row < 0 || row >= kRows) return std::nullopt;
    const Row& r = kRowTable[static_cast<std::size_t>(row)];
    FirmwareSelection s{r.panelType, 0, r.device, 0};
    // Rows without a list are settled before the entry check, so they succeed with an empty list
    // and any entry, even -1.
    if (r.idList == IdList::Disabled) {
        s.panelId = FixedPanelId(r.panelType);
        return s;
    }
    if (entry < 0 || entry >= static_cast<int>(entries.size())) return std::nullopt;
    // Position and value can differ: with card slot 0 unset, the first entry carries value 1.
    const int value = entries[static_cast<std::size_t>(entry)].value;
    switch (row) {
        case 0: s.panelId = value; break;                                    // Channel BackPlane
        case 1: case 21: s.panelId = value; s.mask = kAllChannels; break;    // whole channel cards
        case 2: case 3: case 4:                                              // EQ, EQ (4 Band), Dynamics
            s.panelId = value;
            // The card's own number picks the bit, so card index 3 gives panel ID 3 and mask 8.
            // From index 8 the bit starts again at 1.
            s.mask = 1 << (entry & 7);
            break;
        // The board number moves the device, not the panel ID: devices 5 to 8 for boards 1 to 4.
        case 6: s.panelId = 9; s.device = r.device + value; break;          // Monitor Board 1-4
        case 8: s.panelId = 8; s.mask = 1 << value; break;                  // Reverb 1-4
        case 9: case 12: case 18:                                            // Faders, Meter, Meter FPGA
            // Master keeps mask 0, and for Faders it also replaces the table's device 16 with 10.
            if (value == kMasterPanelId) {
                s.panelId = kMasterPanelId;
                if (row == 9) s.device = kMasterFadersDevice;
            } else {
                s.panelId = value;
                s.mask = 1 << (value & 7);
            }
            break;
        case 11: case 22:                                                    // one channel of a card
            // Splits a zero-based channel into card and bit: channel 20 has value 19, giving panel
            // ID 2 and mask 8.
            s.panelId = value / 8;
            s.mask = 1 << (value % 8);
            break;
        default: s.panelId = value; break;                                   // the converter card slots
    }
    return s;
}

}  // namespace korvane
