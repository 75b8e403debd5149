#pragma once
// The desk setup: which panels the console had the last time the screen ran, kept in
// "PrevDeskSetup.dat" in the program folder, so that the screen can tell the operator when the
// desk's make-up has changed (a panel added, removed, moved to another link or given another
// identity). One record of 1160 bytes, little-endian, no header:
//   0   int32  panel count (0-96)
//   4   int32  channel count (a multiple of 8, 0-64)
//   8   96 panel entries of 12 bytes: the panel's identity reply (byte 2 ID, byte 3 type) and
//       its link index as an int32; the first (panel count) entries are valid.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/wire/ByteArray.h"
#include "common/wire/PanelListMessage.h"

namespace korvane {

class CConsolePanelMap;

struct DeskSetupRecord {
    static constexpr std::size_t kBytes = 1160;
    static constexpr int kMaxPanels = 96;

    std::int32_t nPanelCount = 0;
    std::int32_t nChannelCount = 0;
    std::array<PanelEntry, kMaxPanels> Entries{};

    // Counts 0, every entry zero.
    DeskSetupRecord& Init();
    // The panel table's panels (the first 96 of them; the record holds no more), their entries
    // and its channel count. Entries past the count keep what they held.
    void Fill(const CConsolePanelMap& panelTable);
    // Creates the folder, fills the record from the table and writes the file folder + file
    // name whole: under a temporary name first, then renamed over the old file, so a failed
    // write leaves the previous desk setup as it was. True only when all 1160 bytes were
    // written and the file took its name.
    bool Save(const CConsolePanelMap& panelTable, std::string_view folder, std::string_view fileName);

    ByteArray ToBytes() const;
    // The bytes over the start of the record (fewer than 1160 leave the rest as it was; more
    // count only up to 1160). A panel count outside 0-96 counts as none.
    void OverlayBytes(std::span<const std::uint8_t> bytes);

    bool operator==(const DeskSetupRecord&) const = default;
};

// Reads up to 1160 bytes of the file (a Windows path in the suite root) over the start of the
// record; false, with the record unchanged, when the file cannot be opened.
bool LoadDeskSetup(DeskSetupRecord& record, std::string_view path);

// Whether the desk changed between the previous and the current record: another panel count,
// another channel count, or a panel of the current record that the previous one lacks (same ID,
// type and link; each previous entry answers for one panel). The order of the entries, and the
// other bytes of the identity replies, take no part.
bool DeskSetupChanged(const DeskSetupRecord& previous, const DeskSetupRecord& current);

}  // namespace korvane
