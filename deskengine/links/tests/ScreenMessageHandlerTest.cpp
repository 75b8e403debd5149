/*
 * Sends a ScreenMessageHandler raw frames over a real socket from a fake DeskScreen, then compares
 * what follows: the calls noted by a fake engine, the mix setup, and what the screen or the
 * PreampLink peer receives. A test passes a record to the fixture's run(), which waits until the
 * frame is on the engine's link, gives it to the handler and returns the calls in the order they
 * were made. Answers are looked up by index, so a test has to read the screen's received count
 * before it sends. The cases of a table share one engine and one mix setup, so a later case starts
 * from what the earlier ones left behind.
 */
#include "deskengine/links/ScreenMessageHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/base/ExtMonSources.h"
#include "deskengine/links/tests/FakeScreenLinkEngine.h"
#include "platform/system/Clock.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/ManualTime.h"

using namespace korvane;
using korvane::platform::Clock;
using korvane::testkit::FakeDeskScreen;
using korvane::testkit::ReceivedDeskMessage;
using korvane::testkit::ScopedSuite;
using korvane::testsupport::FakeScreenLinkEngine;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

using korvane::testkit::eventually;

namespace {

constexpr auto kWithin = 20s;
// The engine's end listens on this port and the test's preampLink connects to it. The screen link
// is the other way round: there the engine's socket connects and the fake screen accepts.
constexpr int kPreampLinkPort = 5509;

Bytes bytesOf(const ByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

// Gives count bytes that rise by one from first, so counting(24, 0x20) runs from 0x20 to 0x37.
// Neighbouring bytes differ, which makes a shifted or swapped field show up in a comparison. The
// cast wraps the value past 255 back to 0.
Bytes counting(std::size_t count, std::uint8_t first = 1) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

std::string hex(const Bytes& bytes) { return hexBytes(bytes, bytes.size()); }

EventMessage event(std::int32_t code, const Bytes& data = {}) { return EventMessage::withBytes(code, data); }

// Copies the first N bytes into a fixed array. The source must hold at least N of them, since the
// copy does not check its length; bytes after the Nth are ignored.
template <std::size_t N>
std::array<std::uint8_t, N> arrayOf(const Bytes& bytes) {
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(N), out.begin());
    return out;
}


// The engine's links to a fake DeskScreen and a PreampLink peer, a fake engine behind them,
// and the screen link under test. Its own waits run on a manual clock.
class ScreenMessageHandlerTest : public testing::Test {
protected:
    // The order matters. The engine's preamp server has to be listening before preampLink opens,
    // and both links must be up before the manual clock goes in, because the waits for the
    // connections depend on other threads making progress and nothing here would advance a manual
    // clock for them.
    ScreenMessageHandlerTest() {
        EXPECT_TRUE(engine.preampSocket.StartServer(kPreampLinkPort));
        EXPECT_TRUE(engine.screenSocket.Open(FakeDeskScreen::kBasePort, "LocalHost", 0));
        EXPECT_TRUE(screen.waitForConnection(kWithin));
        EXPECT_TRUE(preampLink.Open(kPreampLinkPort, "LocalHost", 0));
        EXPECT_TRUE(eventually([&] { return engine.preampSocket.IsOpen(); }));
        time.emplace(100'000);
    }
    // Undoes the constructor in reverse: the manual clock goes before the sockets and the suite
    // are torn down.
    ~ScreenMessageHandlerTest() override { time.reset(); }

    // The screen sends the payloads; true once the engine's link holds them all.
    bool deliver(const std::vector<Bytes>& payloads) {
        // Read before the first send, because the wait compares with this count plus the number of
        // payloads. A link that already holds 1 frame and is sent 2 has to reach exactly 3. A send
        // that fails ends the delivery at once, and the frames sent before it stay on the link.
        const int before = engine.screenSocket.GetPacketCount();
        for (const Bytes& payload : payloads) {
            if (!screen.sendBytes(payload)) return false;
        }
        return eventually(
            [&] { return engine.screenSocket.GetPacketCount() == before + static_cast<int>(payloads.size()); });
    }
    // One message from the screen, one service pass; what the link called.
    Calls run(const Bytes& payload) {
        // A failed delivery is reported but does not end the run, so the loop below still empties
        // the link and a late frame is less likely to be counted against the next case.
        EXPECT_TRUE(deliver({payload}));
        // The screen link's service hands the handler each message it takes.
        while (engine.screenSocket.GetPacketCount() > 0) {
            // The packet is owned here and lives until the end of the pass, so the bytes handed to
            // the handler stay valid during the call. A null packet ends the loop even if the
            // count was above zero.
            const std::unique_ptr<CDataPacket> packet = engine.screenSocket.TakePacket(true);
            if (!packet) break;
            link.Handle(packet->Bytes());
        }
        // Hands over the calls noted so far and starts a new list, which is why a table can
        // compare each case with its own calls alone.
        return engine.takeCalls();
    }
    Calls run(const DeskRecord& record) { return run(bytesOf(DeskMessage::encode(record))); }

    // The next message the screen receives from index `from` on; nullopt when none comes.
    std::optional<ReceivedDeskMessage> answerFrom(std::size_t from) {
        // The predicate accepts any message, so this finds the very next one, whatever its type. A
        // caller that expects a certain record must still test as<>() for null.
        return screen.waitFor([](const ReceivedDeskMessage&) { return true; }, kWithin, from);
    }
    // True when the engine sent the screen nothing from index `from` on: the answer to a probe
    // (event 34 with 1) is the next thing the screen receives.
    bool nothingSentSince(std::size_t from) {
        // The engine answers in order, so a message of another code sent earlier would sit at
        // index from and be found in place of the probe's answer. That shows silence without
        // waiting for a time limit to run out. The probe leaves a mark: it sets the engine's exit
        // pending flag, and its calls are dropped here.
        run(event(34, {1}));
        const auto next = answerFrom(from);
        return next && next->as<EventMessage>() && next->as<EventMessage>()->code == 34;
    }
    // The next payload PreampLink receives; empty when none comes.
    Bytes nextAtPreampLink() {
        // Takes one payload off the link per call, so a test has to read them in the order they
        // were sent. A payload left unread is returned by the next call, even after another run().
        if (!eventually([&] { return preampLink.GetPacketCount() > 0; })) return {};
        const auto packet = preampLink.TakePacket(false);
        return {packet->Bytes().begin(), packet->Bytes().end()};
    }
    // The manual time as it appears in the text of a noted call, cut to 32 bits. It matches just
    // when it is read at the same manual time as the call, so it matters whether a test asks
    // before or after a message that makes the handler pause.
    std::string now() const { return std::to_string(static_cast<std::uint32_t>(time->now())); }

    // The declaration order is the build order: the suite with its leased ports comes before the
    // screen and the engine that use them, and is destroyed after them.
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    FakeDeskScreen screen;
    FakeScreenLinkEngine engine;
    CSocketComms preampLink;
    // The one fake fills both of the handler's constructor parameters. It is declared above the
    // handler, so it is built earlier and destroyed later.
    CScreenMessageHandler link{engine, engine};
    // Installed once the links are up.
    std::optional<testkit::ManualTime> time;
};

}  // namespace

TEST_F(ScreenMessageHandlerTest, RefusedMessagesAndTypesTheEngineDoesNotReadChangeNothing) {
    engine.presentPanels = {{0, 1}, {8, 6}, {9, 7}};
    // A record's length must match exactly. A page is 8 bytes, an event 272 and a recall command
    // 12, so one byte more or one byte less is enough to have the message refused.
    Bytes longPage = bytesOf(PageMessage{3}.encode());
    longPage.push_back(0);
    Bytes shortEvent = bytesOf(EventMessage::withValue(5, 0).encode());
    shortEvent.pop_back();
    Bytes shortRecall = bytesOf(RecallCommandMessage{2, {}}.encode());
    shortRecall.pop_back();
    // Takes a well-formed record and overwrites one 32-bit field in a copy, so that field is the
    // sole reason for a refusal. Offset 4 is the first field after the type and offset 8 the
    // second: for a settings item these are the kind and the index.
    auto withInt = [](const ByteArray& record, std::size_t at, std::int32_t value) {
        ByteArray changed = record;
        changed.putI32(at, value);
        return bytesOf(changed);
    };
    struct Case {
        const char* name;
        Bytes payload;
    };
    // Many of the values lie one step past a limit that other tests reach: channel 75, routing
    // channel 76, settings kind 3, flag 22, monitor row 7 and event code 51 are all accepted. A
    // monitor row's limit depends on the row, as index 8 is refused in row 2 while row 1 takes
    // index 63. The last entries are well-formed records that the handler does not act on when
    // they come from the screen.
    const Case cases[] = {
        {"a page of 9 bytes", longPage},
        {"a page of 7 bytes", Bytes(7, 0)},
        {"an event of 271 bytes", shortEvent},
        {"a recall command of 11 bytes", shortRecall},
        {"an EQ record of channel 76", withInt(EqChannelMessage{}.encode(), 4, 76)},
        {"a dynamics record of channel -1", withInt(DynChannelMessage{}.encode(), 4, -1)},
        {"a 4-band EQ of channel 1000", withInt(Eq4BandMessage{}.encode(), 4, 1000)},
        {"a routing select of channel 77", withInt(RoutingSelectMessage{}.encode(), 4, 77)},
        {"a settings item of kind 4", withInt(SettingsItemMessage{}.encode(), 4, 4)},
        {"a settings flag 23", withInt(SettingsItemMessage{}.encode(), 8, 23)},
        {"a monitor item of row 2, index 8", withInt(MonitorTableItemMessage{2, 7, 9}.encode(), 8, 8)},
        {"a monitor item of row 8", withInt(MonitorTableItemMessage{}.encode(), 4, 8)},
        {"an event code 52", withInt(EventMessage::withValue(5, 0).encode(), 4, 52)},
        {"a recall command of action 9", withInt(RecallCommandMessage{}.encode(), 4, 9)},
        {"a DAW page state 2", withInt(EventMessage::dawPage(true).encode(), 4, 2)},
        {"type 4", Bytes{4, 0, 0}},
        {"type 31", Bytes(31, 31)},
        {"type 200", Bytes{200}},
        {"a panel list", bytesOf(PanelListMessage{}.encode())},
        {"the EQ block", bytesOf(EqBlockMessage{}.encode())},
        {"a monitor selection", bytesOf(MonitorSelectMessage{3}.encode())},
        {"the dynamics block", bytesOf(DynBlockMessage{}.encode())},
        {"a recall section", bytesOf(RecallSectionMessage{}.encode())},
        {"the external monitor record", bytesOf(ExtMonMessage{}.encode())},
        {"a converter status", bytesOf(ConverterStatusMessage{}.encode())},
    };
    // The image is compared as a whole after the last case, so a change to any part of the mix
    // setup that the image holds is noticed, whichever case caused it.
    const auto before = engine.mixSetup->toImage();
    const std::size_t sent = screen.receivedCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(run(c.payload).empty());
    }
    EXPECT_TRUE(engine.mixSetup->toImage() == before);
    EXPECT_TRUE(nothingSentSince(sent));
    // Still in step: the next good message is acted on.
    EXPECT_EQ(run(PageMessage{2}), Calls{"SetSelMode(2,1,0)"});
}

