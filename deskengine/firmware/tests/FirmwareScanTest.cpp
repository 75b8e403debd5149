// The version scan and auto update over a console of made-up boards: which boards are checked,
// what the log says of each, the question's estimate, the force flag, the production-test mode,
// the order and outcome of the updates and the summary.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskengine/firmware/FirmwareBoards.h"
#include "deskengine/firmware/FirmwareDevice.h"
#include "deskengine/firmware/FirmwareScan.h"
#include "deskengine/firmware/FirmwareScanWindow.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// Boards by (panel type, panel ID, device family); a channel card's eight channels each answer
// for themselves. An update brings the board to its image's version.
class FakeBoards : public FirmwareBoards {
public:
    struct Board {
        int version = 0;
        bool boot = false;
        int reported = -1;  // the code it reports (default: the one asked for)
    };
    // By (type, ID, family, mask); mask -1 answers for any mask not listed.
    std::map<std::tuple<int, int, int, int>, Board> boards;
    // Without a mask the board is stored under -1 and answers whatever mask is asked. Boards that
    // share an address, such as the four reverbs, need a mask each.
    void Set(int type, int id, int family, Board board, int mask = -1) { boards[{type, id, family, mask}] = board; }
    // A board listed for the exact mask wins over the one stored under -1. The pointer leads into
    // the map, so a test can change the board through it.
    Board* Find(int type, int id, int family, int mask) {
        auto it = boards.find({type, id, family, mask});
        if (it == boards.end()) it = boards.find({type, id, family, -1});
        return it == boards.end() ? nullptr : &it->second;
    }
    // Channel k of card id: version, or none for an empty slot.
    std::map<std::pair<int, int>, std::array<std::optional<int>, 8>> cards;  // (id, 2 or 32)
    // Part codes of the channels, under the same keys as cards. A card without an entry has part 0
    // in all channels.
    std::map<std::pair<int, int>, std::array<int, 8>> parts;
    std::vector<std::string> updates;
    // Results to return for a board, one per attempt and taken from the front. When they run out,
    // updates succeed.
    std::map<std::tuple<int, int, int>, std::vector<int>> scriptedResults;
    int identifications = 0;

