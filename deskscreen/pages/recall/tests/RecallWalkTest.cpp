// The recall page's data and walk: stored and live blocks, the comparison, the strip walk over
// passes, failures and their prompt, select mode, the buttons; fed as the main dialog's
// dispatcher feeds it, with DeskEngine's end of the console link listening and the page's timers
// on the test's clock.

#include <gtest/gtest.h>

#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/recall/LSRecallWindow.h"
#include "deskscreen/widgets/KorvaneMessageTickBox.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "testkit/fixtures/ManualTime.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;


// A stored or live section 1 for a strip: count values, all `value` unless set otherwise.
struct StripValues {
    // Strips run from 0 to 68: up to 64 channels first, then the sections from 64 on.
    int strip;
    // Stored as the byte after the values. Only 1 to 56 counts as data, so 0 or 57 makes a strip
    // without any.
    int count;
    int value;
};

// Builds a store's block as the page receives it. Strips that are not listed keep a count of 0 and
// so hold no data, which is how the tests leave gaps for the walk to skip.
std::vector<std::uint8_t> Block(const std::vector<StripValues>& strips) {
    std::vector<std::uint8_t> block(recall::kBlockBytes, 0);
    block[0] = 1;
    for (const StripValues& s : strips) {
        // Each strip has kStripBytes of its own after the header, and its section 1 starts
        // kSectionBytes into them, behind section 0.
        const std::size_t at = recall::kHeaderBytes + s.strip * recall::kStripBytes + recall::kSectionBytes;
        for (int i = 0; i < recall::kValues; ++i) block[at + i] = static_cast<std::uint8_t>(s.value);
        block[at + recall::kValues] = static_cast<std::uint8_t>(s.count);
    }
    return block;
}

// A main window that records the recall-mode message the page's stop button sends it.
class MainWindow : public CWnd {
public:
    MainWindow() {
        CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr);
    }
    std::vector<WPARAM> recallMode;
    std::vector<LPARAM> ignoreFailures;

protected:
    // The messages are noted on their way through and still reach CWnd, so the window behaves as
    // it would without the recording.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == CLSRecallWindow::kRecallModeMessage) recallMode.push_back(wp);
        if (msg == CLSRecallWindow::kIgnoreFailuresMessage) ignoreFailures.push_back(lp);
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// Plays the main dialog's part for the page. A test calls Make, Start and StoredBlock in that
// order, then answers each strip request with LiveSection or Failed and moves the clock with
// Advance. The helpers repeat the dispatcher's calls in order, since the page leaves much of the
// sequence to its caller.
class RecallWalkTest : public test::PageTest {
protected:
    RecallWalkTest() {
    }

