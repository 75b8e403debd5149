/*
 * Checks which page calls the dispatcher makes for a packet, and that a refused or irrelevant
 * packet makes none. Most tests run a table: a fresh DispatcherRig for a case, state preset on the
 * fakes, one packet sent, and the whole call log compared, so an extra call or a changed order
 * fails as well. Desk records enter through Dispatch, while DAW, preamp and monitor-select packets
 * have entry methods of their own. Timer tests put a ManualTime in place first, so that due times
 * can be computed exactly.
 */
#include "deskscreen/core/DlgPacketDataProcessing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/PreampPackets.h"
#include "deskscreen/core/tests/DispatcherRig.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/StatusDlg.h"
#include "framework/windows/TimerQueue.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using namespace korvane::test;
using Lines = std::vector<std::string>;

namespace {

ByteArray Bytes(std::initializer_list<int> values) {
    ByteArray bytes;
    for (int v : values) bytes.u8(static_cast<std::uint8_t>(v));
    return bytes;
}

// Builds a record with a valid type byte and a length of the caller's choosing. The length must be
// at least 1, since the type is written at byte 0.
ByteArray TypeAndZeros(int type, std::size_t length) {
    ByteArray bytes(length);
    bytes.putU8(0, static_cast<std::uint8_t>(type));
    return bytes;
}

// The data bytes are listed from the first one on; in the expected lines, those not listed show as
// 00.
EventMessage Event(int code, std::initializer_list<int> data) {
    const ByteArray bytes = Bytes(data);
    return EventMessage::withBytes(code, bytes);
}

// Lays out a panel's reply by position: ID in byte 2, type in byte 3, mode in byte 4, master
// bitmap in byte 6 and slave bits in byte 7. The link is kept beside the reply, not in it.
PanelEntry Panel(int id, int type, int link, int mode = 0, int masterBitmap = 0, int slaveBits = 0) {
    PanelEntry entry;
    entry.reply = {0, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type),
                   static_cast<std::uint8_t>(mode), 1, static_cast<std::uint8_t>(masterBitmap),
                   static_cast<std::uint8_t>(slaveBits)};
    entry.link = link;
    return entry;
}

// One record and the complete log it must produce; an empty list means that no page may be called.
struct RecordCase {
    std::string name;
    DeskRecord record;
    Lines expected;
};

// The array records get different values in their first and last elements, and the fakes log those
// two. A block that was shifted or cut short would show a wrong number: routing.values[0] = 1 and
// values[75] = 7 must come out as SetRoutingTable(1, 7).
TEST(DispatcherTest, EngineRecordsReachTheirPage) {
    testkit::ScopedSuite suite;
    SettingsMessage settings;
    settings.selectors[0] = 3;
    settings.levels[23] = 9;
    RoutingMessage routing;
    routing.values[0] = 1;
    routing.values[75] = 7;
    EqBlockMessage eqBlock;
    eqBlock.table[0] = 4;
    eqBlock.table[75] = 5;
    DynChannelMessage dyn;
    dyn.channel = 70;
    dyn.view = 2;
    dyn.firstTableByte = 1;
    dyn.secondTableByte = 3;
    DynBlockMessage dynBlock;
    dynBlock.firstTable[0] = 6;
    dynBlock.secondTable[75] = 8;
    TwoTrackLevelMessage levels;
    levels.extra = 1;
    levels.groupLevels[0] = 100;
    levels.surroundLevels[3] = 200;
    MonitorTableMessage monitor;
    monitor.rows[0][0] = 2;
    monitor.rows[7][63] = 3;
    // Elements 2, 9 and 10 are set because those are the ones expected in OnCardStatus(4, 1, 1).
    ConverterStatusMessage converter;
    converter.status[2] = 4;
    converter.status[9] = 1;
    converter.status[10] = 1;
    // The group picks the frame: 1 lights frame B, and the default in extMonA lights frame A. The
    // frame that is not chosen is switched off explicitly, so both calls are expected each time.
    ExtMonMessage extMonB;
    extMonB.show = 1;
    extMonB.group = 1;
    extMonB.lit[0] = 1;
    extMonB.lit[18] = 1;
    ExtMonMessage extMonA;
    extMonA.show = 1;
    // With show left at its default, the page gets Show(0) and nothing else: no frames, no redraw
    // and no source states.
    ExtMonMessage extMonHidden;

    // Two conversions are easy to break here. A flag value of -1 counts as off although it is not
    // zero, and a level is cut to its low byte, so 0x1FF (511) arrives as 255.
    const std::vector<RecordCase> cases = {
        {"settings", settings, {"Settings.SetSettingsRecord(3, 9)"}},
        {"key", KeyMessage{33, 1}, {"Keypad.OnConsoleKey(33, true)"}},
        {"key released", KeyMessage{33, 0}, {"Keypad.OnConsoleKey(33, false)"}},
        {"routing select", RoutingSelectMessage{5, 2}, {"Routing.SetPathEntry(5, 2)"}},
        {"routing table", routing, {"Routing.SetRoutingTable(1, 7)"}},
        {"flag set", SettingsItemMessage{SettingsItemMessage::Flag, 22, 1}, {"Settings.SetBitFlag(22, true)"}},
        {"flag negative", SettingsItemMessage{SettingsItemMessage::Flag, 0, -1}, {"Settings.SetBitFlag(0, false)"}},
        {"level low byte", SettingsItemMessage{SettingsItemMessage::Level, 23, 0x1FF}, {"Settings.SetLevel(23, 255)"}},
        {"switch", SettingsItemMessage{SettingsItemMessage::Switch, 7, 1}, {"Settings.SetSwitch(7, 1)"}},
        {"selector", SettingsItemMessage{SettingsItemMessage::Selector, 0, 2}, {"Settings.SetSelector(0, 2)"}},
        {"eq block", eqBlock, {"EQ.SetStateBlock(4, 5)"}},
        {"dyn channel", dyn, {"Dyn.SetChannelState(70, 2, 1, 3)"}},
        {"dyn block", dynBlock, {"Dyn.SetStateBlock(6, 8)"}},
        {"2-track switches", TwoTrackSwitchMessage{3, 1}, {"2T.SetSwitchRecord(3, 1)"}},
        {"2-track levels", levels, {"2T.SetLevelRecord(1, 100, 200)"}},
        {"monitor table", monitor, {"Settings.SetMonitorRecord(2, 3)"}},
        {"converter status", converter, {"Configurator.OnCardStatus(4, 1, 1)"}},
        {"ext mon group B",
         extMonB,
         {"ExtMon.Show(5)", "ExtMon.SetFrameA(false)", "ExtMon.SetFrameB(true)", "ExtMon.Redraw()",
          "ExtMon.SetSourceStates([01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01])"}},
        {"ext mon group A",
         extMonA,
         {"ExtMon.Show(5)", "ExtMon.SetFrameA(true)", "ExtMon.SetFrameB(false)", "ExtMon.Redraw()",
          "ExtMon.SetSourceStates([00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00])"}},
        {"ext mon hidden", extMonHidden, {"ExtMon.Show(0)"}},
        // What DeskScreen only sends does nothing when it comes back.
        {"monitor select on 5501", MonitorSelectMessage{3}, {}},
        {"diagnostics", DiagnosticsMessage{}, {}},
        {"monitor table item", MonitorTableItemMessage{}, {}},
        {"converter config", ConverterConfigMessage{}, {}},
        {"daw page event", EventMessage::dawPage(true), {}},
    };
    // A new rig for each case keeps lines and page state of one record out of the next comparison.
    for (const RecordCase& c : cases) {
        DispatcherRig rig;
        rig.Engine(c.record);
        EXPECT_EQ(rig.Calls(), c.expected) << c.name;
        EXPECT_TRUE(rig.boxes.empty()) << c.name;
    }
}