    // Device and mask are both input and output: the caller asks with them and gets back what
    // actually answered.
    bool IdentifyPanel(bool& boot, std::int32_t& version, std::int32_t type, std::int32_t id, std::int32_t& device,
                       std::int32_t& mask) override {
        ++identifications;
        // Results of the board asked before must not show through, because the scan reads them
        // after each call.
        m_Results.Clear();
        boot = false;
        version = 0;
        // A device without a family stands for itself, so one key serves both kinds.
        const int family = FamilyOf(device) >= 0 ? FamilyOf(device) : device;
        if (type == 1 && (family == 2 || family == 32)) {
            auto it = cards.find({id, family});
            std::int32_t answered = 0;
            std::optional<int> common;
            bool same = true;
            std::optional<int> firstPart;
            for (int k = 0; k < 8; ++k) {
                // Channels not asked for and empty slots are passed over alike, and their bits
                // stay out of the answer.
                if ((mask & (1 << k)) == 0 || it == cards.end() || !it->second[static_cast<std::size_t>(k)]) continue;
                answered |= 1 << k;
                const int v = *it->second[static_cast<std::size_t>(k)];
                if (family == 2) m_Results.channelVersions[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v);
                const int part = parts.count({id, family}) ? parts[{id, family}][static_cast<std::size_t>(k)] : 0;
                (family == 2 ? m_Results.channelParts : m_Results.mezzanineParts)[static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(part);
                // Each part is compared with that of the answering channel before it, as firstPart
                // moves along. One odd part is enough to clear the flag.
                if (firstPart && *firstPart != part) same = false;
                firstPart = part;
                // The common version is kept while the channels agree and becomes 0 once they
                // differ: 55, 55, 50 gives 0.
                common = !common || *common == v ? std::optional<int>(v) : std::optional<int>(0);
            }
            (family == 2 ? m_Results.channelSamePart : m_Results.mezzanineSamePart) = same;
            // The mask shrinks to the channels that answered. Asking 0xFF of a card whose channel
            // 8 is empty returns 0x7F.
            mask = answered;
            version = common.value_or(0);
            return answered != 0;
        }
        Board* board = Find(type, id, family, mask);
        if (board == nullptr) return false;
        boot = board->boot;
        version = board->version;
        // Lets a board report another code than the one it was asked by, as a different part of
        // the family would.
        if (board->reported >= 0) device = board->reported;
        return true;
    }
    const IdentificationResults& Results() const override { return m_Results; }
    // The name is made from the numbers and is not empty for any board, so a scan does not stop
    // for want of an image.
    std::string FindFirmwareFile(std::int32_t id, std::int32_t device) override {
        return "C:\\Korvane\\Hex Files\\" + std::to_string(id) + "-" + std::to_string(device);
    }
    int Update(const char* kind, std::int32_t type, std::int32_t id, std::int32_t device, std::int32_t mask) {
        // Noted before the result is decided, so failed attempts appear in the list too.
        updates.push_back(std::string(kind) + " " + std::to_string(type) + "/" + std::to_string(id) + "/" +
                          std::to_string(device) + "/" + std::to_string(mask));
        auto script = scriptedResults.find({type, id, device});
        if (script != scriptedResults.end() && !script->second.empty()) {
            const int result = script->second.front();
            script->second.erase(script->second.begin());
            // A scripted 1 goes on to the update below, so the board really gets its new version.
            // Other results return early and leave the board as it was.
            if (result != 1) return result;
        }
        const int family = FamilyOf(device) >= 0 ? FamilyOf(device) : device;
        if (type == 1 && (family == 2 || family == 32)) {
            // Only the channels in the mask are brought up to date; the others keep their version.
            for (int k = 0; k < 8; ++k)
                if ((mask & (1 << k)) != 0) cards[{id, family}][static_cast<std::size_t>(k)] = CurrentVersionOf(device);
        } else {
            Board* board = Find(type, id, family, mask);
            // A board that no test set up is created here, so an update succeeds without any
            // preparation.
            if (board == nullptr) board = &boards[{type, id, family, mask}];
            board->version = CurrentVersionOf(device);
            board->boot = false;
        }
        return 1;
    }
    int UpdateFirmware(const std::string&, std::int32_t type, std::int32_t id, std::int32_t device,
                       std::int32_t mask) override {
        return Update("PIC", type, id, device, mask);
    }
    // Differs from UpdateFirmware in the word it records, which is how a test sees which of the
    // two downloads was chosen.
    int UpdateDICE(const std::string&, std::int32_t type, std::int32_t id, std::int32_t device,
                   std::int32_t mask) override {
        return Update("DICE", type, id, device, mask);
    }

private:
    IdentificationResults m_Results;
};

// Stands in for the dialog: it keeps what the scan shows and answers its question with a preset
// reply, so no test waits for a user.
class FakeWindow : public FirmwareScanWindow {
public:
    std::vector<std::pair<std::string, int>> log;
    std::vector<std::string> questions;
    std::vector<std::pair<std::string, unsigned>> told;
    bool answer = true;
    bool force = false;
    bool updated = false;
    bool enabled = true;
    int overallPos = 0;
    std::map<int, bool> shown;
    std::map<int, std::string> texts;

    void SetStatus(std::string_view) override {}
    void AddLogLine(std::string_view text, int image, bool replaceLast) override {
        // A replaced line is gone from the log, so Logged finds the final text of a line and not
        // its earlier stages.
        if (replaceLast && !log.empty()) log.pop_back();
        log.emplace_back(std::string(text), image);
    }
    void SetPanelProgress(int) override {}
    void ShowTimeText(bool) override {}
    void SetTimeText(std::string_view) override {}
    void EnableWindow(bool enable) override { enabled = enable; }
    void EnableProgramAndReset(bool) override {}
    void ShowSelectedFile(std::string_view) override {}
    void ClearLog() override { log.clear(); }
    void ShowItem(int id, bool show) override { shown[id] = show; }
    void SetItemText(int id, std::string_view text) override { texts[id] = std::string(text); }
    void SetOverallRange(int, int) override {}
    void SetOverallPos(int position) override { overallPos = position; }
    bool AskYesNo(std::string_view text, unsigned) override {
        questions.emplace_back(text);
        return answer;
    }
    void Tell(std::string_view text, unsigned icon) override { told.emplace_back(std::string(text), icon); }
    bool IsForceUpdate() const override { return force; }
    void SetForceUpdate(bool on) override { force = on; }
    void SetUpdated() override { updated = true; }