    void Make(int channels, std::uint32_t loops = 3) {
        // The loop count is written before the page is created, so that it is already there when
        // Create looks after the settings.
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "RecallNumberOfLoops", loops);
        page.Create("", 0, CRect(0, 0, 640, 452), &main, CLSRecallWindow::kPageId);
        page.SetNumberOfChannels(channels);
        page.Show(SW_SHOW);
    }

    // The messages as the main dialog's dispatcher hands them to the page.
    void Start() {
        page.SetEndReached(false);
        page.ShowStripPanels(0, true);
        // The waiting flag has to be cleared before the command below, because the page sends
        // nothing while a request is pending.
        page.SetRequestPending(false);
        page.SetPanelMode(1);
        page.SetStatusText("Recall running");
        page.SendRecallCommand(CRecallWnd::StartRecall, 0);
        page.SetLoopCounter(1);
        page.ResetStrips();
        page.ShowStripPanels(0, true);
        page.LeaveSelectMode();
    }
    void StoredBlock(const std::vector<std::uint8_t>& block) {
        page.SetRequestPending(false);
        // The span has a fixed extent, so the block must be exactly kBlockBytes long; any other
        // size is undefined behaviour. Block() makes it that long.
        page.SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes>(block.data(), block.size()));
        page.SetCurrentStrip(0);
        // The walk starts at strip 0 if that holds data, else at the first strip that does: with
        // data in 2 and 3 only, NextStrip goes to 2.
        if (!page.HasStoredSection(0, 1)) page.NextStrip();
        // NextStrip may have run to the end while looking for data, so the flag is cleared after
        // it and not before.
        page.SetEndReached(false);
        page.ShowStripPanels(0, true);
        const int s = page.GetCurrentStrip();
        page.SendRecallCommand(CRecallWnd::SelectStripCommand, s);
        // Live values left from an earlier run are dropped when the strip is asked for, so that it
        // is judged by its new answer.
        page.ClearLiveSection(s, 1);
        page.SetCurrentStrip(s);
        page.SetRecallActive(true);
    }
    // Answers a strip request. Every control gets value, then changes puts single controls
    // elsewhere as {control, value}: {3, 180} moves control 3 alone.
    void LiveSection(int strip, int count, int value, std::vector<std::pair<int, int>> changes = {}) {
        std::vector<std::uint8_t> values(recall::kValues, static_cast<std::uint8_t>(value));
        for (const auto& [control, v] : changes) values[static_cast<std::size_t>(control)] = static_cast<std::uint8_t>(v);
        page.SetRequestPending(false);
        page.SetLiveSection(strip, 1, values, count);
        page.SetCurrentStrip(strip);
        // State 1 marks a strip that answered, 0 one that did not; the end of the walk is judged
        // by it. It is set before VerifyStrip, which is told the same by its second argument.
        page.SetStripState(strip, 1);
        page.SetMismatch(strip, 0);
        page.VerifyStrip(strip, true);
        page.Redraw();
    }
    // One control moved on the console. The value is stored even if the control is not checked, as
    // with the fader in DAW mode, but only a checked control leads to a new verification.
    void LiveValue(int strip, int control, int value) {
        if (!page.IsRecallActive()) return;
        if (page.GetLiveValue(strip, 1, control) == value) return;
        page.SetLiveValue(strip, 1, control, static_cast<std::uint8_t>(value));
        if (!page.IsControlChecked(strip, control)) return;
        page.VerifyStrip(strip, true);
        // The flag is read after VerifyStrip has worked it out afresh. If it is still 0, the
        // control just moved becomes the one shown as out of place.
        if (page.GetControlFlag(strip, control) == 0) {
            page.SetMismatch(strip, control);
            page.StopFlash();
        }
    }
    // The counterpart of LiveSection for a strip that gave no values: state 0, and VerifyStrip is
    // told that there was no answer.
    void Failed(int strip) {
        page.SetRequestPending(false);
        page.SetCurrentStrip(strip);
        page.SetStripState(strip, 0);
        page.VerifyStrip(strip, false);
    }

    // The next command DeskEngine got: {action, strip byte}; {-1, -1} when none came.
    std::pair<int, int> NextCommand() {
        const auto bytes = sink.Next();
        if (bytes.empty()) return {-1, -1};
        const auto command = RecallCommandMessage::decode(bytes);
        EXPECT_TRUE(command.ok());
        // A message that does not decode gives {-2, -2}, so it cannot be taken for the {-1, -1} of
        // no message at all.
        if (!command.ok()) return {-2, -2};
        EXPECT_EQ(command.value().data[1], 0xFF);
        EXPECT_EQ(command.value().data[2], 0xFF);
        return {command.value().action, command.value().data[0]};
    }
    // Moves the test's clock and runs the page's timers that fall due, so delays can be checked to
    // the millisecond without waiting for them.
    void Advance(std::uint64_t ms) { test::AdvanceTimers(time, ms); }

    // Members are built in this order and destroyed in reverse: the clock is there before the
    // page, and the page goes before the main window that is its parent.
    testkit::ManualTime time{1000};
    MainWindow main;
    CLSRecallWindow page{sink};
};

// The reference value alone chooses the tolerance, so the comparison is not symmetric: 122 against
// 126 differs by 4 and matches, as 126 lies in the detent, while 126 against 122 does not. The
// detent begins at 125: 130 matches 125, but 119 does not match 124. 65535 matches 0 because it
// counts as -1 in 16 bits.
TEST(RecallValues, TheToleranceIsFiveAtTheCentreDetentElseTheNullTolerance) {
    recall::SetNullTolerance(2);
    const struct {
        int x;
        int ref;
        bool match;
    } cases[] = {{133, 128, true}, {134, 128, false}, {123, 128, true}, {122, 128, false},
                 {98, 100, true},  {102, 100, true},  {97, 100, false}, {103, 100, false},
                 {130, 125, true}, {119, 124, false}, {126, 122, false}, {122, 126, true},
                 {-1, 1, true},    {65535, 0, true}};
    for (const auto& c : cases) EXPECT_EQ(recall::RecallValuesMatch(c.x, c.ref), c.match) << c.x << " " << c.ref;
}