// A default ExtMonMessage has show at 0, so the second record must clear the flag that the first
// one set.
TEST(DispatcherTest, ExtMonShownFlagFollowsTheRecords) {
    DispatcherRig rig;
    ExtMonMessage shown;
    shown.show = 1;
    rig.Engine(shown);
    EXPECT_EQ(rig.dispatcher.IsExtMonShown(), 1);
    rig.Engine(ExtMonMessage{});
    EXPECT_EQ(rig.dispatcher.IsExtMonShown(), 0);
}

// Every record of a wrong length, and a bare type byte, is dropped before a page sees it; the
// types read at fixed offsets without a length test used to read past a short packet's end.
TEST(DispatcherTest, RecordsOfAnotherLengthAreDropped) {
    testkit::ScopedSuite suite;
    for (const DeskMessageType& type : DeskMessage::catalogue()) {
        // For a length of 0 the subtraction below would wrap round to a huge size.
        if (type.length == 0) continue;
        for (std::size_t length : {std::size_t{1}, type.length - 1, type.length + 1}) {
            // A type one byte long would give 0 here, leaving no byte for the type to be written
            // in.
            if (length == 0) continue;
            DispatcherRig rig;
            rig.dispatcher.m_Pages.pRecall = &rig.pages.recall;
            // The qualified call runs the base class's version and so skips the fake's logging
            // override; the log is still empty when the packet goes in. Recall is made active
            // because a page message that slipped through would then log the lines that stop it.
            rig.pages.recall.CRecallWnd::SetRecallActive(true);
            ByteArray bytes(length);
            bytes.putU8(0, type.type);
            if (length > 8) bytes.putU8(4, 1);  // a page, kind, status, action or code that would act
            rig.Engine(bytes);
            EXPECT_EQ(rig.Calls(), Lines{}) << int(type.type) << " length " << length;
            EXPECT_TRUE(rig.boxes.empty()) << int(type.type) << " length " << length;
        }
    }
    // An empty packet has no type byte to read at all and must be dropped before the type is
    // looked at.
    DispatcherRig rig;
    rig.Engine(ByteArray{});
    EXPECT_EQ(rig.Calls(), Lines{});
}

// The two shown flags are the state before the packet; fourBand is what GetFourBand must answer
// after it.
struct EqSwitchCase {
    std::string name;
    bool moduleShown;
    bool fourBandShown;
    ByteArray packet;
    Lines expected;
    int fourBand;
};

// Type byte 10 selects the module EQ and 30 the 4-band EQ, before the length is checked. The
// three-byte packet {10, 0, 0} therefore swaps the pages but delivers no channel state. Pages are
// swapped just when the other EQ page is showing; with neither shown, the choice is remembered and
// no Show call is made.
TEST(DispatcherTest, EqPageInUseFollowsTheTypeByteEvenWhenTheRecordIsRefused) {
    Eq4BandMessage eq4;
    eq4.channel = 12;
    eq4.values[0] = 9;
    eq4.flags = 2;
    EqChannelMessage eq;
    eq.channel = 3;
    eq.record[0] = 0xAB;
    eq.tableByte = 7;
    const std::vector<EqSwitchCase> cases = {
        {"module record while the 4-band page shows", false, true, DeskMessage::encode(eq),
         {"EQ4.Show(0)", "EQ.Show(5)", "EQ.SetChannelState(3, [AB 00 00 00 00 00 00 00 00 00 00 00 00 00], 7)"}, 0},
        {"short module record while the 4-band page shows", false, true, Bytes({10, 0, 0}),
         {"EQ4.Show(0)", "EQ.Show(5)"}, 0},
        {"module record while the module page shows", true, false, DeskMessage::encode(eq),
         {"EQ.SetChannelState(3, [AB 00 00 00 00 00 00 00 00 00 00 00 00 00], 7)"}, 0},
        {"4-band record while the module page shows", true, false, DeskMessage::encode(eq4),
         {"EQ.Show(0)", "EQ4.Show(5)", "EQ4.SetState(12, 9, 2, 0)"}, 1},
        {"long 4-band record while the module page shows", true, false, TypeAndZeros(30, 37),
         {"EQ.Show(0)", "EQ4.Show(5)"}, 1},
        {"4-band record while neither shows", false, false, DeskMessage::encode(eq4), {"EQ4.SetState(12, 9, 2, 0)"}, 1},
    };
    for (const EqSwitchCase& c : cases) {
        DispatcherRig rig;
        // The fields are set directly so that the preset leaves no Show line in the log.
        rig.pages.eq.m_bShown = c.moduleShown;
        rig.pages.eq4.m_bShown = c.fourBandShown;
        rig.Engine(c.packet);
        EXPECT_EQ(rig.Calls(), c.expected) << c.name;
        EXPECT_EQ(rig.dispatcher.GetFourBand(), c.fourBand) << c.name;
    }
}