    bool Logged(const std::string& text) const {
        // The whole line has to match, including leading and double blanks.
        for (const auto& [line, image] : log)
            if (line == text) return true;
        return false;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& l : log) lines.push_back(l.first);
        return lines;
    }
};

// Builds the found-panel message with the ID in byte 2, the type in byte 3, the present bits in
// byte 5 and the slave bits in byte 7.
void AddPanel(CConsolePanelMap& map, int link, int id, int type, std::uint8_t present = 0, std::uint8_t slave = 0) {
    map.AddFoundPanel(link, {0, 0x01, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 0, present, 0,
                             slave});
}

class FirmwareScanTest : public ::testing::Test {
protected:
    testkit::ScopedSuite suite;
    testkit::ManualTime time;
    CConsolePanelMap map;
    FakeBoards boards;
    FakeWindow window;

    // Each call makes a new scan over the same boards, window and map, so what a first run changed
    // is what a second one finds.
    CFirmwareScan Scan() { return CFirmwareScan(boards, window, map); }
};

TEST(FirmwareScanTable, CardRowsFollowTheChannelCount) {
    EXPECT_EQ(CFirmwareScan::Entries(0).size(), 17u) << "only the boards of the fixed panels";
    const auto entries = CFirmwareScan::Entries(64);
    // 13 rows of cards (8 each) and 17 fixed boards.
    EXPECT_EQ(entries.size(), 13u * 8 + 17);
    int total = 0;
    // A card row stands for one board on each of eight cards, so its seconds count eight times.
    for (const auto& row : CFirmwareScan::Table()) total += row.seconds * (row.panelId == CFirmwareScan::kCards ? 8 : 1);
    EXPECT_EQ(total, 41560) << "eight cards with every board behind";
    // 41560 seconds are 11 hours, 32 minutes and 40 seconds; the seconds are cut off and not
    // rounded.
    EXPECT_EQ(CFirmwareScan::UpdateQuestion(99, total).find("11h and 32m") != std::string::npos, true);
}

TEST(FirmwareScanTable, TheQuestionStatesHoursAndMinutes) {
    // 1280 seconds are 21 minutes and 20 seconds, stated as 21m.
    EXPECT_EQ(CFirmwareScan::UpdateQuestion(2, 1200 + 80),
              "The Console has 2 panels that need updating. This will take approximately 0h and 21m. Do you wish to "
              "continue?");
}

TEST_F(FirmwareScanTest, EntriesAreDescribedByGroupTypeAndBoard) {
    // The entries give panel type, panel ID, device, mask, a zero, result and version. Mask 0x7F
    // prints seven bars and a dash for the missing eighth channel, and reverb mask 4 is bit 2, so
    // Reverb 3. Converter panel 1 is shown as Card:2, counting from one, while panel 4 is the
    // monitor card.
    struct Case {
        FirmwareScanEntry entry;
        bool version;
        std::string text;
    } cases[] = {
        {{1, 0, 9, 0xFF, 0, 9, 55}, true, "1-8 Channel/BP Type:Channel Backplane V:55"},
        {{1, 0, 2, 0x7F, 0, 9, 55}, true, "1-8 Channel/BP Type:Channel [ID:|||||||-] V:55"},
        {{7, 9, 1, 1, 0, 9, 40}, true, " Monitor Type:Monitor V:40"},
        {{6, 8, 3, 4, 0, 6, 2}, false, " Rev/Aux Type:Reverb 3 "},
        {{6, 8, 3, 8, 0, 6, 2}, true, " Rev/Aux Type:Reverb 4 V:2"},
        {{11, 4, 24, 1, 0, 6, 3}, true, "Monitor Card AES/Firewire Panel Type:AES/FireWire V:3"},
        {{11, 1, 24, 1, 0, 6, 3}, true, "Card:2 AES/Firewire Panel Type:AES/FireWire V:3"},
    };
    for (const Case& c : cases) EXPECT_EQ(CFirmwareScan::DescribeScanEntry(c.entry, c.version), c.text);
}

