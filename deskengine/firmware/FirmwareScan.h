#pragma once
// The firmware version scan and the auto update: a fixed table of every board of the console
// that carries firmware; each board that the console reported at start-up is identified and its
// version compared with this software's image. A version scan only logs the outcome; an auto
// update then asks whether to go on (how many boards, how long by the table's estimates),
// updates the boards that are behind one after the other and reports a summary. Runs on a
// firmware worker thread; every exchange it calls is synchronous.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

class CConsolePanelMap;
class FirmwareBoards;
class FirmwareScanWindow;

// One board to look at.
struct FirmwareScanEntry {
    std::int32_t panelType = 0;
    std::int32_t panelId = 0;
    std::int32_t device = 0;
    // 0xFF for every channel of a card, else one bit; the check narrows it to the channels that answered.
    std::int32_t mask = 0;
    // The row's estimate when the board needs updating; after an update the seconds it took.
    std::int32_t seconds = 0;
    // A result code: 5 not found, 6 needs updating, 7 meters that cannot be updated, 9 up to date;
    // after an update the downloader's result.
    std::int32_t result = 5;
    std::int32_t version = 0;
};

class CFirmwareScan {
public:
    struct Row {
        std::int32_t panelType;
        std::int32_t panelId;  // kCards: one entry per channel card
        std::int32_t device;
        std::int32_t sub;      // 255: every channel
        std::int32_t seconds;  // estimated length of an update
    };
    static constexpr std::int32_t kCards = -1;
    static constexpr int kRows = 30;
    static const std::array<Row, kRows>& Table();

    // Every reference outlives the scan.
    CFirmwareScan(FirmwareBoards& boards, FirmwareScanWindow& window, const CConsolePanelMap& map);

    // The body of the version scan (true) and of the auto update (false).
    void RunFirmwareScan(bool versionsOnly);

    // The entries of the table for a console of this many channels, in table order (within a row
    // by panel ID), none checked yet.
    static std::vector<FirmwareScanEntry> Entries(int channels);
    // Identifies the entry's board: 5, 6, 7 or 9; writes its version and may narrow its mask.
    int CheckPanelVersion(FirmwareScanEntry& entry);
    // Updates the entry's board: true when it was updated; writes its result and seconds.
    bool UpdatePanel(FirmwareScanEntry& entry);
    // The text that names the entry in the log.
    static std::string DescribeScanEntry(const FirmwareScanEntry& entry, bool withVersion);
    // The group a panel stands for: its channel range, its converter card, "Monitor Card" ...
    static std::string DescribeChannelGroup(int panelType, int panelId, bool cardFlag);
    // "This will take approximately ..." hours and minutes of a total estimate.
    static std::string UpdateQuestion(int boards, int totalSeconds);
    // Whether only the AES/Firewire panels' boards are checked (production tests).
    bool IsProductionTestMode() const;

    // The last run's entries (kept until the next run; for the summary and the tests).
    const std::vector<FirmwareScanEntry>& GetScanList() const { return m_ScanList; }
    int GetTotalSeconds() const { return m_nTotalSeconds; }
    int GetFailures() const { return m_nFailures; }

private:
    void Identify(bool& boot, std::int32_t& version, const FirmwareScanEntry& entry, std::int32_t& device,
                  std::int32_t& mask);
    void LogChannelNotes(const FirmwareScanEntry& entry);
    void Finish();

    FirmwareBoards& m_Boards;
    FirmwareScanWindow& m_Window;
    const CConsolePanelMap& m_Map;
    std::vector<FirmwareScanEntry> m_ScanList;
    int m_nTotalSeconds = 0;
    int m_nFailures = 0;
};

}  // namespace korvane