TEST_F(ScreenMessageHandlerTest, EachMessageCallsTheEngineAsItsTypeSays) {
    StoreMessage load{0, u"C:\\Korvane\\General Stores\\a.rcl"};
    StoreMessage save{1, u"C:\\Korvane\\b.rcl"};
    StoreMessage other{5, u"C:\\x"};
    // The three blocks start at 1, 0x20 and 0x40 and do not overlap, so values that reached the
    // wrong setter would be seen in the text of the call.
    const Bytes eqValues = counting(14);
    const Bytes dynValues = counting(24, 0x20);
    const Bytes eq4Values = counting(24, 0x40);
    struct Case {
        const char* name;
        DeskRecord record;
        Calls calls;
    };
    // A settings item queues update 4 plus its kind, so a level, kind 1, queues 5, while the whole
    // settings block queues 4 to 7. Selectors 4 and 7 are exceptions that queue nothing and just
    // mark the mix setup changed. In a strip selection of a recall the first byte is the strip and
    // the third its state: {12, 0, 1, 0} becomes SelectSnapshotPath(12,1). Recall mode goes on
    // even when the strip is switched off.
    const Case cases[] = {
        {"page", PageMessage{3}, {"SetSelMode(3,1,0)"}},
        {"keyboard lamp", KeyMessage{7, 1}, {"SendPanelLed(10,8,7,1)"}},
        {"settings", SettingsMessage{},
         {"SetPendingUpdate(4)", "SetPendingUpdate(5)", "SetPendingUpdate(6)", "SetPendingUpdate(7)"}},
        {"routing table", RoutingMessage{}, {"MarkAllChanged(7)", "SetPendingUpdate(1)"}},
        {"settings flag", SettingsItemMessage{0, 3, 1}, {"SetPendingUpdate(4)", "SetMixSetupChanged()"}},
        {"settings level", SettingsItemMessage{1, 23, 9}, {"SetPendingUpdate(5)", "SetMixSetupChanged()"}},
        {"settings switch", SettingsItemMessage{2, 7, 1}, {"SetPendingUpdate(6)", "SetMixSetupChanged()"}},
        {"settings selector 3", SettingsItemMessage{3, 3, 1}, {"SetPendingUpdate(7)", "SetMixSetupChanged()"}},
        {"settings selector 4", SettingsItemMessage{3, 4, 1}, {"SetMixSetupChanged()"}},
        {"settings selector 7", SettingsItemMessage{3, 7, 1}, {"SetMixSetupChanged()"}},
        {"EQ channel", EqChannelMessage{5, arrayOf<14>(eqValues), 9},
         {"GetEqStateRecord(5)", "SetEqValues(" + hex(eqValues) + ",5,9)", "LinkEqChannel(5)", "SyncEqParameters(5)"}},
        {"dynamics channel", DynChannelMessage{7, arrayOf<24>(dynValues), 2, 1, 0},
         {"GetDynStateRecord(7)", "SetDynParams(" + hex(dynValues) + ",7,2,1,0)", "SyncDynamicsParameters(7)"}},
        {"4-band EQ channel", Eq4BandMessage{75, arrayOf<24>(eq4Values), 2},
         {"GetEq4StateRecord(75)", "SetEq4Values(" + hex(eq4Values) + ",75,2)", "SyncEq4BandParameters(75)"}},
        // The filing page's commands go whole to the snapshot store, which acts on them.
        {"store load", load, {"OnStoreMessage(0,C:\\Korvane\\General Stores\\a.rcl)"}},
        {"store save", save, {"OnStoreMessage(1,C:\\Korvane\\b.rcl)"}},
        {"store, another action", other, {"OnStoreMessage(5,C:\\x)"}},
        {"2-track switches", TwoTrackSwitchMessage{1, 2}, {"SetPendingUpdate(8)"}},
        {"2-track levels", TwoTrackLevelMessage{}, {"SetPendingUpdate(9)"}},
        {"diagnostics 0", DiagnosticsMessage{0, 0}, {"SetMixSetupChanged()"}},
        {"diagnostics 1", DiagnosticsMessage{1, 0}, {}},
        {"recall select strip", RecallCommandMessage{3, {12, 0, 1, 0}},
         {"SelectSnapshotPath(12,1)", "SetRecallMode(1)", "SendDeskMode()"}},
        {"recall select strip, off", RecallCommandMessage{3, {68, 0, 0, 0}},
         {"SelectSnapshotPath(68,0)", "SetRecallMode(1)", "SendDeskMode()"}},
        {"recall stop", RecallCommandMessage{4, {0xFF, 0xFF, 0xFF, 0xFF}},
         {"SelectSnapshotPath(-1,0)", "SetRecallMode(0)", "MarkBankChanged(17,8)", "MarkBankChanged(16,8)",
          "SendDeskMode()"}},
        {"recall action 0", RecallCommandMessage{0, {}}, {}},
        {"monitor table", MonitorTableMessage{}, {}},
        {"DAW page opened", EventMessage::dawPage(true), {"SendDawPageCommand(1)"}},
        {"DAW page left", EventMessage::dawPage(false), {"SendDawPageCommand(0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are compared in order and in full: a missing call, an extra one or a swapped
        // pair fails the case. An empty list means the message is accepted without a call to the
        // engine.
        EXPECT_EQ(run(c.record), c.calls);
    }
}

TEST_F(ScreenMessageHandlerTest, TheSettingsBlockTakesTheRecordAndAsWasFollowsSelectorFour) {
    CCurrentUserRegistryObject user;
    // Reads the registry anew on every use. The value starts at -1, so a setting that was not
    // written can be told from a stored 0 or 1.
    auto asWas = [&] {
        int value = -1;
        user.ReadInt(SuiteRegistryKey, AsWasSnapshotValueName, value, -1);
        return value;
    };
    SettingsMessage settings;
    for (std::size_t i = 0; i < 8; ++i) settings.selectors[i] = static_cast<std::uint8_t>(10 + i);
    // Selector 4 would be 14 after the loop. It is set to 1 because that is the value that turns
    // the As Was setting on; the item with 2 below shows that another non-zero value turns it off.
    settings.selectors[4] = 1;
    settings.switches = arrayOf<8>(counting(8, 20));
    settings.flagBytes = {0xA5, 0x5A, 0x41};
    settings.levels = arrayOf<24>(counting(24, 40));
    run(settings);
    const ByteArray encoded = settings.encode();
    // The block in the mix setup leaves out the record's leading type byte, hence the + 1. The
    // rest is kept in the record's order.
    EXPECT_TRUE(std::equal(encoded.begin() + 1, encoded.end(), engine.mixSetup->commandsBlock.bytes.begin()));
    EXPECT_EQ(asWas(), 1);

    struct Item {
        const char* name;
        SettingsItemMessage item;
        std::size_t byte;
        std::uint8_t value;
        int asWas;
    };
    // The block holds selectors at bytes 0 to 7, switches at 8 to 15, flags at 16 to 18 and levels
    // from 19. Flag f is bit f % 8 of byte 16 + f / 8: flag 22 is 0x40 in byte 18, already set in
    // 0x41, and clearing flag 9 turns 0x5A in byte 17 into 0x58. A level keeps the low byte, so
    // 0x1FE is stored as 0xFE. The rows build on each other: selector 5 finds As Was at 0 because
    // the row before it wrote 0.
    const Item items[] = {
        {"selector 4 to 0", {3, 4, 0}, 4, 0, 0},
        {"selector 4 to 1", {3, 4, 1}, 4, 1, 1},
        {"selector 4 to 2 (not As Was)", {3, 4, 2}, 4, 2, 0},
        {"selector 5 leaves the setting", {3, 5, 1}, 5, 1, 0},
        {"switch 7", {2, 7, 0x33}, 15, 0x33, 0},
        {"level 0, low byte of the value", {1, 0, 0x1FE}, 19, 0xFE, 0},
        {"level 23", {1, 23, 7}, 42, 7, 0},
        {"flag 22 on", {0, 22, 5}, 18, 0x41 | 0x40, 0},
        {"flag 0 off", {0, 0, 0}, 16, 0xA4, 0},
        {"flag 9 on by a positive value only", {0, 9, -1}, 17, 0x58, 0},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(i.name);
        run(i.item);
        EXPECT_EQ(engine.mixSetup->commandsBlock.bytes[i.byte], i.value);
        EXPECT_EQ(asWas(), i.asWas);
    }
}

TEST_F(ScreenMessageHandlerTest, ARoutingSelectStoresInsideTheTableMarksAndLinks) {
    // With 16 channels, channel 20 lies past the channel panels but still inside the routing
    // table, which is what separates storing from marking below. Channel 5 is the linked one that
    // a select of -1 stands for.
    engine.channelCount = 16;
    engine.revLinkedChannel = 5;
    // Joins the four stored bytes with the lowest first. The top byte is made unsigned before its
    // shift, because for -2 it is 0xFF and would not fit a signed int when moved up by 24 bits.
    auto stored = [&](int channel) {
        const auto& entry = engine.mixSetup->routing[static_cast<std::size_t>(channel)];
        return static_cast<std::int32_t>(entry[0] | entry[1] << 8 | entry[2] << 16 |
                                         static_cast<std::uint32_t>(entry[3]) << 24);
    };
    struct Case {
        int channel;
        std::int32_t value;
        int storedAt;  // -1: nowhere
        Calls calls;
    };
    // Storing, marking and linking have separate limits. The linked channel 5, named directly or
    // as -1, queues update 1 and is not linked again. Channels 72, 75 and 76 mark the strip eight
    // lower, so 75 marks 67. Channel 76 is one past the table's last entry: it is marked and
    // linked but stored nowhere.
    const Case cases[] = {
        {-1, 0x01020304, 5, {"MarkChanged(7,5)", "SetPendingUpdate(1)"}},
        {5, -2, 5, {"MarkChanged(7,5)", "SetPendingUpdate(1)"}},
        {9, 77, 9, {"MarkChanged(7,9)", "LinkRevChannel(9)"}},
        {20, 78, 20, {"LinkRevChannel(20)"}},  // a channel without panels gets no mark
        {64, 79, 64, {"MarkChanged(7,64)", "LinkRevChannel(64)"}},
        {72, 80, 72, {"MarkChanged(7,64)", "LinkRevChannel(72)"}},
        {75, 81, 75, {"MarkChanged(7,67)", "LinkRevChannel(75)"}},
        {76, 82, -1, {"MarkChanged(7,68)", "LinkRevChannel(76)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        const auto before = engine.mixSetup->routing;
        EXPECT_EQ(run(RoutingSelectMessage{c.channel, c.value}), c.calls);
        // Starts from the table as it was and takes over just the entry that may change, so the
        // comparison below fails if any other channel was touched. For -1 nothing is taken over
        // and the table must be the same as before.
        auto expected = before;
        if (c.storedAt >= 0) {
            EXPECT_EQ(stored(c.storedAt), c.value);
            expected[static_cast<std::size_t>(c.storedAt)] = engine.mixSetup->routing[static_cast<std::size_t>(c.storedAt)];
        }
        EXPECT_EQ(engine.mixSetup->routing, expected);
    }

    RoutingMessage all;
    // Gives each channel its own value, the first of them negative: channel 0 gets -7 and channel
    // 1 gets 993. For channel 0 the unsigned subtraction wraps and the cast brings it back to -7.
    for (std::size_t c = 0; c < all.values.size(); ++c) all.values[c] = static_cast<std::int32_t>(c * 1000 - 7);
    run(all);
    for (int c = 0; c < 76; ++c) EXPECT_EQ(stored(c), all.values[static_cast<std::size_t>(c)]) << c;
}

TEST_F(ScreenMessageHandlerTest, KeptMessagesAreStoredWholeInTheMixSetup) {
    run(TwoTrackSwitchMessage{0x0B, 0x02});
    // The kept message includes its type byte, 15, in front of the two switch bytes, unlike the
    // settings block, which is stored without it.
    EXPECT_EQ(engine.mixSetup->monitorMessage15, (std::array<std::uint8_t, 3>{15, 0x0B, 0x02}));
    TwoTrackLevelMessage levels{9, {1, 2, 3, 4}, {5, 6, 7, 8}};
    run(levels);
    EXPECT_TRUE(std::ranges::equal(engine.mixSetup->monitorMessage16, levels.encode()));
    MonitorTableMessage table;
    // Row r starts at r * 10, so row 1 begins with 10 and row 2 with 20, and rows stored in the
    // wrong order would not compare equal.
    for (std::size_t r = 0; r < 8; ++r) table.rows[r] = arrayOf<64>(counting(64, static_cast<std::uint8_t>(r * 10)));
    run(table);
    EXPECT_TRUE(std::ranges::equal(engine.mixSetup->audioCalTable, table.encode()));
}

TEST_F(ScreenMessageHandlerTest, AMonitorTableItemThatChangesIsStoredAndSentToItsPanel) {
    struct Case {
        MonitorTableItemMessage item;
        Calls calls;
    };
    // The fourth number of SendAudioCal is the bit 1 << (index % 8): index 13 gives 32 and index
    // 63 gives 128. In rows 0 and 1 the first number is index / 8, so 13 goes to 1 and 63 to 7.
    // Rows 2 and 7 go to panel 8,6 and rows 3 and 6 to panel 9,7. The second case repeats the
    // first and must neither send nor mark the mix setup changed.
    const Case cases[] = {
        {{2, 7, 9}, {"SetMixSetupChanged()", "SendAudioCal(8,6,2,128,09)"}},
        {{2, 7, 9}, {}},  // the same value again: nothing
        {{0, 13, 1}, {"SetMixSetupChanged()", "SendAudioCal(1,1,0,32,01)"}},
        {{1, 63, 2}, {"SetMixSetupChanged()", "SendAudioCal(7,1,1,128,02)"}},
        {{3, 1, 3}, {"SetMixSetupChanged()", "SendAudioCal(9,7,3,2,03)"}},
        {{6, 5, 4}, {"SetMixSetupChanged()", "SendAudioCal(9,7,6,32,04)"}},
        {{7, 3, 5}, {"SetMixSetupChanged()", "SendAudioCal(8,6,7,8,05)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.describe());
        EXPECT_EQ(run(c.item), c.calls);
        // The table is kept with its type byte, then 64 bytes for each row: row 2, index 7 is at 1
        // + 128 + 7 = 136. The check also runs for the repeated item, whose value has to remain.
        EXPECT_EQ(engine.mixSetup->audioCalTable[1 + static_cast<std::size_t>(c.item.row) * 64 +
                                                 static_cast<std::size_t>(c.item.index)],
                  c.item.value);
    }
}

TEST_F(ScreenMessageHandlerTest, ARecallStartIsAnsweredWithTheWholeSnapshotArea) {
    // The head and each part get a pattern that can be recognised in the answer. Part values are p
    // * 5 + s cut to a byte, so they repeat after 256 parts, but neighbouring parts differ.
    engine.mixSetup->snapshotHeader = 0x0A0B0C0D;
    for (std::size_t p = 0; p < 69; ++p)
        for (std::size_t s = 0; s < 5; ++s)
            engine.mixSetup->snapshotParts[p][s].fill(static_cast<std::uint8_t>(p * 5 + s));
    const std::size_t from = screen.receivedCount();
    EXPECT_TRUE(run(RecallCommandMessage{2, {}}).empty());

    const auto answer = answerFrom(from);
    ASSERT_TRUE(answer);
    // One type byte, a head of 4 bytes and 69 * 5 parts of 58 bytes: 1 + 4 + 20010 = 20015.
    ASSERT_EQ(answer->bytes.size(), 20015u);
    EXPECT_EQ(answer->bytes[0], 20);
    const RecallBlockMessage* block = answer->as<RecallBlockMessage>();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->head(), 0x0A0B0C0D);
    for (std::size_t p = 0; p < 69; ++p)
        for (std::size_t s = 0; s < 5; ++s) {
            // Offsets in the block count from the head, without the type byte. The first and last
            // byte of each part are checked, which catches a wrong part size or gap: the last part
            // starts at 4 + 344 * 58 = 19956 and ends at 20013, the final byte of the block.
            const std::size_t at = 4 + (p * 5 + s) * 58;
            ASSERT_EQ(block->block[at], static_cast<std::uint8_t>(p * 5 + s)) << p << "/" << s;
            ASSERT_EQ(block->block[at + 57], static_cast<std::uint8_t>(p * 5 + s)) << p << "/" << s;
        }
}

TEST_F(ScreenMessageHandlerTest, AConverterRecordGoesToItsPanelAfterAPauseAndHoldsTheAesPanels) {
    ConverterConfigMessage config;
    config.record = arrayOf<20>(counting(20));  // panel ID: payload byte 3 = 3
    engine.traceOn = true;
    const std::uint64_t before = time->now();
    const Calls calls = run(config);
    // The handler's pause runs on the manual clock, so its length can be checked exactly and costs
    // no real time.
    EXPECT_EQ(time->now() - before, 50u);
    // The record goes to the console with its first, second and fourth byte replaced by 00, 23 and
    // 0B; the third, the panel ID, and the bytes from the fifth on are unchanged. now() is read
    // after the run, so the hold has to be counted from the end of the pause, not from the arrival
    // of the message.
    EXPECT_EQ(calls, (Calls{"SendConsoleMessage(00 23 03 0B 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14)",
                            "SetAesPanelHold(" + now() + ",6000)"}));
    ASSERT_EQ(engine.traces.size(), 2u);
    EXPECT_EQ(engine.traces[0], "SCREEN INCOMMING: l:21 d:27\n");
    EXPECT_EQ(engine.traces[1], "***nID:3,  c 19, m 18, 14, 15, 16, 17");
}

TEST_F(ScreenMessageHandlerTest, TracingNamesEveryIncomingMessageButThe4BandEq) {
    struct Case {
        Bytes payload;
        std::vector<std::string> traces;
    };
    Bytes longPage = bytesOf(PageMessage{1}.encode());
    longPage.push_back(0);
    // In the trace, l is the payload's length and d its first byte. The line is written for
    // refused messages too: the 9-byte page and the unknown type 200 are both named.
    const Case cases[] = {
        {bytesOf(PageMessage{1}.encode()), {"SCREEN INCOMMING: l:8 d:0\n"}},
        {longPage, {"SCREEN INCOMMING: l:9 d:0\n"}},
        {Bytes{200, 1}, {"SCREEN INCOMMING: l:2 d:200\n"}},
        {bytesOf(Eq4BandMessage{}.encode()), {}},
    };
    engine.traceOn = true;
    for (const Case& c : cases) {
        engine.traces.clear();
        run(c.payload);
        EXPECT_EQ(engine.traces, c.traces);
    }
    engine.traceOn = false;
    engine.traces.clear();
    run(PageMessage{1});
    EXPECT_TRUE(engine.traces.empty());
}

TEST_F(ScreenMessageHandlerTest, EventsCallTheEngineAsTheirCodeSays) {
    engine.selectedChannel = 10;  // bank 1, bit 0x04
    // 24 channels make three banks of 8. The fader command therefore goes to panels 0 and 2, skips
    // 1, which is absent, and skips 3, which is present but past the last bank. Panel 8 gets it
    // although it is not in the list of present panels.
    engine.channelCount = 24;
    engine.presentPanels = {{0, 0}, {2, 0}, {3, 0}};
    // Starts at 0 so that the replaced byte stands out: the selected channel's bit, 04, takes the
    // place of the first byte and the values 1 to 9 follow unchanged.
    Bytes ten = counting(10, 0);
    struct Case {
        const char* name;
        EventMessage event;
        Calls calls;
    };
    // What counts as on differs by code: the rev link takes 2 as on, while the fader command and
    // the DAW key option take just 1. A timecode value other than 2, 3 or 4 leaves the locked mode
    // alone and still turns the plug-in mode off. For the exit the pending flag is set before the
    // page changes and the mix is saved last. Code 51 is inside the accepted range and calls
    // nothing.
    const Case cases[] = {
        {"timecode LTC", EventMessage::withValue(0, 2),
         {"SetTimecodeLockedMode(1)", "SendTag140(1)", "SetPluginTimecodeMode4(0)"}},
        {"timecode MTC", EventMessage::withValue(0, 3),
         {"SetTimecodeLockedMode(0)", "SendTag140(0)", "SetPluginTimecodeMode4(0)"}},
        {"timecode plug-in", EventMessage::withValue(0, 4),
         {"SetTimecodeLockedMode(0)", "SendTag140(0)", "SetPluginTimecodeMode4(1)"}},
        {"timecode other", EventMessage::withValue(0, 1), {"SetPluginTimecodeMode4(0)"}},
        {"update 12", event(6), {"SetPendingUpdate(12)"}},
        {"update 14", event(10), {"SetPendingUpdate(14)"}},
        {"update 15", event(14), {"SetPendingUpdate(15)"}},
        {"update 16", event(17), {"SetPendingUpdate(16)"}},
        {"update 17", event(25), {"SetPendingUpdate(17)"}},
        {"update 18", event(39), {"SetPendingUpdate(18)"}},
        {"rev link on", event(7, {2}), {"SetRevLinkSwitch(1)"}},
        {"rev link off", event(7, {0}), {"SetRevLinkSwitch(0)"}},
        {"EQ state", event(11, {2, 5}), {"ReplyEqState(2,5)"}},
        {"dynamics state", event(12, {1, 0}), {"ReplyDynState(1,0)"}},
        {"DAW mode", event(13, {1}), {"SetDawMode(1)"}},
        {"second DAW mode", event(15, {0}), {"SetNDawMode(0)"}},
        {"channel command, one byte", event(18, {9}), {"SendGenericCommand(1,1,36,04)"}},
        {"channel command, ten bytes", event(18, ten), {"SendGenericCommand(1,1,36,04 01 02 03 04 05 06 07 08 09)"}},
        {"fader command on", event(27, {1}),
         {"SendGenericCommand(0,0,42,01)", "SendGenericCommand(2,0,42,01)", "SendGenericCommand(8,0,42,01)"}},
        {"fader command, 2 is not on", event(27, {2}),
         {"SendGenericCommand(0,0,42,00)", "SendGenericCommand(2,0,42,00)", "SendGenericCommand(8,0,42,00)"}},
        {"8T groups", event(40, {0, 0, 3, 1}), {"Set8TGroups(00 00 03 01)"}},
        {"DAW key option", event(43, {1}), {"SetDawKeyOption(1)"}},
        {"DAW key option, 2 is not on", event(43, {2}), {"SetDawKeyOption(0)"}},
        {"exit pending off", event(34, {0}), {"SetExitPending(0)"}},
        {"prepare for exit", event(5), {"SetExitPending(1)", "SetSelMode(0,0,0)", "SaveCurrentMixSetup()"}},
        {"gate/compressor", event(31), {"ToggleGateCompressor()", "GetDynStateRecord(-1)"}},
        {"unknown code 1", event(1, {1}), {}},
        {"unknown code 51", event(51, {1}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.event), c.calls);
    }
}

TEST_F(ScreenMessageHandlerTest, NoChannelCommandGoesOutWithoutASelectedChannel) {
    // Valid channels are 0 to 75. Besides the nearest values outside, -8 is tried because it
    // divides evenly by 8 and would give bank -1 with a valid bit.
    for (const int selected : {-1, -8, 76, 1000}) {
        SCOPED_TRACE(selected);
        engine.selectedChannel = selected;
        EXPECT_TRUE(run(event(18, {9})).empty());
        EXPECT_TRUE(run(event(20, {1})).empty());
    }
}

TEST_F(ScreenMessageHandlerTest, TheAesPanelCommandsGoToThePanelsThereAndNoteTheTime) {
    engine.presentPanels = {{0, 11}, {3, 11}};
    // The data is the panel, a selecting byte and then the values. With 4 as the second byte 19
    // bytes are sent, that byte and 18 values; with 1 it is 15, that byte and 14 values. The tail
    // has 20 values, more than either form takes, so the cut is visible.
    Bytes long19 = {3, 4};
    Bytes tail = counting(20, 0x30);
    long19.insert(long19.end(), tail.begin(), tail.end());
    Bytes short15 = long19;
    short15[1] = 1;
    struct Case {
        const char* name;
        EventMessage event;
        Calls sends;
    };
    const Case cases[] = {
        {"45 to every present panel 0-4", event(35, {7}),
         {"SendGenericCommand(0,11,45,07)", "SendGenericCommand(3,11,45,07)"}},
        {"46 to a present panel", event(36, {3, 9}), {"SendGenericCommand(3,11,46,09)"}},
        {"46 to an absent panel", event(36, {2, 9}), {}},
        {"47 of 19 bytes", event(37, long19),
         {"SendGenericCommand(3,11,47,04 " + hex(Bytes(tail.begin(), tail.begin() + 18)) + ")"}},
        {"47 of 15 bytes", event(37, short15),
         {"SendGenericCommand(3,11,47,01 " + hex(Bytes(tail.begin(), tail.begin() + 14)) + ")"}},
        {"47 to an absent panel", event(37, {4, 4}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls expected = c.sends;
        // The time is noted last, after the sends, and also when the panel is absent and nothing
        // was sent. now() is read before the run here, which works because these commands do not
        // move the manual clock.
        expected.push_back("SetAesPanelTime(" + now() + ")");
        EXPECT_EQ(run(c.event), expected);
    }
    engine.traceOn = true;
    engine.traces.clear();
    run(event(36, {3, 9}));
    // The line for the incoming message is traced first, so the command's own line is the last
    // one.
    EXPECT_EQ(engine.traces.back(), "*** bid   id:3, val:9");
}

TEST_F(ScreenMessageHandlerTest, AnExitPendingEventIsAnsweredOnlyWhenItSetsTheFlag) {
    const std::size_t from = screen.receivedCount();
    EXPECT_EQ(run(event(34, {0})), Calls{"SetExitPending(0)"});
    // A value of 2 counts as off, just as 0 does: the flag is set by 1 alone.
    EXPECT_EQ(run(event(34, {2})), Calls{"SetExitPending(0)"});
    EXPECT_TRUE(nothingSentSince(from));
}

TEST_F(ScreenMessageHandlerTest, AnExitWhoseSaveFailsIsNotAnswered) {
    engine.saveWrites = false;
    const std::size_t from = screen.receivedCount();
    // The calls are the same as for an exit whose save succeeds. The outcome shows in the missing
    // answer, so the screen is not told that the engine is ready to exit.
    EXPECT_EQ(run(event(5)), (Calls{"SetExitPending(1)", "SetSelMode(0,0,0)", "SaveCurrentMixSetup()"}));
    EXPECT_TRUE(nothingSentSince(from)) << "the mix is not on the disk";
}

TEST_F(ScreenMessageHandlerTest, AnsweredEventsSendTheirRecordToTheScreen) {
    // Read again before each of the three events, so that every answer is looked up from its own
    // start and not from that of an earlier one.
    std::size_t from = screen.receivedCount();
    run(event(5));
    auto answer = answerFrom(from);
    ASSERT_TRUE(answer && answer->as<EventMessage>());
    // The answer is a default event with just the code filled in. It does not echo the data: event
    // 34 is sent with 1 and its answer is still compared with the default data.
    EventMessage expected;
    expected.code = 5;
    EXPECT_EQ(*answer->as<EventMessage>(), expected);
    EXPECT_EQ(answer->bytes.size(), 272u);

    from = screen.receivedCount();
    run(event(34, {1}));
    answer = answerFrom(from);
    ASSERT_TRUE(answer && answer->as<EventMessage>());
    expected.code = 34;
    EXPECT_EQ(*answer->as<EventMessage>(), expected);

    from = screen.receivedCount();
    run(event(31));
    answer = answerFrom(from);
    ASSERT_TRUE(answer);
    const DynChannelMessage* dyn = answer->as<DynChannelMessage>();
    ASSERT_NE(dyn, nullptr);
    // Event 31 is answered with a dynamics record instead of an event. The engine is asked for it
    // with channel -1, and the same request here gives the record to compare with.
    EXPECT_EQ(*dyn, engine.GetDynStateRecord(-1));
}

TEST_F(ScreenMessageHandlerTest, AnOrdSwitchIsKeptForTheSelectedChannelStripAndSentToItsBank) {
    struct Case {
        const char* name;
        int selected;
        std::int32_t code;
        std::uint8_t value;
        Calls calls;
    };
    // Channel 10 is bank 1 with bit 0x04, and channel 63 is bank 7 with bit 0x80. Codes 20 and 21
    // go out as commands 37 and 38, and any value above 0 is sent as 01, as the 3 shows. Strips
    // from 64 up have no such switch, so nothing is sent or stored for them.
    const Case cases[] = {
        {"first switch on", 10, 20, 3, {"SendGenericCommand(1,1,37,04 01)", "SetMixSetupChanged()"}},
        {"first switch off", 10, 20, 0, {"SendGenericCommand(1,1,37,04 00)", "SetMixSetupChanged()"}},
        {"second switch on", 63, 21, 1, {"SendGenericCommand(7,1,38,80 01)", "SetMixSetupChanged()"}},
        {"a master strip has none", 64, 20, 1, {}},
        {"nor the last strip", 75, 21, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.selectedChannel = c.selected;
        const auto before = engine.mixSetup->toImage();
        EXPECT_EQ(run(event(c.code, {c.value})), c.calls);
        if (c.calls.empty()) {
            EXPECT_TRUE(engine.mixSetup->toImage() == before);
        } else {
            // The second index is the code minus 20, so code 20 is kept in byte 0 and code 21 in
            // byte 1 of the strip. The stored value is 0 or 1, not the value received.
            EXPECT_EQ(engine.mixSetup->channelPanelBytes[static_cast<std::size_t>(c.selected)]
                                                         [static_cast<std::size_t>(c.code - 20)],
                      c.value > 0 ? 1 : 0);
        }
    }
}

TEST_F(ScreenMessageHandlerTest, PreampCommandsPassToPreampLinkUnchanged) {
    // The fifth byte, 0xEE, marks the end of the command: PreampLink must get the first four bytes
    // and nothing after them. The engine itself is not called.
    EXPECT_TRUE(run(event(22, {3, 19, 2, 0x7F, 0xEE})).empty());
    EXPECT_EQ(nextAtPreampLink(), (Bytes{3, 19, 2, 0x7F}));
}

TEST_F(ScreenMessageHandlerTest, APreampAssignmentClearsTheRacksThenAssignsEachUnit) {
    engine.channelCount = 32;
    engine.presentPanels = {{0, 1}, {2, 1}, {3, 1}};
    // All zero: every present bank is cleared and PreampLink hears of all 16 units.
    EXPECT_EQ(run(event(23, Bytes(16, 0))),
              (Calls{"SendGenericCommand(0,1,41,FF 00)", "SendGenericCommand(2,1,41,FF 00)",
                     "SendGenericCommand(3,1,41,FF 00)"}));
    // A message holds the unit, the event code 23, a zero and the assigned value. Reading all 16
    // here also empties the link, so the loop after the second run does not meet these.
    for (std::uint8_t unit = 0; unit < 16; ++unit) EXPECT_EQ(nextAtPreampLink(), (Bytes{unit, 23, 0, 0}));

    // Two values share a panel, the odd one for the lower half of its bits and the even one for
    // the upper half: 5 is panel 2 with 0x0F and 4 is panel 1 with 0xF0. A unit left at 0 is
    // unassigned.
    Bytes assignment(16, 0);
    assignment[1] = 5;    // panel 2, odd: 0x0F
    assignment[4] = 4;    // panel 1, even: 0xF0, not present
    assignment[15] = 200;  // no such panel
    Calls expected{"SendGenericCommand(0,1,41,FF 00)", "SendGenericCommand(2,1,41,FF 00)",
                   "SendGenericCommand(3,1,41,FF 00)", "SendGenericCommand(2,1,41,0F 01)"};
    // Units 4 and 15 get no rack command: their panels are not there.
    for (const int unit : {1, 4, 15}) {
        // A unit with a non-zero value has its four slots selected even when its panel is absent,
        // and units at 0 get no select. For unit 1 the rack command comes before its selects.
        for (int slot = 0; slot < 4; ++slot)
            expected.push_back("SendPreampSelect(" + std::to_string(unit) + "," + std::to_string(slot) + ")");
    }
    EXPECT_EQ(run(event(23, assignment)), expected);
    for (std::uint8_t unit = 0; unit < 16; ++unit) {
        EXPECT_EQ(nextAtPreampLink(), (Bytes{unit, 23, 0, assignment[unit]}));
        EXPECT_EQ(engine.preamps.assignment[unit], assignment[unit]);
    }
}

TEST_F(ScreenMessageHandlerTest, APreampSlotStateKeepsThePreviousOneAndOnlyForUnitsAndSlotsThatExist) {
    const Bytes first = counting(12, 0x10);
    const Bytes second = counting(12, 0x80);
    // The event's data is the unit, the slot and then the 12 bytes of state.
    auto slotEvent = [](std::uint8_t unit, std::uint8_t slot, const Bytes& state) {
        Bytes data{unit, slot};
        data.insert(data.end(), state.begin(), state.end());
        return event(24, data);
    };
    // Unit 15, slot 3 is the last slot of the last unit. The second state moves the first into
    // previous, so two different patterns are needed to tell the two tables apart.
    EXPECT_EQ(run(slotEvent(15, 3, first)), (Calls{"SendPreampSelect(15,3)", "SendPreampState(15,3)"}));
    EXPECT_EQ(run(slotEvent(15, 3, second)), (Calls{"SendPreampSelect(15,3)", "SendPreampState(15,3)"}));
    EXPECT_EQ(engine.preamps.slotStates[15][3], arrayOf<12>(second));
    EXPECT_EQ(engine.preamps.previous[15][3], arrayOf<12>(first));

    // The copy is taken after the accepted events, so the refused ones must leave both the current
    // and the previous states as they are. Unit 16 and slot 4 are each one past the end.
    const CPreampTables before = engine.preamps;
    EXPECT_TRUE(run(slotEvent(16, 0, first)).empty());
    EXPECT_TRUE(run(slotEvent(0, 4, first)).empty());
    EXPECT_TRUE(run(slotEvent(255, 255, first)).empty());
    EXPECT_EQ(engine.preamps.slotStates, before.slotStates);
    EXPECT_EQ(engine.preamps.previous, before.previous);
}

TEST_F(ScreenMessageHandlerTest, APreampRefreshSendsTheStatesOfTheUnitsOnline) {
    // Any value but 0 counts as online, hence the -1. Each of the two units gets its four slots
    // sent, in order of unit and slot.
    engine.preamps.online[2] = 1;
    engine.preamps.online[9] = -1;
    EXPECT_EQ(run(event(26, {1})),
              (Calls{"SetPreampRefresh(1)", "SendPreampState(2,0)", "SendPreampState(2,1)", "SendPreampState(2,2)",
                     "SendPreampState(2,3)", "SendPreampState(9,0)", "SendPreampState(9,1)", "SendPreampState(9,2)",
                     "SendPreampState(9,3)"}));
    // Switching the refresh off just clears the flag: no states are sent, although units 2 and 9
    // are still online.
    EXPECT_EQ(run(event(26, {0})), Calls{"SetPreampRefresh(0)"});
}

TEST_F(ScreenMessageHandlerTest, TheDirectFaderSettingIsReadAnewAtItsEvent) {
    CCurrentUserRegistryObject user;
    struct Case {
        std::optional<int> stored;
        const char* on;
    };
    // The case without a stored value has to stay first, as the later ones write the setting and
    // nothing removes it again. A missing value means off, and any value but 0 means on, as the 7
    // shows.
    const Case cases[] = {{std::nullopt, "0"}, {1, "1"}, {0, "0"}, {7, "1"}};
    for (const Case& c : cases) {
        if (c.stored) {
            ASSERT_TRUE(user.WriteInt(SuiteRegistryKey, CScreenEventHandler::DirectFaderMdacValueName, *c.stored));
        }
        EXPECT_EQ(run(event(44)), (Calls{std::string("SetDirectFaderMdac(") + c.on + ")", "SetPendingUpdate(20)"}));
    }
}

TEST_F(ScreenMessageHandlerTest, APluginTextIsNarrowedToBytesWithItsTerminator) {
    struct Case {
        const char* name;
        EventMessage event;
        std::string sent;
    };
    EventMessage unterminated = event(48);
    // Characters are 16 bits with the low byte first, so writing the even bytes makes each one an
    // 'x' with a high byte of 0. This fills the data to its end and leaves no room for a
    // terminator; the handler then has to stop at the data's end and add the 00 itself.
    for (std::size_t i = 0; i < unterminated.data.size(); i += 2) unterminated.data[i] = 'x';
    const Case cases[] = {
        {"a text", EventMessage::withWideText(48, u"Play 1"), "50 6C 61 79 20 31 00"},
        {"the high byte goes", EventMessage::withWideText(48, u"\u0141\u00e9"), "41 E9 00"},
        {"an empty text", EventMessage::withWideText(48, u""), "00"},
        {"no terminator: the data's 130 characters", unterminated, hex(Bytes(130, 'x')) + " 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = time->now();
        const Calls calls = run(c.event);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], "SendPluginTextCommand(" + c.sent + ")");
        // Sending a text takes 10 on the manual clock, whatever the text's length, even for the
        // empty one.
        EXPECT_EQ(time->now() - before, 10u);
    }
}

TEST_F(ScreenMessageHandlerTest, AnExternalMonitorToggleChangesTheKeptRecordAndSendsIt) {
    // A reference into the mix setup, so the checks below see what the handler wrote without
    // fetching the record again.
    auto& record = engine.mixSetup->extMonRecord;
    const std::size_t from = screen.receivedCount();
    EXPECT_EQ(run(event(2, {5})), (Calls{"SetPendingUpdate(10)", "SetPendingUpdate(11)", "SetPendingUpdate(1)"}));
    // The sources start at byte 1, after the type byte, so source 5 is at byte 6. Byte 28 holds
    // the number of the source toggled.
    EXPECT_EQ(record[1 + 5], 1);
    EXPECT_EQ(record[28], 5);
    const auto sent = answerFrom(from);
    ASSERT_TRUE(sent);
    const ExtMonMessage* extMon = sent->as<ExtMonMessage>();
    ASSERT_NE(extMon, nullptr);
    // The screen is sent the kept record after the change, byte for byte, so its display and the
    // mix setup agree.
    EXPECT_TRUE(std::ranges::equal(sent->bytes, record));

    run(event(2, {19}));  // beyond the sources: the show flag
    EXPECT_EQ(CExtMonSources(record).GetShow(), 1);
}