TEST_F(FirmwareScanTest, AVersionScanLogsEachFoundBoardAndTheChannelsMissing) {
    AddPanel(map, 3, 0, 1);  // channel card 1-8
    AddPanel(map, 0, 9, 7);  // monitor
    boards.Set(7, 9, 1, {CurrentVersionOf(1)});
    // One version behind, which is enough to need an update. The expected lines below contain
    // fixed numbers such as V:22 that follow from the current image versions and have to change
    // with them.
    boards.Set(1, 0, 9, {CurrentVersionOf(9) - 1});
    std::array<std::optional<int>, 8> channels;
    // The eighth slot stays empty, which produces both the dash in the log line and the note about
    // channel 8.
    for (int k = 0; k < 7; ++k) channels[static_cast<std::size_t>(k)] = 55;
    boards.cards[{0, 2}] = channels;
    Scan().RunFirmwareScan(true);
    EXPECT_TRUE(window.Logged("Up To Date:  Monitor Type:Monitor V:40"));
    EXPECT_TRUE(window.Logged("Needs Updating: 1-8 Channel/BP Type:Channel Backplane V:22"));
    EXPECT_TRUE(window.Logged("Up To Date: 1-8 Channel/BP Type:Channel [ID:|||||||-] V:55"));
    EXPECT_TRUE(window.Logged("** NOTE: Channel 8 not found or not installed !!"));
    EXPECT_EQ(window.log.back(), std::make_pair(std::string("*** FIRMWARE VERSION SCAN FINISHED ***"), 1));
    EXPECT_TRUE(window.questions.empty());
    EXPECT_TRUE(boards.updates.empty()) << "a version scan writes nothing";
    EXPECT_TRUE(window.enabled);
    EXPECT_FALSE(window.shown[FirmwareScanWindow::IDC_OVERALL_BAR]);
}

TEST_F(FirmwareScanTest, BoardsNotFoundAtStartUpAreNeverAsked) {
    AddPanel(map, 2, 10, 8);
    boards.Set(8, 10, 12, {CurrentVersionOf(12)});
    // This board is far behind and would answer, but it is not in the panel map, so neither a
    // question nor an update may come of it.
    boards.Set(7, 9, 1, {3});  // a monitor that answers but was not reported
    Scan().RunFirmwareScan(false);
    EXPECT_TRUE(boards.updates.empty());
    // The single identification is the keypad's. A second one would mean that the monitor had been
    // asked.
    EXPECT_EQ(boards.identifications, 1);
    EXPECT_TRUE(window.Logged("*** YOUR CONSOLE'S FIRMWARE IS UP TO DATE ***"));
    EXPECT_TRUE(window.updated) << "nothing to update still counts as a finished update";
    ASSERT_EQ(window.told.size(), 1u);
    // rfind with position 0 tests whether the text starts with these words; what follows them is
    // left open.
    EXPECT_EQ(window.told[0].first.rfind("Firmware Update Finished.", 0), 0u);
}

TEST_F(FirmwareScanTest, AnAutoUpdateAsksThenUpdatesTheBoardsBehindInTableOrder) {
    AddPanel(map, 3, 0, 1);
    AddPanel(map, 0, 8, 6);
    boards.Set(1, 0, 9, {1});             // 120 s
    // This board is up to date and shares its panel with the reverbs, so it must not appear in the
    // question, the estimate or the updates.
    boards.Set(6, 8, 11, {CurrentVersionOf(11)});
    // Each reverb is a board of its own behind one mask bit, so they are counted, timed and
    // updated separately.
    for (int mask : {1, 2, 4, 8}) boards.Set(6, 8, 3, {1}, mask);  // four reverbs, 330 s each
    std::array<std::optional<int>, 8> channels;
    channels.fill(50);                          // 1200 s for the card
    boards.cards[{0, 2}] = channels;
    CFirmwareScan scan = Scan();
    scan.RunFirmwareScan(false);
    ASSERT_EQ(window.questions.size(), 1u);
    // 120 + 1200 + 1320 are 2640 seconds, or 44 minutes. The six panels of the question are the
    // backplane, the channel card and the four reverbs.
    EXPECT_EQ(scan.GetTotalSeconds(), 120 + 1200 + 4 * 330);
    EXPECT_NE(window.questions[0].find("has 6 panels"), std::string::npos) << window.questions[0];
    EXPECT_NE(window.questions[0].find("0h and 44m"), std::string::npos) << window.questions[0];
    // The backplane goes before the channels of its card, and the eight channels are updated in
    // one go with mask 255.
    EXPECT_EQ(boards.updates, (std::vector<std::string>{"PIC 1/0/9/1", "PIC 1/0/2/255", "PIC 6/8/3/1", "PIC 6/8/3/2",
                                                        "PIC 6/8/3/4", "PIC 6/8/3/8"}));
    EXPECT_EQ(scan.GetFailures(), 0);
    EXPECT_TRUE(window.updated);
    EXPECT_TRUE(window.Logged("*** FIRMWARE UPDATE FINISHED ***"));
    EXPECT_TRUE(window.Logged("1-8 Channel/BP Type:Channel Backplane V:1  Update Successful! "));
    // Every board now holds its image's version.
    window.log.clear();
    CFirmwareScan again = Scan();
    again.RunFirmwareScan(true);
    // Result 9 marks a board that is up to date and 5 one that was left out, so nothing is behind
    // after the first run.
    for (const auto& e : again.GetScanList()) EXPECT_TRUE(e.result == 9 || e.result == 5) << e.device;
}

