#pragma once
// The text the "System Diagnostics" dialog lists: for the master section and for each block of
// eight channels (channels 1-80 at most), which panels answered, on which serial link each sits
// and which are in boot mode ("^": the panel, or one of its sub-boards, needs a firmware update),
// with the sub-boards fitted, the converter cards and their MADI mezzanines. Given the desk setup
// stored earlier, a "Changed" column marks every cell that differs from it ("**").
//
// Converter cards (AES/Firewire panels with IDs 0-3) sit in the block of the start channel that
// board mapping stored for them (HKLM "Start Channel for CardId %02d", and for a fitted slave card
// "Start Channel for Slave CardId %02d"); a card without one is unmapped and is shown in the
// block of its own number. The stored desk setup holds no converter cards, so while comparing
// their cells always read as changed.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

class CConsolePanelMap;
struct DeskSetupRecord;
struct PanelEntry;

class CDiagnosticPanelReport {
public:
    static constexpr int kBlocks = 10;
    static constexpr int kCards = 4;

    // The report of the live table, and with a stored desk setup (nullptr: none), its
    // comparison. Everything from an earlier Build is cleared first.
    void Build(const CConsolePanelMap& live, const DeskSetupRecord* stored);
    void Clear();

    // The report's lines, in order.
    const std::vector<std::string>& Lines() const { return m_Lines; }
    // Bit c: converter card c (0-3) has no start channel.
    unsigned UnmappedCards() const { return m_nUnmapped; }
    bool IsComparing() const { return m_bCompare; }

    // The operator's warning for a set of unmapped cards (empty for none).
    static std::string WarningText(unsigned unmapped);
    static constexpr const char* kWarningCaption = "Warning: AES/FireWire Board Mapping Not Assigned";

private:
    // The master section's groups, in report order but for the monitor board (kept, not printed).
    enum Master : int { Meters, AuxRev, MonPanel, FaderPanel, MasterKeys, ExtMon, AesFirewire, JogBoard, MonitorBoard,
                        kMasterGroups };
    // A block's cells.
    enum Cell : int { MetersLink, MetersPresent, CommonLink, EqPresent, DynPresent, ChannelPresent, FaderLink,
                      FaderPresent, AesLink, AesPresent, kBlockCells };
    struct Cells {
        std::array<std::string, kMasterGroups> masterLink;
        std::array<std::string, kMasterGroups> masterPresent;
        std::array<std::array<std::string, kBlockCells>, kBlocks> block;
    };
    struct Extras {
        std::string reverbs, monBoards, masterMadi;
        std::array<std::string, kBlocks> channelBoards, eqType, madi;
    };

    void AddEntry(Cells& cells, const PanelEntry& entry, bool live);
    void AddCard(Cells& cells, const PanelEntry& entry, const std::string& link, const std::string& present);
    void Write(int livePanels, int storedPanels, int channelBlocks);
    std::string Mark(const std::string& live, const std::string& stored) const;
    void Pair(const char* label, const std::string& link, const std::string& storedLink, const std::string& present,
              const std::string& storedPresent, const std::string& extra);

    Cells m_Live;
    Cells m_Stored;
    Extras m_Extras;
    unsigned m_nUnmapped = 0;
    bool m_bCompare = false;
    std::vector<std::string> m_Lines;
};

}  // namespace korvane