// Link events (11) and control locks (46) carry no EQ type, so their target depends on the last
// type byte seen, 10 or 30. The dynamics page gets the lock in both halves, whichever EQ is in
// use.
TEST(DispatcherTest, EqEventsAndControlLockGoToTheEqPageInUse) {
    DispatcherRig rig;
    // A bare type byte is enough to change the EQ in use. It is too short to be a record, so it
    // adds nothing to the log.
    rig.Engine(ByteArray{30});  // the 4-band EQ in use
    rig.Engine(Event(11, {1, 2}));
    rig.Engine(Event(46, {1}));
    EXPECT_EQ(rig.Calls(), (Lines{"EQ4.SetLinkState([01 02 00 00])"}));
    EXPECT_TRUE(rig.pages.eq4.GetControlLock());
    EXPECT_FALSE(rig.pages.eq.GetControlLock());
    EXPECT_TRUE(rig.pages.dyn.GetControlLock());

    rig.pages.log.Clear();
    rig.Engine(ByteArray{10});  // back to the module EQ
    rig.Engine(Event(11, {3, 4}));
    rig.Engine(Event(46, {0}));
    EXPECT_EQ(rig.Calls(), (Lines{"EQ.SetLinkState([03 04 00 00])"}));
    EXPECT_TRUE(rig.pages.eq4.GetControlLock());  // no longer in use: left as it was
    EXPECT_FALSE(rig.pages.eq.GetControlLock());
    EXPECT_FALSE(rig.pages.dyn.GetControlLock());
}

// The page number as the engine sends it, whether a recall is running beforehand, and the whole
// log expected.
struct PageCase {
    int page;
    bool recallActive;
    Lines expected;
};

// Showing a page and stopping recall are decided separately. Pages 0 and 9 are shown while recall
// runs on, 11 stops it without showing anything, and -1 does neither. Stopping depends on a recall
// being active: 11 logs two lines with one running and none without.
TEST(DispatcherTest, PageMessagesShowPagesAndStopRecall) {
    const Lines stop = {"Recall.SetRecallActive(false)", "Recall.SendRecallCommand(4, -1)"};
    // Puts the page line ahead of the two stop lines, because the dispatcher shows the page first
    // and the logs are compared in order.
    const auto with = [&](std::string first) {
        Lines lines{std::move(first)};
        lines.insert(lines.end(), stop.begin(), stop.end());
        return lines;
    };
    const std::vector<PageCase> cases = {
        {-1, true, {}},
        {0, true, {"Main.ShowPage(0, true)"}},
        {1, true, with("Main.ShowPage(1, true)")},
        {3, false, {"Main.ShowPage(3, true)"}},
        {8, true, with("Main.ShowPage(8, true)")},
        {9, true, {"Main.ShowPage(9, true)"}},  // the recall page: a running recall goes on
        {10, true, with("Main.ShowPage(10, true)")},
        {11, true, stop},
        {11, false, {}},
        {12, true, with("Main.ShowPage(12, true)")},
        {13, true, stop},  // the engine's 13 only stops recall
        {-2, true, stop},
        {1000, true, stop},
    };
    for (const PageCase& c : cases) {
        DispatcherRig rig;
        rig.pages.recall.CRecallWnd::SetRecallActive(c.recallActive);
        rig.Engine(PageMessage{c.page});
        EXPECT_EQ(rig.Calls(), c.expected) << "page " << c.page;
    }
}

// The page shown beforehand matters because the answer of ShowPage depends on it.
struct StoreCase {
    int shownPage;
    int status;
    Lines expected;
};

// Statuses 0 and 1 ask for page 6 and are posted just when ShowPage answers 0, meaning the page
// was already there. From page 6, status 0 gives both lines; from page 0, ShowPage answers 1 and
// the post is left out. Statuses 3 and 4 are posted whatever page is shown, without asking for
// page 6.
TEST(DispatcherTest, StoreStatusesReachTheFilingPage) {
    const std::vector<StoreCase> cases = {
        {6, 0, {"Main.ShowPage(6, true)", "Filing.PostStoreStatus(0)"}},
        {0, 0, {"Main.ShowPage(6, true)"}},
        {6, 1, {"Main.ShowPage(6, true)", "Filing.PostStoreStatus(1)"}},
        {2, 1, {"Main.ShowPage(6, true)"}},
        {0, 2, {}},
        {0, 3, {"Filing.PostStoreStatus(3)"}},
        {6, 4, {"Filing.PostStoreStatus(4)"}},
        // A refused load: the text where the path stands is the cause, for the filing page.
        {0, 6, {"Filing.PostStoreRefusal(\"there is no such file\")"}},
        {6, 6, {"Filing.PostStoreRefusal(\"there is no such file\")"}},
        {0, 7, {}},
        {0, -1, {}},
    };
    for (const StoreCase& c : cases) {
        DispatcherRig rig;
        // Presets what the fake ShowPage compares with, without logging a page change.
        rig.dispatcher.m_nShown = c.shownPage;
        StoreMessage store;
        store.action = c.status;
        // The path field has two uses: for a refusal it carries the cause as text, otherwise the
        // path of a store.
        store.path = c.status == StoreMessage::kRefused ? u"there is no such file" : u"C:\\Korvane\\General Stores\\a.rcl";
        rig.Engine(store);
        EXPECT_EQ(rig.Calls(), c.expected) << "status " << c.status << " on page " << c.shownPage;
    }
}