TEST_F(FirmwareScanTest, AnsweringNoWritesNothing) {
    AddPanel(map, 0, 9, 7);
    boards.Set(7, 9, 1, {3});
    window.answer = false;
    // Set here so that the check below can see it being cleared even though the user declined.
    window.force = true;
    Scan().RunFirmwareScan(false);
    EXPECT_TRUE(boards.updates.empty());
    EXPECT_FALSE(window.force) << "the force flag lives for one run";
    EXPECT_FALSE(window.updated);
    EXPECT_TRUE(window.enabled);
    EXPECT_TRUE(window.Logged("Needs Updating:  Monitor Type:Monitor V:3"));
}

TEST_F(FirmwareScanTest, TheForceFlagUpdatesBoardsUpToDateButNotOnesNotFoundOrOldMeters) {
    AddPanel(map, 2, 10, 8);
    AddPanel(map, 1, 8, 4);  // the master meters
    boards.Set(8, 10, 12, {CurrentVersionOf(12)});
    // These meters answer but are of a kind that cannot be updated. The force flag must not
    // override that, and the log has to say so.
    boards.Set(4, 8, 4, {204});
    window.force = true;
    Scan().RunFirmwareScan(false);
    EXPECT_EQ(boards.updates, (std::vector<std::string>{"PIC 8/10/12/1"}));
    EXPECT_TRUE(window.Logged("This version of meters cannot be updated: Master Meters V:1"));
    EXPECT_FALSE(window.force);
}

TEST_F(FirmwareScanTest, ProductionTestModeChecksOnlyTheConverterPanels) {
    CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, "FWProductionTesting", 1);
    AddPanel(map, 0, 9, 7);
    AddPanel(map, 14, 0, 11, 0x80);  // converter card 1 with its mezzanine
    AddPanel(map, 3, 0, 1);
    // The monitor is present and outdated, so its result of 5 below shows that it was skipped on
    // purpose and not that it failed to answer.
    boards.Set(7, 9, 1, {1});
    boards.Set(11, 0, 24, {CurrentVersionOf(24)});
    boards.Set(11, 0, 25, {1});
    boards.Set(11, 0, 27, {CurrentVersionOf(27)});
    boards.Set(11, 0, 28, {CurrentVersionOf(28)});
    CFirmwareScan scan = Scan();
    EXPECT_TRUE(scan.IsProductionTestMode());
    scan.RunFirmwareScan(true);
    // Entries of panel type 11 must have been checked, whatever came of it, and those of other
    // types must not have been.
    for (const auto& e : scan.GetScanList()) {
        if (e.panelType == 11)
            EXPECT_NE(e.result, 5) << e.device;
        else
            EXPECT_EQ(e.result, 5) << e.panelType << "/" << e.device;
    }
    // A new scan has to see the changed value, so the mode is not fixed by the first scan.
    CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, "FWProductionTesting", 0);
    EXPECT_FALSE(Scan().IsProductionTestMode());
}