// Make is not used here, since it would write the loop count itself and hide whether the page
// does.
TEST_F(RecallWalkTest, TheSettingsAreWrittenWhenAbsent) {
    CCurrentUserRegistryObject user;
    page.Create("", 0, CRect(0, 0, 640, 452), &main, CLSRecallWindow::kPageId);
    std::uint32_t loops = 0, tolerance = 0;
    EXPECT_TRUE(user.ReadDword(SuiteRegistryKey, "RecallNumberOfLoops", loops, 0));
    EXPECT_TRUE(user.ReadDword(SuiteRegistryKey, "RecallNullTolerance", tolerance, 0));
    EXPECT_EQ(loops, 3u);
    EXPECT_EQ(tolerance, 2u);
    EXPECT_EQ(page.GetStatusText(), "Velk Korvane Recall: Channel 01");
}

TEST_F(RecallWalkTest, StoredSectionsAreClampedAndACountOutsideOneToFiftySixIsNoData) {
    Make(64);
    // Stored values are held to 21 to 232: 0 becomes 21, and 250 and 255 become 232. The clamp
    // covers only the controls the strip's kind has, 12 on a channel and 15 on strip 64, so
    // control 15 of strip 64 keeps its 250.
    std::vector<std::uint8_t> block = Block({{0, 12, 0}, {1, 57, 0}, {2, 56, 255}, {64, 15, 250}, {5, 0, 0}});
    page.SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes>(block.data(), block.size()));
    const struct {
        int strip;
        bool data;
        int control;
        int value;
    } cases[] = {
        {0, true, 0, 21},   {0, true, 11, 21},   {0, true, 12, 0},  // only the kind's 12 controls
        {1, false, 0, 0},                                           // 57: no data, left as it came
        {2, true, 11, 232}, {64, true, 14, 232}, {64, true, 15, 250}, {5, false, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page.HasStoredSection(c.strip, 1), c.data) << c.strip;
        EXPECT_EQ(page.GetStoredValue(c.strip, 1, c.control), c.value) << c.strip << "/" << c.control;
    }
}

TEST_F(RecallWalkTest, ReportsOutsideTheBlocksAreNeverStored) {
    Make(64);
    const std::vector<std::uint8_t> values(57, 9);
    // Strips end at 68 and controls at 56, so 69 and 57 are the first numbers past the end; 200
    // and 255 are far beyond it.
    page.SetLiveSection(200, 1, values, 12);
    page.SetLiveSection(69, 1, values, 12);
    page.SetLiveValue(68, 1, 57, 7);
    page.SetLiveValue(255, 1, 0, 7);
    EXPECT_EQ(page.GetLiveValue(255, 1, 0), 0);
    EXPECT_EQ(page.GetLiveValue(68, 1, 57), 0);
    // A count beyond the section copies its 57 values and holds no data.
    std::vector<std::uint8_t> many(300, 5);
    // The count is wrong twice over: it is more than the section can take, so the copy stops at 57
    // values, and it is outside 1 to 56, so the section does not count as holding data.
    page.SetLiveSection(3, 1, many, 300);
    EXPECT_EQ(page.GetLiveValue(3, 1, 56), 5);
    EXPECT_FALSE(page.HasLiveSection(3, 1));
    // A strip number beyond the end is not taken as the current strip.
    page.SetCurrentStrip(5);
    page.SetCurrentStrip(200);
    EXPECT_EQ(page.GetCurrentStrip(), 5);
    page.SetNumberOfChannels(100);
    EXPECT_EQ(page.GetNumberOfChannels(), 64);
    EXPECT_FALSE(page.IsControlChecked(300, 0));
    EXPECT_EQ(page.GetControlFlag(0, 200), 0);
}