// With the clock held at 10000, the finished update (store status 5) must make the exit due at
// 11000 and engine event 5 at 15000. The timer armed before the packet would have been due at
// 40000.
TEST(DispatcherTest, FinishedUpdateAndEngineEventRearmTheDeferredExit) {
    testkit::ManualTime time(10000);
    // Both packets drive the same timer and differ in the delay alone: 1000 ms and 5000 ms.
    for (const auto& [packet, delay] : {std::pair{DeskMessage::encode(StoreMessage{5, u""}), 1000},
                                        std::pair{DeskMessage::encode(EventMessage::withValue(5, 0)), 5000}}) {
        DispatcherRig rig;
        // An exit armed earlier is put off, not doubled.
        rig.main.SetTimer(CDlgPacketDataProcessing::kDeferredExitTimer, 30000);
        rig.Engine(packet);
        EXPECT_TRUE(CTimerQueue::IsSet(rig.main.GetSafeHwnd(), CDlgPacketDataProcessing::kDeferredExitTimer));
        EXPECT_EQ(CTimerQueue::NextDue(), std::optional<std::uint64_t>(time.now() + delay));
        // The timer queue is reached through static calls, so a timer left here could be the one
        // NextDue reports for the next rig.
        rig.main.KillTimer(CDlgPacketDataProcessing::kDeferredExitTimer);
    }
}

// While m_bExitStorePending is set, a refusal answers the exit's own snapshot. It brings the exit
// timer forward instead of going to the filing page, where the same status is otherwise posted as
// PostStoreRefusal.
TEST(DispatcherTest, ARefusalWhileAnExitAwaitsItsAsWasSnapshotEndsThatWaitAtOnce) {
    testkit::ManualTime time(10000);
    DispatcherRig rig;
    rig.dispatcher.m_bExitStorePending = true;
    rig.main.SetTimer(CDlgPacketDataProcessing::kDeferredExitTimer, 30000);
    rig.Engine(StoreMessage{StoreMessage::kRefused, u"is a directory"});
    // The shortest a timer waits, in place of the 30 s.
    ASSERT_TRUE(CTimerQueue::NextDue());
    // An upper bound is tested, not an exact time: due by 10010, where the timer armed above stood
    // at 40000.
    EXPECT_LE(*CTimerQueue::NextDue(), time.now() + 10) << "the exit asks the operator now";
    EXPECT_TRUE(rig.Calls().empty()) << "no load or save of the filing page was refused";
    rig.main.KillTimer(CDlgPacketDataProcessing::kDeferredExitTimer);
}

// Status 4 must leave the dialog hidden, and status 5 must both set its text and bring it up.
// Checking after 4 proves that it is 5 that shows the dialog.
TEST(DispatcherTest, FinishedUpdateShowsOnTheStatusDialog) {
    res::RegisterDeskScreenResources();
    DispatcherRig rig;
    // Declared after the rig, so it is destroyed first, while the main window that owns it still
    // exists.
    CStatusDlg status(&rig.main);
    ASSERT_TRUE(status.CreateHidden());
    rig.dispatcher.m_pStatusDlg = &status;
    rig.Engine(StoreMessage{4, u""});
    EXPECT_FALSE(status.IsWindowVisible());
    rig.Engine(StoreMessage{5, u""});
    EXPECT_EQ(status.StatusText(), CDlgPacketDataProcessing::kUpdatedText);
    EXPECT_TRUE(status.IsWindowVisible());
    // Status 5 armed the deferred exit as well, and that timer must not outlast this test.
    rig.main.KillTimer(CDlgPacketDataProcessing::kDeferredExitTimer);
}

// An event with its whole expected log; an empty list is for a code that reaches no page.
struct EventCase {
    std::string name;
    EventMessage event;
    Lines expected;
};

// Data bytes become separate arguments, booleans or a block according to the code: 8 with {5, 1,
// 0} gives three numbers, 7 with {1} gives true, and 12 with {1, 1} gives the block 01 01 00 00.
// In the load-store case the path leaves with the single byte E9 and must arrive as the character
// U+00E9, so the text is converted on the way.
TEST(DispatcherTest, EngineEventsReachTheirPage) {
    const std::vector<EventCase> cases = {
        {"timecode source", EventMessage::withValue(0, 3), {"Timecode.SetSourceState(3)"}},
        {"daw port", Event(4, {2}), {"DAW.SelectPort(2)"}},
        {"routing link", Event(7, {1}), {"Routing.SetMonitorPath(true)"}},
        {"routing flags", Event(8, {5, 1, 0}), {"Routing.SetChannelFlags(5, 1, 0)"}},
        {"dynamics link", Event(12, {1, 1}), {"Dyn.SetLinkState([01 01 00 00])"}},
        {"daw check", Event(13, {1}), {"DAW.SetCheck(true)"}},
        {"d-line", Event(14, {0}), {"Settings.SetDLine(false)"}},
        {"ord row", Event(18, {4, 5}), {"ORD.SetChannelState([04 05 00 00])"}},
        {"daw active port", Event(19, {3, 1}), {"DAW.SetActivePort(3, 1)"}},
        {"preamp reply", Event(22, {1, 2, 3}), {"Preamp.SetChannelState([01 02 03 00])"}},
        {"2-track remote", Event(30, {2, 3, 5}), {"2T.ApplyRemoteControl(2, 3, 5)"}},
        {"dyn data", Event(32, {6}), {"Dyn.SetMeterData([06 00 00 00])"}},
        {"ord tables", Event(33, {7}), {"ORD.SetPathNames([07 00 00 00])"}},
        {"backup", Event(34, {}), {"Filing.BackupRestoreSettings()"}},
        {"8T groups", Event(40, {1, 0}), {"Settings.Set8TGroups(1, 0)"}},
        {"locked", Event(42, {1}), {"Settings.SetLockedMode(true)"}},
        {"monitor phase invert", Event(45, {1}), {"Configurator.SetMonitorPhaseInvert(true)"}},
        {"load store", EventMessage::withText(47, "C:\\Stores\\Mix \xE9t\xE9.rcl"),
         {"Filing.LoadStore(\"C:\\Stores\\Mix \u00E9t\u00E9.rcl\", false)"}},
        // The main dialog's events and codes no page takes.
        {"daw mode", Event(1, {1, 1}), {}},
        {"option 16", Event(16, {1}), {}},
        {"unlisted", Event(2, {1}), {}},
    };
    for (const EventCase& c : cases) {
        DispatcherRig rig;
        rig.Engine(c.event);
        EXPECT_EQ(rig.Calls(), c.expected) << c.name;
        EXPECT_TRUE(rig.boxes.empty()) << c.name;
    }
}