TEST_F(FirmwareScanTest, MixedPartsOnOneCardAreListedAndLeftAlone) {
    AddPanel(map, 3, 0, 1);
    std::array<std::optional<int>, 8> channels;
    channels.fill(50);
    boards.cards[{0, 2}] = channels;
    // Channel 4, at index 3, has another part than the rest. All channels are at version 50, so
    // without the mix the card would be due for an update.
    boards.parts[{0, 2}] = {0, 0, 0, 4, 0, 0, 0, 0};
    FirmwareScanEntry entry{1, 0, 2, 0xFF, 0, 5, 0};
    EXPECT_EQ(Scan().CheckPanelVersion(entry), 5);
    // The cleared mask leaves no channel selected, so a later step has nothing to write to this
    // card.
    EXPECT_EQ(entry.mask, 0);
    EXPECT_TRUE(window.Logged("** Channel 4. Device: PIC32MZ1024EFE144"));
    EXPECT_TRUE(window.Logged("Different Device Types found! Cannot Auto Update or Update multiple channels."));
}

TEST_F(FirmwareScanTest, AFailedBoardIsTriedTwiceThenCountedInTheSummary) {
    AddPanel(map, 2, 10, 8);
    AddPanel(map, 4, 8, 12);
    boards.Set(8, 10, 12, {1});
    boards.Set(12, 8, 23, {1});
    // The first attempt returns 0 and the second 3. There is no third, as it would find the script
    // empty and succeed.
    boards.scriptedResults[{8, 10, 12}] = {0, 3};
    CFirmwareScan scan = Scan();
    scan.RunFirmwareScan(false);
    // The failure of the keypad does not end the run: the board after it is still updated.
    EXPECT_EQ(boards.updates, (std::vector<std::string>{"PIC 8/10/12/1", "PIC 8/10/12/1", "PIC 12/8/23/1"}));
    // Failures count boards and not attempts, so two failed tries on one board make 1.
    EXPECT_EQ(scan.GetFailures(), 1);
    EXPECT_TRUE(window.Logged("ERROR  No Response from panel(s)!   Keyboard Type:KeyPad V:1")) << window.Lines().back();
    ASSERT_EQ(window.told.size(), 1u);
    // One failed board is enough to replace the finished message by the warning and to keep
    // SetUpdated from being called.
    EXPECT_EQ(window.told[0], std::make_pair(std::string("WARNING: Firmware Update FAILED on 1 Panel(s)!"),
                                             static_cast<unsigned>(FirmwareScanWindow::kIconCross)));
    EXPECT_FALSE(window.updated);
}

TEST_F(FirmwareScanTest, ABackplaneThatCouldNotBeResetCountsAsUpdatedWhenItAnswersOutOfBoot) {
    AddPanel(map, 3, 0, 1);
    boards.Set(1, 0, 9, {1});
    // Result 4 comes back before the fake changes the board, so the version stays at 1. The
    // outcome then rests on whether the board answers outside its boot loader.
    boards.scriptedResults[{1, 0, 9}] = {4};
    FirmwareScanEntry entry{1, 0, 9, 1, 0, 6, 0};
    EXPECT_TRUE(Scan().UpdatePanel(entry));
    EXPECT_EQ(entry.result, 1);
    boards.Find(1, 0, 9, 1)->boot = true;
    // The first call used up the script, so it has to be filled again. With the board in boot the
    // same result 4 now ends as a failure with result 2.
    boards.scriptedResults[{1, 0, 9}] = {4};
    EXPECT_FALSE(Scan().UpdatePanel(entry));
    EXPECT_EQ(entry.result, 2);
}

TEST_F(FirmwareScanTest, ConvertersAndFpgasGoToTheBinaryDownload) {
    struct Case {
        FirmwareScanEntry entry;
        const char* kind;
    } cases[] = {
        {{11, 0, 24, 1, 0, 6, 0}, "DICE"}, {{11, 0, 27, 1, 0, 6, 0}, "PIC"},  {{4, 8, 29, 1, 0, 6, 0}, "DICE"},
        {{14, 8, 31, 1, 0, 6, 0}, "DICE"}, {{14, 8, 30, 1, 0, 6, 0}, "PIC"},  {{4, 8, 4, 1, 0, 6, 0}, "PIC"},
    };
    for (Case& c : cases) {
        boards.updates.clear();
        Scan().UpdatePanel(c.entry);
        // The fake creates missing boards and succeeds at once, so exactly one attempt is expected
        // and no retry.
        ASSERT_EQ(boards.updates.size(), 1u);
        EXPECT_EQ(boards.updates[0].substr(0, boards.updates[0].find(' ')), c.kind) << c.entry.device;
    }
}

}  // namespace
}  // namespace korvane
