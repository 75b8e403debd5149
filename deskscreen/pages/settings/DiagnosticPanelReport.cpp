/*
 * Turns a table of found panels into the tab-separated lines of a diagnostic report. Build clears
 * the old state, files the live and the stored entries into two parallel sets of cells through
 * AddEntry, and then lets Write print the live set, with Mark comparing it cell by cell against
 * the stored one. Converter cards take a detour through AddCard, which reads their start channels
 * from the registry, so the report depends on the registry as well as on the panel table.
 * Sub-board details are gathered from live entries alone.
 */
#include "deskscreen/pages/settings/DiagnosticPanelReport.h"

#include <algorithm>

#include "common/names/RegistryNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/panels/PanelAddress.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"
#include "deskscreen/pages/settings/ConverterSettingsNames.h"

namespace korvane {

namespace {

constexpr int kHighestChannel = CDiagnosticPanelReport::kBlocks * 8;
// A separator has 32 dashes, or 32 + 13 = 45 when the "Changed" column is printed too.
constexpr std::size_t kSeparator = 32;
constexpr std::size_t kSeparatorChanged = 13;

bool Bit(std::uint8_t bits, int bit) { return ((bits >> bit) & 1U) != 0; }

// The start channel board mapping stored for a card; 0 (not mapped) when it cannot be read.
std::uint32_t StartChannel(int card, bool slave) {
    const CLocalMachineRegistryObject machine;
    std::uint32_t start = 0;
    if (!machine.ReadDword(SuiteRegistryKey, slave ? converter::SlaveStartChannelName(card) : converter::StartChannelName(card),
                           start, 0))
        return 0;
    return start;
}

// The block of a start channel; -1 for one outside channels 1-80.
int BlockOf(std::uint32_t start) {
    if (start == 0 || start > static_cast<std::uint32_t>(kHighestChannel)) return -1;
    // Start channels count from 1: 1 to 8 give block 0, 9 gives block 1 and 80 gives block 9.
    return static_cast<int>((start - 1) / 8);
}

// "  Reverbs Present: 1 2^ " and the like: one number per fitted board, "^" when it is in boot mode.
std::string BoardNumbers(const char* prefix, std::uint8_t fitted, std::uint8_t boot, int boards) {
    std::string text = prefix;
    for (int b = 0; b < boards; ++b) {
        // An unfitted board is left out even if its boot bit is set. Fitted 0x05 with boot 0x04
        // yields "1 3^ " after the prefix.
        if (!Bit(fitted, b)) continue;
        text += std::to_string(b + 1);
        text += Bit(boot, b) ? "^ " : " ";
    }
    return text;
}

// Prints eight places whatever is fitted, so that a position tells the board: fitted 0x05 with
// boot 0x04 gives "|Y|-|Y^|-|-|-|-|-|". The boot bit counts only for a fitted board.
std::string ChannelBoards(std::uint8_t fitted, std::uint8_t boot) {
    std::string text = "  Present: |";
    for (int b = 0; b < 8; ++b) text += !Bit(fitted, b) ? "-|" : Bit(boot, b) ? "Y^|" : "Y|";
    return text;
}

// Bit 7 stands for the mezzanine in both bytes. The fitted bit is tested first, so "^" appears
// only when the boot bit is set alone; with neither bit the text is empty.
std::string MadiText(std::uint8_t fitted, std::uint8_t boot) {
    if (Bit(fitted, 7)) return "  MADI Mezzanine Present";
    if (Bit(boot, 7)) return "  MADI Mezzanine Present^";
    return {};
}

}  // namespace

void CDiagnosticPanelReport::Clear() {
    m_Live = Cells{};
    m_Stored = Cells{};
    m_Extras = Extras{};
    m_nUnmapped = 0;
    m_bCompare = false;
    m_Lines.clear();
}

void CDiagnosticPanelReport::Build(const CConsolePanelMap& live, const DeskSetupRecord* stored) {
    // AddEntry writes only the cells of panels it meets, so cells left from an earlier report
    // would show panels that are gone.
    Clear();
    m_bCompare = stored != nullptr;
    for (const PanelEntry& entry : live.GetFoundPanels()) AddEntry(m_Live, entry, true);
    int storedPanels = 0;
    int storedChannels = 0;
    if (stored != nullptr) {
        // A count the record cannot hold counts as none, as when the file is read.
        const int count = stored->nPanelCount;
        storedPanels = count < 0 || count > DeskSetupRecord::kMaxPanels ? 0 : count;
        storedChannels = std::clamp(static_cast<int>(stored->nChannelCount), 0, kHighestChannel);
        for (int i = 0; i < storedPanels; ++i) AddEntry(m_Stored, stored->Entries[static_cast<std::size_t>(i)], false);
    }
    // The larger of the two channel counts decides, so blocks known only to the stored setup are
    // still printed and marked as changed. With 48 live and 64 stored channels, 64 / 8 = 8 blocks
    // are listed; a remainder below eight channels adds no block.
    const int channels = std::max(std::clamp(static_cast<int>(live.GetChannelCount()), 0, kHighestChannel), storedChannels);
    Write(live.GetFoundPanelCount(), storedPanels, channels / 8);
}

// Files one panel by its type and ID. For the types found in channel blocks, IDs 0-7 are the block
// number; master section types mostly require one fixed ID. A panel with an unexpected type or ID
// is dropped without a trace, and if two panels land on the same cell, the later one wins.
void CDiagnosticPanelReport::AddEntry(Cells& cells, const PanelEntry& entry, bool live) {
    const int id = entry.panelId();
    const int type = entry.panelType();
    const std::string link = std::to_string(entry.link);
    // The boot mark is part of the cell's text, and stored entries do not get it: a live panel in
    // boot mode reads "Y^" against a stored "Y" and so counts as changed.
    const std::string present = live && entry.bootMode() != 0 ? "Y^" : "Y";
    const bool inBlock = id >= 0 && id < 8;
    auto master = [&](Master group) {
        cells.masterLink[group] = link;
        cells.masterPresent[group] = present;
    };
    // Indexes with the panel ID unchecked, so it may be called only after inBlock has been tested.
    auto block = [&](Cell linkCell, Cell presentCell) {
        auto& b = cells.block[static_cast<std::size_t>(id)];
        b[linkCell] = link;
        b[presentCell] = present;
    };
    switch (type) {
        case enFaders:
            if (id == 8) master(FaderPanel);
            else if (inBlock) block(FaderLink, FaderPresent);
            break;
        case enChannelBP:
            if (!inBlock) break;
            // Channel, EQ and dynamics panels of a block share the one CommonLink cell; the last
            // of them in the table sets the link that is printed.
            block(CommonLink, ChannelPresent);
            if (live) m_Extras.channelBoards[static_cast<std::size_t>(id)] = ChannelBoards(entry.subBoards(), entry.subBoardBootModes());
            break;
        case enEQ:
        case enEq4Band:
            if (!inBlock) break;
            block(CommonLink, EqPresent);
            // The empty text matters too: it removes a "4 Band" note that an earlier entry with
            // the same ID left.
            if (live) m_Extras.eqType[static_cast<std::size_t>(id)] = type == enEq4Band ? "  Type: 4 Band " : "";
            break;
        case enDynamics:
            if (inBlock) block(CommonLink, DynPresent);
            break;
        case enMeters:
            if (id == 8) master(Meters);
            else if (inBlock) block(MetersLink, MetersPresent);
            break;
        case enRevAux:
            if (id != 8) break;
            master(AuxRev);
            if (live) m_Extras.reverbs = BoardNumbers("  Reverbs Present: ", entry.subBoards(), entry.subBoardBootModes(), 4);
            break;
        case enMonitor:
            if (id != 9) break;
            master(MonPanel);
            if (live) m_Extras.monBoards = BoardNumbers("  MonBoards Present: ", entry.subBoards(), entry.subBoardBootModes(), 8);
            break;
        case enKeyboard:
            if (id == 10) master(MasterKeys);
            break;
        case enMonitorBoard:
            // Accepted with any ID, unlike the other master section types.
            master(MonitorBoard);
            break;
        case enAesFirewire:
            // The stored desk setup does not describe converters.
            if (!live) break;
            // ID 4 is the master section's own board; IDs 0-3 are the cards whose place comes from
            // board mapping.
            if (id == 4) {
                master(AesFirewire);
                m_Extras.masterMadi = MadiText(entry.subBoards(), entry.subBoardBootModes());
            } else if (id >= 0 && id < kCards) {
                AddCard(cells, entry, link, present);
            }
            break;
        case enExtMon16:
            if (id == 8) master(ExtMon);
            break;
        case enJogBoard:
            if (id == 8) master(JogBoard);
            break;
        default:
            break;
    }
}

// Places a converter card by its stored start channel instead of its ID. The caller has checked
// that the ID is below kCards, which keeps both the shift and the block index in range. It runs
// for live entries only, so it may write the extras directly.
void CDiagnosticPanelReport::AddCard(Cells& cells, const PanelEntry& entry, const std::string& link,
                                     const std::string& present) {
    const int card = entry.panelId();
    const std::uint32_t start = StartChannel(card, false);
    // Three outcomes: a start in channels 1-80 fills the block it falls in, for instance 17 fills
    // block 2; a start above 80 fills no block, yet the card does not count as unmapped; and 0
    // means unmapped.
    if (start != 0) {
        if (const int b = BlockOf(start); b >= 0) {
            auto& cell = cells.block[static_cast<std::size_t>(b)];
            cell[AesPresent] = present;
            cell[AesLink] = link;
            m_Extras.madi[static_cast<std::size_t>(b)] = MadiText(entry.subBoards(), entry.subBoardBootModes());
        }
    } else {
        // Card 2 sets bit 0x4, which Write uses for its note and UnmappedCards hands out. The
        // cells are those of the block with the card's own number, which a card mapped to that
        // block writes as well; the later entry wins.
        m_nUnmapped |= 1U << card;
        auto& cell = cells.block[static_cast<std::size_t>(card)];
        cell[AesPresent] = "*Y*";
        cell[AesLink] = link;
    }
    // Sub-board bit 0 says that a slave card is fitted. It has its own start channel and shows the
    // master's link and state; a slave without a usable start is skipped and sets no unmapped bit.
    if (Bit(entry.subBoards(), 0)) {
        if (const int b = BlockOf(StartChannel(card, true)); b >= 0) {
            auto& cell = cells.block[static_cast<std::size_t>(b)];
            cell[AesPresent] = present;
            cell[AesLink] = link;
        }
    }
}

std::string CDiagnosticPanelReport::Mark(const std::string& live, const std::string& stored) const {
    if (!m_bCompare) return {};
    // Both forms hold two tabs, so the closing bar stays in the same column whether or not the
    // cell changed.
    return live == stored ? "\t\t|" : "\t**\t|";
}

// Adds two lines, the link above and the presence below. The extra text follows the last bar of
// the second line, outside the columns, and is not compared.
void CDiagnosticPanelReport::Pair(const char* label, const std::string& link, const std::string& storedLink,
                                  const std::string& present, const std::string& storedPresent,
                                  const std::string& extra) {
    m_Lines.push_back("Link\t|\t\t" + link + "\t|" + Mark(link, storedLink));
    m_Lines.push_back(std::string(label) + "\t|\t\t" + present + "\t|" + Mark(present, storedPresent) + extra);
}

void CDiagnosticPanelReport::Write(int livePanels, int storedPanels, int channelBlocks) {
    const std::string separator(kSeparator + (m_bCompare ? kSeparatorChanged : 0), '-');
    // Compares totals only; a panel swapped for another leaves the totals equal and shows up just
    // in the cells below.
    if (m_bCompare && storedPanels != livePanels)
        m_Lines.push_back("Number of Panels has changed: Was " + std::to_string(storedPanels) + ", is now " +
                          std::to_string(livePanels) + ".");
    m_Lines.push_back("^ indicates Bootmode - Panel Requires Firmware Update.");
    m_Lines.push_back("  ");
    m_Lines.push_back(separator);
    m_Lines.push_back(std::string("Master Section\t|\t\t\t|") + (m_bCompare ? " Changed\t|" : ""));
    m_Lines.push_back(separator);

    struct Group {
        Master group;
        const char* label;
        const std::string* extra;
    };
    // The groups hold pointers, so this empty string and the extras must outlive the loop over
    // them.
    const std::string none;
    // The order here is the printed order; the enumerator only picks the cells. A new master group
    // needs an entry in this table to appear in the report.
    const Group groups[] = {
        {Meters, "Meters", &none},          {AuxRev, "AuxRev", &m_Extras.reverbs},
        {MonPanel, "MonPanel", &m_Extras.monBoards}, {FaderPanel, "FaderPanel", &none},
        {MasterKeys, "MasterKeys", &none},  {ExtMon, "ExtMon Board", &none},
        {AesFirewire, "AES/Firewire", &m_Extras.masterMadi}, {JogBoard, "Jog Board", &none},
    };
    for (const Group& g : groups) {
        Pair(g.label, m_Live.masterLink[g.group], m_Stored.masterLink[g.group], m_Live.masterPresent[g.group],
             m_Stored.masterPresent[g.group], *g.extra);
        m_Lines.push_back(separator);
    }
    m_Lines.push_back("  ");

    // The cell arrays hold kBlocks blocks, hence the upper limit.
    for (int b = 0; b < std::min(channelBlocks, kBlocks); ++b) {
        const auto i = static_cast<std::size_t>(b);
        const auto& live = m_Live.block[i];
        const auto& stored = m_Stored.block[i];
        auto cell = [&](Cell c) -> const std::string& { return live[c]; };
        m_Lines.push_back(separator);
        // Block 2 is printed as "17->24".
        m_Lines.push_back("Channels\t|\t" + std::to_string(8 * b + 1) + "->" + std::to_string(8 * b + 8) + "\t|" +
                          (m_bCompare ? "\t\t|" : ""));
        m_Lines.push_back(separator);
        Pair("Meters", cell(MetersLink), stored[MetersLink], cell(MetersPresent), stored[MetersPresent], none);
        m_Lines.push_back("  ");
        m_Lines.push_back("Link\t|\t\t" + cell(CommonLink) + "\t|" + Mark(cell(CommonLink), stored[CommonLink]));
        m_Lines.push_back("EQ\t|\t\t" + cell(EqPresent) + "\t|" + Mark(cell(EqPresent), stored[EqPresent]) +
                          m_Extras.eqType[i]);
        m_Lines.push_back("Dyn\t|\t\t" + cell(DynPresent) + "\t|" + Mark(cell(DynPresent), stored[DynPresent]));
        m_Lines.push_back("Channel\t|\t\t" + cell(ChannelPresent) + "\t|" +
                          Mark(cell(ChannelPresent), stored[ChannelPresent]) + m_Extras.channelBoards[i]);
        m_Lines.push_back("  ");
        Pair("Fader", cell(FaderLink), stored[FaderLink], cell(FaderPresent), stored[FaderPresent], none);
        m_Lines.push_back("  ");
        // The note on a missing mapping takes the place of the block's MADI text. Only the first
        // kCards blocks can carry it, since the bits of m_nUnmapped are card numbers: bit 1 gives
        // "Board:2" in the second block.
        const std::string aesNote = b < kCards && ((m_nUnmapped >> b) & 1U) != 0
                                        ? " * Board:" + std::to_string(b + 1) + " - Mapping Not Assigned *"
                                        : m_Extras.madi[i];
        Pair("AES/Firewire", cell(AesLink), stored[AesLink], cell(AesPresent), stored[AesPresent], aesNote);
        m_Lines.push_back(separator);
        m_Lines.push_back("  ");
    }
}

std::string CDiagnosticPanelReport::WarningText(unsigned unmapped) {
    // Only the four card bits count; any higher bits alone give no warning.
    if ((unmapped & 0xFU) == 0) return {};
    std::string text = "Please Assign AES/FireWire Board(s) ";
    // Cards are named from 1, each followed by a comma: 0x5 gives "Board(s) 1, 3, to Channels."
    for (int c = 0; c < kCards; ++c)
        if (((unmapped >> c) & 1U) != 0) text += std::to_string(c + 1) + ", ";
    return text + "to Channels.\r\nClick Settings > FireWire Setup > Board Mapping.";
}

}  // namespace korvane