// Before the first load the getter answers the sentinel kNoStoreLoad, which callers must tell
// apart from a real time. Afterwards it holds the clock's value when the event was handled, 123456
// here.
TEST(DispatcherTest, ConsoleAskedStoreLoadNotesItsTime) {
    testkit::ManualTime time(123456);
    DispatcherRig rig;
    EXPECT_EQ(rig.dispatcher.GetLastStoreLoadTime(), CDlgPacketDataProcessing::kNoStoreLoad);
    rig.Engine(EventMessage::withText(47, "a.rcl"));
    EXPECT_EQ(rig.dispatcher.GetLastStoreLoadTime(), 123456u);
}

// argument is the length sent with the text, counted with its terminator.
struct StatusTextCase {
    std::string name;
    int sourceMode;
    int argument;
    Lines expected;
};

// "Hello" has five characters and a terminator, so 6 shows it whole, 3 leaves two characters,
// "He", and 1 leaves room for the terminator alone, giving an empty text. The empty text is still
// shown, while a source mode other than 4 suppresses the call.
TEST(DispatcherTest, StatusTextShowsOnlyInDawTimecodeMode) {
    const std::vector<StatusTextCase> cases = {
        {"whole text", 4, 6, {"Timecode.ShowDawText(\"Hello\")"}},
        {"argument cuts it", 4, 3, {"Timecode.ShowDawText(\"He\")"}},
        {"argument 1 is an empty text", 4, 1, {"Timecode.ShowDawText(\"\")"}},
        {"another source mode", 1, 6, {}},
    };
    for (const StatusTextCase& c : cases) {
        DispatcherRig rig;
        rig.timecode.m_nSourceMode = c.sourceMode;
        EventMessage event = EventMessage::withText(50, "Hello");
        // Overwritten after withText, so the record still carries all of "Hello" and it is the
        // length that cuts it.
        event.argument = c.argument;
        rig.Engine(event);
        EXPECT_EQ(rig.Calls(), c.expected) << c.name;
    }
}

// Any change is judged as on or off, not by number: 1 switches it on, 2 is still on and makes no
// call, 0 switches it off, and the second 0 makes no call. This relies on the timecode fake
// remembering the flag it was given.
TEST(DispatcherTest, PluginIndicatorChangesOnlyWhenTheFlagDoes) {
    DispatcherRig rig;
    rig.Engine(Event(49, {1}));
    rig.Engine(Event(49, {2}));
    rig.Engine(Event(49, {0}));
    rig.Engine(Event(49, {0}));
    EXPECT_EQ(rig.Calls(), (Lines{"Timecode.SetPluginFlag(true)", "Timecode.SetPluginFlag(false)"}));
}

// Event 51 raises one box and each empty panel list another, with no suppression of repeats, hence
// three boxes in this order.
TEST(DispatcherTest, FaderSettingCompleteAndMissingPanelsAreNotices) {
    testkit::ScopedSuite suite;
    DispatcherRig rig;
    rig.Engine(Event(51, {}));
    rig.Engine(PanelListMessage{});
    rig.Engine(PanelListMessage{});  // each time the list arrives
    ASSERT_EQ(rig.boxes.size(), 3u);
    EXPECT_EQ(rig.boxes[0].caption, CDlgPacketDataProcessing::kFaderSettingCaption);
    EXPECT_EQ(rig.boxes[0].text, CDlgPacketDataProcessing::kFaderSettingText);
    EXPECT_EQ(rig.boxes[0].iconId, 943u);
    // Boxes 1 and 2 come from the two empty lists and must be the same in all respects.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(rig.boxes[i].caption, CDlgPacketDataProcessing::kNoPanelsCaption);
        EXPECT_EQ(rig.boxes[i].text, CDlgPacketDataProcessing::kNoPanelsText);
        EXPECT_EQ(rig.boxes[i].iconId, 946u);
        // Masked, so that other style bits may be added freely while these two stay required. The
        // box has no owner window, as the next check shows, so they are what brings it to the
        // front.
        EXPECT_EQ(rig.boxes[i].style & (MB_TOPMOST | MB_SETFOREGROUND), UINT(MB_TOPMOST | MB_SETFOREGROUND));
        EXPECT_EQ(rig.boxes[i].owner, nullptr);
    }
}