TEST_F(RecallWalkTest, StartingAsksForTheFirstStripHoldingStoredData) {
    Make(64);
    Start();
    // Commands are read as {action, strip}: 2 starts recall, 3 asks for a strip and 4 stops.
    EXPECT_EQ(NextCommand(), std::make_pair(2, 0));
    StoredBlock(Block({{2, 12, 100}, {3, 12, 100}}));
    EXPECT_TRUE(page.IsRecallActive());
    EXPECT_EQ(page.GetCurrentStrip(), 2);
    EXPECT_EQ(NextCommand(), std::make_pair(3, 2));
    EXPECT_TRUE(page.IsRequestPending());
    // A second request while the first waits is not sent.
    page.SendRecallCommand(CRecallWnd::SelectStripCommand, 3);
    EXPECT_EQ(NextCommand().first, -1);
}

TEST_F(RecallWalkTest, AMatchingStripIsDoneAndTheWalkMovesOnAfterAQuarterSecond) {
    Make(48);
    Start();
    NextCommand();
    std::vector<StripValues> stored;
    // Each strip gets the number of controls its kind has: 12 for a channel, 15 for strips 64 to
    // 67 and 13 for strip 68.
    for (int s = 0; s < 69; ++s) stored.push_back({s, s < 64 ? 12 : (s < 68 ? 15 : 13), 100});
    StoredBlock(Block(stored));
    EXPECT_EQ(NextCommand(), std::make_pair(3, 0));
    // 101 against the stored 100 is within the tolerance of 2, so the strip is done at once and
    // only the move to the next one waits.
    LiveSection(0, 12, 101);
    EXPECT_TRUE(page.IsStripDone(0));
    EXPECT_TRUE(page.IsAdvancePending());
    Advance(249);
    EXPECT_EQ(page.GetCurrentStrip(), 0);
    Advance(1);
    EXPECT_EQ(page.GetCurrentStrip(), 1);
    EXPECT_EQ(NextCommand(), std::make_pair(3, 1));

    // With 48 channels the walk goes from the last channel strip to the first section.
    page.SetCurrentStrip(47);
    page.NextStrip();
    EXPECT_EQ(page.GetCurrentStrip(), 64);
    // Strips 48 to 63 hold stored data, but the desk has no such channels; skipping marks them
    // done, so they are not left open.
    for (int s = 48; s < 64; ++s) EXPECT_TRUE(page.IsStripDone(s)) << s;
}

TEST_F(RecallWalkTest, AControlOutOfPlaceGoesOnTheLargeDisplayUntilItIsTurnedBack) {
    recall::SetNullTolerance(2);
    Make(64);
    Start();
    NextCommand();
    StoredBlock(Block({{0, 12, 100}, {1, 12, 100}}));
    NextCommand();
    // Control 3 (Aux 5/6 Master Level, on the Mid panel) is out of place.
    LiveSection(0, 12, 100, {{3, 180}});
    EXPECT_FALSE(page.IsStripDone(0));
    EXPECT_FALSE(page.IsPanelShown(0));
    EXPECT_TRUE(page.IsPanelShown(1));
    EXPECT_FALSE(page.IsPanelShown(2));
    EXPECT_EQ(page.GetStatusText(), "Velk Korvane Recall: Channel 01");
    Advance(200);  // the verify tick: control 0 matches, the scan finds control 3
    EXPECT_EQ(page.GetCurrentControl(), 3);
    EXPECT_TRUE(page.GetLargeDisplay().GetMatchBlank());
    // The large display stays blank for a while after the control is found. The title and
    // background are checked once it has cleared.
    Advance(900);
    EXPECT_FALSE(page.GetLargeDisplay().GetMatchBlank());
    EXPECT_EQ(page.GetLargeDisplay().GetTitle(), "Aux 5/6 Master Level");
    EXPECT_EQ(page.GetLargeDisplay().GetBackground(), 923u);
    EXPECT_FALSE(page.IsAdvancePending());

    // Turned into tolerance on the console: the strip verifies and the walk moves on.
    LiveValue(0, 3, 102);
    EXPECT_TRUE(page.IsStripDone(0));
    Advance(250);
    EXPECT_EQ(page.GetCurrentStrip(), 1);
    EXPECT_EQ(NextCommand(), std::make_pair(3, 1));
    // A report of the value already held changes nothing.
    page.SetCurrentStrip(1);
    LiveValue(0, 3, 102);
    EXPECT_EQ(page.GetCurrentStrip(), 1);
}