// A list is turned into several views at once: link by ID and type, channel count, found panels in
// list order, and a poll list for each link. A second list must leave no trace of the first in any
// of those checked here.
TEST(DispatcherTest, PanelListFillsThePanelTable) {
    testkit::ScopedSuite suite;
    // The number at the end of the name is the card: 02 is looked up as master card 2 and 03, with
    // "Slave" in the name, as slave card 3.
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, "Start Channel for CardId 02", 17);
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, "Start Channel for Slave CardId 03", 25);
    DispatcherRig rig;
    PanelListMessage list;
    // The first two entries share ID 2 and link 4 and differ in type, so lookups must use ID and
    // type together. Mode 1 makes the first one the link's master; mode 3 files the second as
    // slave 3.
    list.panels = {Panel(2, 1, 4, 1, 0x0F, 0x03), Panel(2, 2, 4, 3, 0x01, 0x02), Panel(8, 7, 9),
                   Panel(7, 13, 14), Panel(9, 0, 0)};
    rig.Engine(list);
    const CConsolePanelMap& map = rig.panelMap;
    EXPECT_EQ(map.GetPanelLink(2, 1), 4);
    EXPECT_EQ(map.GetPanelLink(2, 2), 4);
    EXPECT_EQ(map.GetPanelLink(8, 7), 9);
    EXPECT_EQ(map.GetPanelLink(2, 3), -1);
    // Channel panels of IDs 0-7 set the channel count; ID 9's faders lie past the 64 channels.
    EXPECT_EQ(map.GetChannelCount(), 64);
    // All five entries count as found, also the one with ID 9 that adds nothing to the channel
    // count.
    EXPECT_EQ(map.GetFoundPanelCount(), 5);
    EXPECT_EQ(map.GetFoundPanel(3), list.panels[3]);
    const PollList& link4 = map.GetPollList(4);
    EXPECT_EQ(link4.m_nCount, 2);
    // The index is the master's position in link 4's poll list, not its panel ID, which is 2.
    EXPECT_EQ(link4.m_nMasterIndex, 0);
    EXPECT_EQ(link4.SlavePanelId(3), 2);
    EXPECT_EQ(link4.SlavePanelId(2), PollList::kNoSlave);
    // An entry packs the panel ID in the low byte and the type in the high byte: 2 | 2 << 8 is
    // 0x0202. Bitmaps and slave bits use the same positions, so index 0 belongs to the first panel
    // and index 1 to the second.
    EXPECT_EQ(link4.m_wEntries[1], 2 | 2 << 8);
    EXPECT_EQ(link4.m_nMasterBitmaps[0], 0x0F);
    EXPECT_EQ(link4.m_nSlaveBits[1], 0x02);
    EXPECT_TRUE(link4.m_bEnabled);
    EXPECT_EQ(map.GetMasterCardStart(2), 17);
    EXPECT_EQ(map.GetSlaveCardStart(3), 25);
    EXPECT_TRUE(rig.boxes.empty());

    // A smaller list replaces the whole table.
    PanelListMessage smaller;
    // ID 0 gives a channel count of 8 where ID 7 gave 64, which fits eight channels for each ID up
    // to the highest: (0 + 1) * 8 and (7 + 1) * 8.
    smaller.panels = {Panel(0, 0, 1)};
    rig.Engine(smaller);
    EXPECT_EQ(map.GetPanelLink(2, 1), -1);
    EXPECT_EQ(map.GetChannelCount(), 8);
    EXPECT_EQ(map.GetFoundPanelCount(), 1);
    // Link 4 is not in the new list, so its poll list must be emptied, its master index put back
    // to -1 and polling disabled.
    EXPECT_EQ(map.GetPollList(4).m_nCount, 0);
    EXPECT_EQ(map.GetPollList(4).m_nMasterIndex, -1);
    EXPECT_FALSE(map.GetPollList(4).m_bEnabled);
    EXPECT_EQ(map.GetPollList(4).m_nMasterBitmaps[0], 0);
}

// Resetting clears the lookups, counts, slave IDs, bitmaps and slave bits, but not the packed ID
// and type pairs.
TEST(DispatcherTest, ResetPanelTableEmptiesTheTableButKeepsThePairValues) {
    testkit::ScopedSuite suite;
    DispatcherRig rig;
    PanelListMessage list;
    list.panels = {Panel(3, 2, 5, 2, 0x0F, 0x01)};
    rig.Engine(list);
    rig.dispatcher.ResetPanelTable(rig.panelMap);
    const PollList& link5 = rig.panelMap.GetPollList(5);
    EXPECT_EQ(rig.panelMap.GetPanelLink(3, 2), -1);
    EXPECT_EQ(rig.panelMap.GetChannelCount(), 0);
    EXPECT_EQ(rig.panelMap.GetFoundPanelCount(), 0);
    EXPECT_EQ(link5.m_nCount, 0);
    EXPECT_EQ(link5.SlavePanelId(2), PollList::kNoSlave);
    EXPECT_EQ(link5.m_nMasterBitmaps[0], 0);
    EXPECT_EQ(link5.m_nSlaveBits[0], 0);
    // The pair of ID 3 and type 2, 0x0203, is still there although m_nCount is 0. The count, not
    // the content of m_wEntries, tells whether an entry is in use.
    EXPECT_EQ(link5.m_wEntries[0], 3 | 2 << 8);
}

// The walk begins at strip 0 if it has stored data; otherwise NextStrip moves on, and the request,
// the clearing and the current strip all name strip 1. Recall is marked active last, after the
// first live section has been asked for.
TEST(DispatcherTest, RecallBlockStartsTheWalkAtTheFirstStoredStrip) {
    for (const bool firstStored : {true, false}) {
        DispatcherRig rig;
        if (firstStored) rig.pages.recall.m_StoredStrips = {0};
        RecallBlockMessage block;
        block.block.putU8(0, 0x11);
        rig.Engine(block);
        const int strip = firstStored ? 0 : 1;
        // The stored block is handed over before the walk begins, since which strip comes first
        // depends on what is stored.
        Lines expected = {"Recall.SetRequestPending(false)", "Recall.SetStoredData([11 00 00 00])",
                          "Recall.SetCurrentStrip(0)"};
        if (!firstStored) expected.push_back("Recall.NextStrip()");
        const std::string s = std::to_string(strip);
        // A braced list in a range-for needs elements of one type, so the plain literals are
        // wrapped in std::string to match the concatenated ones.
        for (const std::string& line :
             {std::string("Recall.SetEndReached(false)"), std::string("Recall.ShowStripPanels(0, true)"),
              "Recall.SendRecallCommand(3, " + s + ")", "Recall.ClearLiveSection(" + s + ", 1)",
              "Recall.SetCurrentStrip(" + s + ")", std::string("Recall.SetRecallActive(true)")}) {
            expected.push_back(line);
        }
        EXPECT_EQ(rig.Calls(), expected) << "strip 0 stored: " << firstStored;
    }
}

// The live values go in first, the strip's state and mismatch are reset next, and VerifyStrip
// comes after them, so it judges the new values. The strip number passes through as sent, 68,
// unlike the selections of action 7, where code 68 means strip 66.
TEST(DispatcherTest, RecallSectionVerifiesTheStrip) {
    DispatcherRig rig;
    RecallSectionMessage section;
    section.strip = 68;
    section.values[0] = 0x40;
    section.values[1] = 0x41;
    section.validCount = 57;
    rig.Engine(section);
    EXPECT_EQ(rig.Calls(), (Lines{"Recall.SetRequestPending(false)", "Recall.SetLiveSection(68, 1, [40 41 00 00], 57)",
                                  "Recall.SetCurrentStrip(68)", "Recall.SetStripState(68, 1)",
                                  "Recall.SetMismatch(68, 0)", "Recall.VerifyStrip(68, true)", "Recall.Redraw()"}));
}

// Fills the command's data bytes in order; for a live value (action 5) they are strip, control and
// value. The fourth byte stays 0.
RecallCommandMessage RecallCommand(int action, int b0, int b1 = 0, int b2 = 0) {
    RecallCommandMessage command;
    command.action = action;
    command.data = {static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1), static_cast<std::uint8_t>(b2), 0};
    return command;
}

// liveBefore is the value already held for the control; checked and flagged tell whether the
// control is in the fake's two sets.
struct LiveValueCase {
    std::string name;
    bool active;
    int liveBefore;
    bool checked;
    bool flagged;
    Lines expected;
};

// The command brings value 9 for control 7 of strip 5. A value equal to the one held stops at
// once, an unchecked control is stored without verifying, and a checked one is stored and then
// verified. A control that is already flagged gets no second mismatch and no StopFlash.
TEST(DispatcherTest, RecallLiveValueVerifiesCheckedControls) {
    const std::vector<LiveValueCase> cases = {
        {"not running", false, 0, true, false, {}},
        {"unchanged", true, 9, true, false, {}},
        {"unchecked", true, 0, false, false, {"Recall.SetLiveValue(5, 1, 7, 9)"}},
        {"checked", true, 0, true, false,
         {"Recall.SetLiveValue(5, 1, 7, 9)", "Recall.VerifyStrip(5, true)", "Recall.SetMismatch(5, 7)",
          "Recall.StopFlash()"}},
        {"checked and flagged", true, 0, true, true, {"Recall.SetLiveValue(5, 1, 7, 9)", "Recall.VerifyStrip(5, true)"}},
    };
    for (const LiveValueCase& c : cases) {
        DispatcherRig rig;
        rig.pages.recall.CRecallWnd::SetRecallActive(c.active);
        rig.pages.recall.m_Live[5][1][7] = static_cast<std::uint8_t>(c.liveBefore);
        // The fake's sets hold strip 5, control 7 as the single number 507.
        if (c.checked) rig.pages.recall.m_CheckedControls = {507};
        if (c.flagged) rig.pages.recall.m_FlaggedControls = {507};
        rig.Engine(RecallCommand(5, 5, 7, 9));
        EXPECT_EQ(rig.Calls(), c.expected) << c.name;
    }
}

// Action 6 reports a strip that failed: its state becomes 0 and VerifyStrip gets false, where a
// received section gives 1 and true. Action 7 selects a strip.
TEST(DispatcherTest, RecallStripFailureAndSelections) {
    {
        DispatcherRig rig;
        rig.Engine(RecallCommand(6, 12));
        EXPECT_EQ(rig.Calls(), (Lines{"Recall.SetRequestPending(false)", "Recall.SetCurrentStrip(12)",
                                      "Recall.SetStripState(12, 0)", "Recall.VerifyStrip(12, false)"}));
    }
    // Codes up to 63 are the strip itself. From 64 on, strips are numbered in steps of two, so the
    // strip is 64 + (code - 64) / 2: 66 gives 65 and 70 gives 67.
    const std::vector<std::pair<int, int>> selections = {{0, 0}, {63, 63}, {64, 64}, {66, 65}, {68, 66}, {70, 67}};
    for (const auto& [code, strip] : selections) {
        DispatcherRig rig;
        rig.pages.recall.CRecallWnd::SetRecallActive(true);
        rig.Engine(RecallCommand(7, code));
        EXPECT_EQ(rig.Calls(), (Lines{"Recall.SetPendingStrip(" + std::to_string(strip) + ")", "Recall.SelectStrip()"}))
            << "code " << code;
    }
    // Odd codes above 64 fall between two strips, and 71 and 255 also lie past the last accepted
    // code, 70. None of them may select anything.
    for (const int code : {65, 67, 69, 71, 255}) {
        DispatcherRig rig;
        rig.pages.recall.CRecallWnd::SetRecallActive(true);
        // A valid selection goes through the same rig first, and the log is then cleared so that
        // what follows shows the effect of the bad code alone.
        rig.Engine(DeskMessage::encode(RecallCommand(7, 0)));
        rig.pages.log.Clear();
        ByteArray bytes = DeskMessage::encode(RecallCommand(7, 0));
        // Byte 8 of the encoded command is its first data byte, the strip code.
        bytes.putU8(8, static_cast<std::uint8_t>(code));
        rig.Engine(bytes);
        EXPECT_EQ(rig.Calls(), Lines{}) << "code " << code;
    }
    {
        // A selection needs both a running recall and select mode. The first command is sent with
        // select mode off, the second with recall stopped, and neither may move the strip.
        DispatcherRig rig;
        rig.pages.recall.CRecallWnd::SetRecallActive(true);
        rig.pages.recall.m_bSelectMode = false;
        rig.Engine(RecallCommand(7, 3));
        rig.pages.recall.CRecallWnd::SetRecallActive(false);
        rig.pages.recall.m_bSelectMode = true;
        rig.Engine(RecallCommand(7, 3));
        rig.Engine(RecallCommand(0, 1));  // the main dialog's
        EXPECT_EQ(rig.Calls(), Lines{});
    }
}

// These packets are kept as raw bytes, since some of the cases are malformed on purpose.
struct DawCase {
    std::string name;
    ByteArray packet;
    Lines expected;
};