TEST_F(RecallWalkTest, AFailedStripMovesTheWalkOnAndASecondFailureEndsThePass) {
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "RecallNumberOfLoops", 2);
    Make(2, 2);
    Start();
    NextCommand();
    StoredBlock(Block({{0, 12, 100}, {1, 12, 100}, {64, 15, 100}, {65, 15, 100}, {66, 15, 100}, {67, 15, 100},
                       {68, 13, 100}}));
    NextCommand();
    Failed(0);
    EXPECT_EQ(page.GetStatusText(), "Channel 01 - failed, loading next channel");
    EXPECT_TRUE(page.GetLargeDisplay().GetFailed());
    EXPECT_TRUE(page.IsAdvancePending());
    EXPECT_EQ(page.GetLoopCounter(), 1);
    // No time has passed since the first failure, so strip 0 is still current and the move to the
    // next strip is still waiting when the second one arrives.
    Failed(0);
    EXPECT_EQ(page.GetLoopCounter(), 2) << "the pass ended and the next began";
    EXPECT_EQ(page.GetCurrentStrip(), 0);
}

TEST_F(RecallWalkTest, ThreePassesEndWithConsoleResetWhenEveryStripAnswered) {
    // Without channels the walk covers only strips 64 to 68, which keeps a full run of three
    // passes short.
    Make(0);
    Start();
    NextCommand();
    StoredBlock(Block({{64, 15, 100}, {65, 15, 100}, {66, 15, 100}, {67, 15, 100}, {68, 13, 100}}));
    int requests = 0;
    // The limit makes a walk that never finishes fail the test instead of hanging it. Each step
    // answers at most one request, then lets the quarter second pass that moves the walk on.
    for (int step = 0; step < 200 && !page.IsFinished(); ++step) {
        // A request went out exactly when the page waits for its answer.
        const auto [action, strip] = page.IsRequestPending() ? NextCommand() : std::make_pair(-1, -1);
        if (action == 3) {
            ++requests;
            LiveSection(strip, strip == 68 ? 13 : 15, 100);
        }
        Advance(250);
    }
    EXPECT_TRUE(page.IsFinished());
    EXPECT_EQ(requests, 15) << "five strips in each of three passes";
    EXPECT_EQ(page.GetLoopCounter(), 3);
    EXPECT_EQ(page.GetStatusText(), "Console Reset");
    EXPECT_EQ(page.GetPromptCount(), 0);
}

TEST_F(RecallWalkTest, AStripThatNeverAnswersIsListedAtTheEndAndTheStatusSaysSo) {
    Make(0, 1);
    Start();
    NextCommand();
    StoredBlock(Block({{64, 15, 100}, {65, 15, 100}, {66, 15, 100}, {67, 15, 100}, {68, 13, 100}}));
    // The prompt is answered as soon as it shows (it runs modally).
    bool answered = false;
    // The prompt opens inside Advance and does not return until it is closed, so the loop below
    // cannot answer it. This Qt timer does not depend on the test's clock and keeps firing while
    // the prompt runs.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        CWnd* found = CWnd::FindWindow(nullptr, "Path problems found");
        auto* box = dynamic_cast<CKorvaneMessageTickBox*>(
            found != nullptr ? CWnd::FromHandlePermanent(found->GetSafeHwnd()) : nullptr);
        // The timer fires many times before the prompt exists and perhaps again after it is
        // answered; both cases are passed over.
        if (box == nullptr || answered) return;
        answered = true;
        // The list has a row for each of the five strips walked, not just for the one that failed.
        EXPECT_EQ(box->DetailRows().size(), 5u);
        box->EndDialog(IDOK);
    });
    closer.start();
    for (int step = 0; step < 100 && !page.IsFinished(); ++step) {
        const auto [action, strip] = page.IsRequestPending() ? NextCommand() : std::make_pair(-1, -1);
        if (action == 3 && strip == 66) {
            Failed(66);  // never answers with its values
        } else if (action == 3) {
            LiveSection(strip, strip == 68 ? 13 : 15, 100);
        }
        Advance(250);
    }
    closer.stop();
    EXPECT_TRUE(page.IsFinished());
    EXPECT_EQ(page.GetPromptCount(), 1);
    EXPECT_EQ(page.GetLastPromptCaption(), "Path problems found");
    // Shows that the callback really met the prompt; without this, its check of the rows might
    // never have run.
    EXPECT_TRUE(answered);
    EXPECT_EQ(page.GetStatusText(), CRecallWnd::kRecallIncomplete);
    EXPECT_EQ(page.GetStripState(66), 0);
}

TEST_F(RecallWalkTest, AStripWithoutStoredDataAloneStillEndsWithTheListAndNoConsoleReset) {
    Make(0, 1);
    Start();
    NextCommand();
    // Strip 66 holds nothing in the store; every other strip answers in place.
    StoredBlock(Block({{64, 15, 100}, {65, 15, 100}, {67, 15, 100}, {68, 13, 100}}));
    std::vector<std::string> rows;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        CWnd* found = CWnd::FindWindow(nullptr, "Path problems found");
        auto* box = dynamic_cast<CKorvaneMessageTickBox*>(
            found != nullptr ? CWnd::FromHandlePermanent(found->GetSafeHwnd()) : nullptr);
        if (box == nullptr || !rows.empty()) return;
        // The rows are copied before the box is closed. Being non-empty, they also tell later
        // ticks that the prompt has been answered.
        rows = box->DetailRows();
        box->EndDialog(IDOK);
    });
    closer.start();
    std::vector<int> asked;
    for (int step = 0; step < 100 && !page.IsFinished(); ++step) {
        const auto [action, strip] = page.IsRequestPending() ? NextCommand() : std::make_pair(-1, -1);
        if (action == 3) {
            asked.push_back(strip);
            LiveSection(strip, strip == 68 ? 13 : 15, 100);
        }
        Advance(250);
    }
    closer.stop();
    EXPECT_TRUE(page.IsFinished());
    EXPECT_EQ(asked, (std::vector<int>{64, 65, 67, 68})) << "the strip without data is never asked for";
    for (const int strip : {64, 65, 67, 68}) EXPECT_EQ(page.GetStripState(strip), 1) << strip;
    EXPECT_EQ(page.GetPromptCount(), 1);
    EXPECT_EQ(page.GetLastPromptCaption(), "Path problems found") << "the walk ran past its last strip";
    EXPECT_EQ(page.GetStatusText(), CRecallWnd::kRecallIncomplete);
    ASSERT_EQ(rows.size(), 5u);
    // Rows follow the strips from 64 on, so row 2 is strip 66. Strips in order have an empty row.
    EXPECT_NE(rows[2].find("has no recall data"), std::string::npos) << rows[2];
    for (const std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_TRUE(rows[i].empty()) << i << ": " << rows[i];
}

TEST_F(RecallWalkTest, SteppingBackInSelectModeFindsTheStripsHoldingData) {
    Make(48);
    std::vector<StripValues> stored;
    for (int s = 0; s < 69; ++s) stored.push_back({s, 12, 100});
    const std::vector<std::uint8_t> block = Block(stored);
    // The data is set directly, without Start or StoredBlock: stepping by hand needs stored
    // sections but no running recall.
    page.SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes>(block.data(), block.size()));
    page.ToggleSelectMode();
    ASSERT_TRUE(page.IsSelectMode());
    // From strip 0 the step back wraps to 68. From 64 it goes to 47, the last of the 48 channels,
    // passing over 63 to 48 although they hold data.
    const struct {
        int from;
        int to;
    } cases[] = {{0, 68}, {65, 64}, {64, 47}, {10, 9}};
    for (const auto& c : cases) {
        page.SetCurrentStrip(c.from);
        page.PreviousStrip();
        EXPECT_EQ(page.GetCurrentStrip(), c.to) << c.from;
    }
    // Forward past 68 the walk reaches its end.
    page.SetCurrentStrip(68);
    page.NextStrip();
    EXPECT_TRUE(page.IsEndReached());

    // Without channels, stepping back from 64 lands on the monitor; without any data it ends.
    page.SetNumberOfChannels(0);
    page.SetCurrentStrip(64);
    page.PreviousStrip();
    EXPECT_EQ(page.GetCurrentStrip(), 68);
    const std::vector<std::uint8_t> empty = Block({});
    page.SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes>(empty.data(), empty.size()));
    page.PreviousStrip();
    page.NextStrip();
    EXPECT_TRUE(page.IsEndReached());
}