// A packet starts with port and code, and the page gets an index worked out from the code. Where
// channels run across ports, the port counts too: port 1 with code 53 is channel 9 (1 * 8 + 1),
// and port 2 with code 51 is channel 23 (2 * 8 + 7).
TEST(DispatcherTest, DawRecordsReachTheDawPage) {
    // The last cases break the framing: too few bytes, a key packet with a fifth byte, a text
    // without its end mark, a text of odd length, and port 6. All must be dropped without a call.
    const std::vector<DawCase> cases = {
        // The per-strip records have no view on the page.
        {"mute lamp", BridgePacket::key(0, 22, 1), {}},
        {"send mute", BridgePacket::key(0, 84, 0), {}},
        {"solo lamp", BridgePacket::key(0, 43, 5), {}},
        {"fader level", BridgePacket::pair(0, 68, 0x34, 0x12), {}},
        {"meter", BridgePacket::pair(0, 140, 1, 5), {}},
        {"strip name", BridgePacket::text(0, 77, "Kick"), {}},
        {"flip", BridgePacket::key(3, 8, 1), {"DAW.SetFlipState(3, true)"}},
        {"other code below 19", BridgePacket::key(3, 9, 1), {}},
        {"parameter text", BridgePacket::text(1, 123, "Gain"), {"DAW.SetParameterText(1, 2, \"Gain\")"}},
        {"port line", BridgePacket::text(5, 118, "Line"), {"DAW.SetPortLine(5, 2, \"Line\")"}},
        {"automation modes", BridgePacket::key(1, 67, 3), {"DAW.SetAutomationModes(1, 7, 3)"}},
        {"record arm by port", BridgePacket::key(1, 53, 1), {"DAW.SetChannelRecArm(1, 9, 1)"}},
        {"select by port", BridgePacket::key(2, 51, 1), {"DAW.SetChannelSelect(2, 23, true)"}},
        {"port title", BridgePacket::text(4, 130, "Session"), {"DAW.SetPortTitle(4, \"Session\")"}},
        {"v-pot", BridgePacket::key(0, 100, 12), {"DAW.SetVPotValue(0, 3, 12)"}},
        {"view mode", BridgePacket::key(0, 134, 2), {"DAW.SetPortViewMode(0, 2, true)"}},
        {"indicator A", BridgePacket::key(0, 131, 1), {"DAW.SetPortIndicatorA(0, 1)"}},
        {"indicator B", BridgePacket::key(0, 132, 0), {"DAW.SetPortIndicatorB(0, 0)"}},
        {"port byte", BridgePacket::key(0, 185, 7), {"DAW.SetPortByte(0, 7)"}},
        {"unknown code", BridgePacket::key(0, 200, 1), {}},
        {"short packet", Bytes({0, 22}), {}},
        {"key of five bytes", Bytes({0, 22, 1, 0xFF, 0}), {}},
        {"text without its terminator", Bytes({0, 77, 'K', 0}), {}},
        {"odd text", Bytes({0, 77, 'K', 0, 0}), {}},
        {"port 6", Bytes({6, 22, 1, 0xFF}), {}},
    };
    for (const DawCase& c : cases) {
        DispatcherRig rig;
        // Goes straight to ParseDawMessage, not through Dispatch, because here byte 0 is a port
        // and not a record type.
        rig.dispatcher.ParseDawMessage(c.packet);
        EXPECT_EQ(rig.Calls(), c.expected) << c.name;
    }
}

// Here the text is shown in source mode 1, whereas the engine's status text, event 50, needs mode
// 4. Mode 4 is in the list so that the two conditions are not mixed up.
TEST(DispatcherTest, DawStatusTextShowsOnlyInDawTimecodeMode) {
    for (const int mode : {1, 0, 4}) {
        DispatcherRig rig;
        rig.timecode.m_nSourceMode = mode;
        rig.dispatcher.ParseDawMessage(BridgePacket::text(0, 129, "Playing"));
        const Lines expected = mode == 1 ? Lines{"Timecode.ShowDawText(\"Playing\")"} : Lines{};
        EXPECT_EQ(rig.Calls(), expected) << "mode " << mode;
    }
}

// Unit 15 is accepted and unit 16 dropped, which fixes the upper end of the range. The meter
// values 10, 20, 30 and 40 are logged in hexadecimal, as 0A 14 1E 28.
TEST(DispatcherTest, PreampRecordsReachThePreampPage) {
    DispatcherRig rig;
    rig.dispatcher.OnPreampPacket(PreampStatusRecord::presence(3, true).encode());
    PreampStatusRecord meters = PreampStatusRecord::meters(15, {10, 20, 30, 40}, 100);
    rig.dispatcher.OnPreampPacket(meters.encode());
    rig.dispatcher.OnPreampPacket(Bytes({3, 2, 1}));                  // short
    ByteArray unit16 = PreampStatusRecord::presence(3, true).encode();
    // Byte 0 is the unit number. Changing it in a packet that is otherwise valid makes the unit
    // the sole reason for the refusal.
    unit16.putU8(0, 16);
    rig.dispatcher.OnPreampPacket(unit16);
    EXPECT_EQ(rig.Calls(), (Lines{"Preamp.OnPreampPacket(3, 2, [01 00 00 00], 19)",
                                  "Preamp.OnPreampPacket(15, 3, [0A 14 1E 28], 19)"}));
}

// The entry is read with the low byte first: 5, 1, 0, 0 is 5 + 1 * 256 = 261. A packet must be
// exactly five bytes long and start with 13; the one-byte, six-byte and empty packets and the one
// starting with 12 are all ignored.
TEST(DispatcherTest, MonitorSelectionTakesItsEntryFromBytesOneToFour) {
    DispatcherRig rig;
    rig.dispatcher.OnMonitorPacket(Bytes({13, 5, 1, 0, 0}));
    rig.dispatcher.OnMonitorPacket(Bytes({13}));
    rig.dispatcher.OnMonitorPacket(Bytes({13, 5, 0, 0, 0, 0}));
    rig.dispatcher.OnMonitorPacket(Bytes({12, 5, 0, 0, 0}));
    rig.dispatcher.OnMonitorPacket(ByteArray{});
    EXPECT_EQ(rig.Calls(), Lines{"Settings.SetMonitorSelection(261)"});
}

}  // namespace