TEST_F(RecallWalkTest, InDawModeTheFaderIsNeitherCheckedNorShown) {
    Make(64);
    page.SetDawMode(true);
    Start();
    NextCommand();
    StoredBlock(Block({{0, 12, 100}}));
    NextCommand();
    // Control 11 is the fader. 30 against 100 is far out of tolerance, so the strip can only be
    // done if the fader is left out.
    LiveSection(0, 12, 100, {{11, 30}});
    EXPECT_FALSE(page.IsControlChecked(0, 11));
    EXPECT_TRUE(page.IsStripDone(0));
    EXPECT_FALSE(page.IsPanelShown(recall::kFaderPanel));

    page.SetDawMode(false);
    // The strip was marked done above. The reset clears that, so the same answer is judged again,
    // this time with the fader.
    page.ResetStrips();
    LiveSection(0, 12, 100, {{11, 30}});
    EXPECT_TRUE(page.IsControlChecked(0, 11));
    EXPECT_FALSE(page.IsStripDone(0));
    EXPECT_TRUE(page.IsPanelShown(recall::kFaderPanel));
}

TEST_F(RecallWalkTest, TheButtonsChooseTheWalkAndStopRecall) {
    Make(16);
    Start();
    NextCommand();
    std::vector<StripValues> stored;
    for (int s = 0; s < 69; ++s) stored.push_back({s, 12, 100});
    StoredBlock(Block(stored));
    NextCommand();
    // The request for strip 0 is never answered here. Left pending, it would keep the button's own
    // request from being sent.
    page.SetRequestPending(false);
    // Sends the page what a button sends when pressed: its new on or off state in wParam and the
    // button itself in lParam.
    const auto press = [&](UINT id, WPARAM on) {
        page.SendMessage(WM_BITMAPBUTTON, on, reinterpret_cast<LPARAM>(page.GetButton(id)));
    };
    press(CLSRecallWindow::kSectionsButton, 1);
    EXPECT_EQ(page.GetWalkMode(), CRecallWnd::SectionStrips);
    EXPECT_EQ(page.GetFirstStrip(), 64);
    // For all strips the end is 69, one past strip 68. Read the same way, the sections run from 64
    // to 67 and leave out strip 68.
    EXPECT_EQ(page.GetEndStrip(), 68);
    EXPECT_EQ(NextCommand(), std::make_pair(3, 64));
    EXPECT_EQ(page.GetButton(CLSRecallWindow::kSectionsButton)->GetState(), CStaticBitmapButton::On);
    EXPECT_EQ(page.GetButton(CLSRecallWindow::kAllStripsButton)->GetState(), CStaticBitmapButton::Off);

    // Switching the pressed button off returns to all strips and asks for nothing.
    page.SetRequestPending(false);
    press(CLSRecallWindow::kSectionsButton, 0);
    EXPECT_EQ(page.GetWalkMode(), CRecallWnd::AllStrips);
    EXPECT_EQ(page.GetEndStrip(), 69);
    EXPECT_EQ(NextCommand().first, -1);

    // Select disables the walk modes.
    press(CLSRecallWindow::kSelectButton, 1);
    EXPECT_TRUE(page.IsSelectMode());
    EXPECT_FALSE(page.GetButton(CLSRecallWindow::kChannelsButton)->IsWindowEnabled());
    press(CLSRecallWindow::kSelectButton, 0);
    EXPECT_FALSE(page.IsSelectMode());
    EXPECT_TRUE(page.GetButton(CLSRecallWindow::kChannelsButton)->IsWindowEnabled());

    press(CLSRecallWindow::kStopButton, 1);
    EXPECT_FALSE(page.IsRecallActive());
    // Stopping concerns no single strip, so the strip byte is 0xFF. The main window is told as
    // well, by one message with 0 for recall mode off.
    EXPECT_EQ(NextCommand(), std::make_pair(4, 0xFF));
    EXPECT_EQ(main.recallMode, (std::vector<WPARAM>{0}));
}

}  // namespace
