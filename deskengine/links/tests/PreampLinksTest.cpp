// The two preamplifier links: PreampLink's presence and settings records becoming the engine's
// preamplifier tables, PreampHuiLink's slot changes becoming control bytes for PreampLink and a
// slot event for DeskScreen, and what either refuses.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "deskengine/links/PreampHuiLink.h"
#include "deskengine/links/PreampLink.h"
#include "deskengine/links/PreampTables.h"
#include "deskengine/links/tests/FakeScreenLinkEngine.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/preamp/PreampHuiClient.h"
#include "testkit/preamp/PreampLinkClient.h"
#include "testkit/screen/FakeDeskScreen.h"

namespace korvane {
namespace {

using testkit::eventually;
using testkit::FakeDeskScreen;
using testkit::PreampHuiClient;
using testkit::PreampLinkClient;
using testsupport::FakeScreenLinkEngine;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;
using Entry = CPreampTables::SlotState;
using namespace std::chrono_literals;

constexpr auto kWithin = 20s;

// Model A (mic) entry: gain step, switches 1-5; model B (line): gain step, switches 1-2.
Entry Mic(int gain, int s1 = 0, int s2 = 0, int s3 = 0, int s4 = 0, int s5 = 0) {
    // An entry holds both inputs side by side: byte 0 is 1 for the mic and 0 for the line, bytes
    // 1-6 belong to the mic and bytes 7-9 to the line.
    Entry e{};
    e[0] = 1;
    e[1] = static_cast<std::uint8_t>(gain);
    e[2] = static_cast<std::uint8_t>(s1);
    e[3] = static_cast<std::uint8_t>(s2);
    e[4] = static_cast<std::uint8_t>(s3);
    e[5] = static_cast<std::uint8_t>(s4);
    e[6] = static_cast<std::uint8_t>(s5);
    return e;
}
Entry Line(int gain, int s1 = 0, int s2 = 0) {
    Entry e{};
    e[7] = static_cast<std::uint8_t>(gain);
    e[8] = static_cast<std::uint8_t>(s1);
    e[9] = static_cast<std::uint8_t>(s2);
    return e;
}

// The mode byte (mic) and gain byte (line) carry gain + 3 in the low nibble with switches above
// it: mic gain 10 gives 13, line gain 4 gives 7. The status byte is 35 for a mic and 3 for a line,
// plus 8 for mic switch 5 and 0x40 for mic switch 4. The HUI gain is the mic step + 4 but the line
// step unchanged, so 10 goes as 14 and 4 as 4.
TEST(PreampTablesTest, EntriesPackIntoTheControlBytesTheHuiStateAndThePanelDisplay) {
    struct Case {
        const char* what;
        Entry entry;
        std::uint8_t status, mode, gain, huiFlags, huiGain;
        // The slot picks one of four bits in the panel's first byte, and an even card moves it up
        // by four: card 2, slot 2 gives 0x40, card 3, slot 3 gives 0x08.
        int card, slot;
        std::array<std::uint8_t, 3> panel;
    } cases[] = {
        {"mic, gain 10 shows 26 and goes as 14", Mic(10), 35, 13, 3, 0x20, 14, 1, 0, {0x01, 26, 0}},
        {"mic, every switch; even card, slot 2", Mic(0, 1, 1, 1, 1, 1), 35 | 8 | 0x40, 3 | 0x70, 3, 0x3F, 4, 2, 2,
         {0x40, 1, 0x0F}},
        {"mic, switch 5 alone", Mic(3, 0, 0, 0, 0, 1), 35 | 8, 6, 3, 0x22, 7, 3, 3, {0x08, 8, 0x02}},
        {"line, gain 4 shows 25", Line(4), 3, 3, 7, 0x00, 4, 1, 1, {0x02, 25, 0}},
        {"line, both switches", Line(1, 1, 1), 3, 3, 4 | 0x60, 0x18, 1, 4, 0, {0x10, 7, 0x08}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CPreampTables::StatusByte(c.entry), c.status);
        EXPECT_EQ(CPreampTables::ModeByte(c.entry), c.mode);
        EXPECT_EQ(CPreampTables::GainByte(c.entry), c.gain);
        EXPECT_EQ(CPreampTables::HuiStateOf(c.entry).flags, c.huiFlags);
        EXPECT_EQ(CPreampTables::HuiStateOf(c.entry).gain, c.huiGain);
        EXPECT_EQ(CPreampTables::PanelSelectData(c.entry, c.card, c.slot), c.panel);
    }
}

TEST(PreampTablesTest, AReportReadsBackIntoTheEntryItWasPackedFrom) {
    for (const Entry& entry : {Mic(10, 1, 0, 1, 0, 1), Mic(0, 0, 1, 0, 1, 0), Line(4, 1, 0), Line(0, 0, 1)}) {
        const std::array<std::uint8_t, 3> block{CPreampTables::ModeByte(entry), 0x7F, CPreampTables::GainByte(entry)};
        Entry read = CPreampTables::FromReport(block, CPreampTables::StatusByte(entry));
        // The report carries both gains whatever the input; the engine's entry keeps what it read.
        Entry expected = entry;
        // Mic status 35 and line status 3 both end in these two bits, whatever the switches, so
        // one expected value serves both inputs.
        expected[11] = 3;  // the status byte's value bits
        EXPECT_EQ(read, expected);
    }
    const std::array<std::uint8_t, 3> outOfRange{0x0F, 0x7F, 0x0F};
    // The low nibble less 3 is the step. 15 - 3 = 12 is out of range on either input and reads as
    // step 0.
    const Entry read = CPreampTables::FromReport(outOfRange, 0);
    EXPECT_EQ(read[1], 0) << "mic nibble 15: 12 is no step";
    EXPECT_EQ(read[7], 0) << "line nibble 15: 12 is no step";
}

// The engine's PreampLink (5509) and PreampHuiLink (5511) servers with the programs' doubles
// connected, and its link to a fake DeskScreen, over a fake engine. Time is a manual clock.
class PreampLinksTest : public testing::Test {
protected:
    // Both servers have to listen before the doubles connect. The last wait is for the server
    // side, because a client's connect can complete before the server has taken the connection.
    PreampLinksTest() {
        EXPECT_TRUE(engine.preampSocket.StartServer(PreampLinkClient::kBasePort));
        EXPECT_TRUE(huiSocket.StartServer(PreampHuiClient::kBasePort));
        EXPECT_TRUE(engine.screenSocket.Open(FakeDeskScreen::kBasePort, "LocalHost", 0));
        EXPECT_TRUE(screen.waitForConnection(kWithin));
        EXPECT_TRUE(preampLink.connect(kWithin));
        EXPECT_TRUE(hui.connect(kWithin));
        EXPECT_TRUE(eventually([&] { return engine.preampSocket.IsOpen() && huiSocket.IsOpen(); }));
        // The manual clock starts only once the connections are up. Its 100,000 ms leave room for
        // the earlier times derived from it, such as 5000 ms ago.
        time.emplace(100'000);
    }
    // Ends the manual clock before the members are destroyed, so the sockets and doubles shut down
    // without it.
    ~PreampLinksTest() override { time.reset(); }

    // PreampLink sends the records; one service pass; what the engine was asked to do.
    Calls FromPreampLink(const std::vector<Bytes>& records) {
        for (const Bytes& record : records) EXPECT_TRUE(preampLink.sendBytes(record));
        // Waiting for all the records makes the result one pass over a known queue. The count must
        // match exactly, so the queue has to be empty on entry, and more than 25 records would not
        // fit in the one pass.
        EXPECT_TRUE(eventually([&] { return engine.preampSocket.GetPacketCount() == static_cast<int>(records.size()); }));
        CPreampLink::Service(engine.preampSocket, engine, preampRefused);
        return engine.takeCalls();
    }
    Calls FromHui(const Bytes& packet) {
        EXPECT_TRUE(hui.sendBytes(packet));
        EXPECT_TRUE(eventually([&] { return huiSocket.GetPacketCount() == 1; }));
        CPreampHuiLink::Service(huiSocket, engine, huiRefused);
        return engine.takeCalls();
    }
    static Bytes Presence(std::uint8_t unit, bool online) {
        const ByteArray bytes = PreampStatusRecord::presence(unit, online).encode();
        return {bytes.begin(), bytes.end()};
    }
    // Lays out a settings record: unit, kind, four blocks of three bytes from byte 2, then four
    // status bytes from byte 14. Slot 2 therefore fills bytes 8-10 and byte 16. The packing
    // functions build this input, so their own values are pinned by PreampTablesTest instead.
    static Bytes Report(std::uint8_t unit, const std::array<Entry, 4>& entries) {
        Bytes bytes(PreampStatusRecord::kLength, 0);
        bytes[0] = unit;
        bytes[1] = PreampStatusRecord::Settings;
        for (std::size_t s = 0; s < 4; ++s) {
            bytes[2 + 3 * s] = CPreampTables::ModeByte(entries[s]);
            bytes[3 + 3 * s] = 0x7F;
            bytes[4 + 3 * s] = CPreampTables::GainByte(entries[s]);
            bytes[14 + s] = CPreampTables::StatusByte(entries[s]);
        }
        return bytes;
    }
    // Control packets PreampLink received from index `from` on, as "unit,control,slot,value".
    std::vector<std::string> ControlsSince(std::size_t from, std::size_t count) {
        // Waits for at least `count` packets but returns everything from `from` on, so one packet
        // too many shows up in the comparison. With a count of 0 the wait is met at once.
        EXPECT_TRUE(eventually([&] { return preampLink.receivedCount() >= from + count; }))
            << preampLink.receivedCount() << " of " << from + count;
        std::vector<std::string> out;
        const auto all = preampLink.received();
        for (std::size_t i = from; i < all.size(); ++i)
            out.push_back(std::to_string(all[i].unit) + "," + std::to_string(all[i].code) + "," +
                          std::to_string(all[i].channel) + "," + std::to_string(all[i].value));
        return out;
    }

    // Declared first, so it is built before the members that use ports and destroyed after them.
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    FakeDeskScreen screen;
    FakeScreenLinkEngine engine;
    CSocketComms huiSocket;
    PreampLinkClient preampLink;
    PreampHuiClient hui;
    CRefusedPacketLog preampRefused{"PreampLink"};
    CRefusedPacketLog huiRefused{"PreampHuiLink"};
    std::optional<testkit::ManualTime> time;
};

TEST_F(PreampLinksTest, AUnitComingOnlineIsSentItsAssignmentAndGoingOfflineForgetsItsReports) {
    engine.preamps.assignment[3] = 5;
    EXPECT_EQ(FromPreampLink({Presence(3, true)}), Calls{});
    // Control 23 carries the unit's assignment, here 5, with slot 0.
    EXPECT_EQ(ControlsSince(0, 1), (std::vector<std::string>{"3,23,0,5"}));
    EXPECT_EQ(engine.preamps.online[3], 1);
    EXPECT_EQ(FromPreampLink({Presence(3, true)}), Calls{}) << "no change, nothing sent";

    const std::array<Entry, 4> state{Mic(4), Line(2), Mic(0, 1), Line(0)};
    EXPECT_EQ(FromPreampLink({Report(3, state)}),
              (Calls{"SendPreampSelect(3,0)", "SendPreampState(3,0)", "SendPreampSelect(3,1)", "SendPreampState(3,1)",
                     "SendPreampSelect(3,2)", "SendPreampState(3,2)", "SendPreampSelect(3,3)", "SendPreampState(3,3)"}));
    Entry reported = Mic(0, 1);
    reported[11] = 3;  // the status byte's value bits
    EXPECT_EQ(engine.preamps.slotStates[3][2], reported);
    EXPECT_EQ(FromPreampLink({Report(3, state)}), Calls{}) << "the same report again";

    std::array<Entry, 4> oneBit = state;
    // Line switch 1 of slot 1: its gain byte goes from 2 + 3 = 5 to 0x45, and only that slot is
    // passed on.
    oneBit[1][8] = 1;
    EXPECT_EQ(FromPreampLink({Report(3, oneBit)}), (Calls{"SendPreampSelect(3,1)", "SendPreampState(3,1)"}));

    // The records are handled in arrival order within the pass. Going offline drops what was
    // remembered, so all four slots count as changed although this very report came in just
    // before.
    EXPECT_EQ(FromPreampLink({Presence(3, false), Presence(3, true), Report(3, oneBit)}),
              (Calls{"SendPreampSelect(3,0)", "SendPreampState(3,0)", "SendPreampSelect(3,1)", "SendPreampState(3,1)",
                     "SendPreampSelect(3,2)", "SendPreampState(3,2)", "SendPreampSelect(3,3)", "SendPreampState(3,3)"}))
        << "back online with the same state: a change again";
    // Index 1 is the assignment sent when the unit came back. Finding a single packet here also
    // shows that the repeated presence above sent none.
    EXPECT_EQ(ControlsSince(1, 1), (std::vector<std::string>{"3,23,0,5"}));
}

TEST_F(PreampLinksTest, WhatIsNoStatusRecordIsRefusedAndLoggedAndOtherKindsTraced) {
    testkit::EventLogCapture log;
    Bytes unit16 = Presence(0, true);
    unit16[0] = 16;
    Bytes shortReport = Report(1, {Mic(1), Mic(1), Mic(1), Mic(1)});
    // 18 bytes still hold every field Report writes, bytes 0-17, yet the record is refused for its
    // length and no slot changes.
    shortReport.resize(18);
    EXPECT_EQ(FromPreampLink({unit16, shortReport, Bytes{2, 2}}), Calls{});
    EXPECT_EQ(engine.preamps.online, (std::array<std::int32_t, 16>{}));
    EXPECT_EQ(engine.preamps.slotStates[1][0], Entry{});
    EXPECT_EQ(preampRefused.GetRefusedCount(), 3u);
    EXPECT_TRUE(log.contains("Refused a packet on the PreampLink link: ")) << "one warning";
    // The manual clock stands still, so all three refusals fall within one quiet time: each is
    // counted, only the first is logged.
    EXPECT_EQ(log.entries().size(), 1u) << "the next two within the quiet time";

    Bytes meters = Presence(2, true);
    meters[1] = PreampStatusRecord::Meters;
    EXPECT_EQ(FromPreampLink({meters}), Calls{});
    EXPECT_EQ(engine.traces, (std::vector<std::string>{"Unknown Q290 Control: 3\n"}));
}

TEST_F(PreampLinksTest, APassTakesAtMost25Records) {
    std::vector<Bytes> records;
    // Records 16-25 repeat units 0-9 with the state they already have; they change nothing but
    // still count towards the 25.
    for (int i = 0; i < 26; ++i) records.push_back(Presence(static_cast<std::uint8_t>(i % 16), i % 2 == 0));
    for (const Bytes& record : records) ASSERT_TRUE(preampLink.sendBytes(record));
    ASSERT_TRUE(eventually([&] { return engine.preampSocket.GetPacketCount() == 26; }));
    EXPECT_TRUE(CPreampLink::Service(engine.preampSocket, engine, preampRefused));
    EXPECT_EQ(engine.preampSocket.GetPacketCount(), 1);
    // True means the pass took a record, not that more are waiting: this one takes the last, and
    // the next finds the queue empty.
    EXPECT_TRUE(CPreampLink::Service(engine.preampSocket, engine, preampRefused));
    EXPECT_FALSE(CPreampLink::Service(engine.preampSocket, engine, preampRefused));
}

// A packet is unit, slot, key, value. Changes go out on control 17 with the mode byte, 65 with the
// gain byte and 19 with the status byte: gain 14 on a mic is step 14 - 4 = 10, sent as 10 + 3 =
// 13. An input change sends the status byte first, then the byte with the new input's gain. A bad
// input value or a mic switch on a line is answered with the slot's state; a gain out of range
// gets no answer.
TEST_F(PreampLinksTest, HuiKeysChangeTheSlotTellPreampLinkAndDeskScreen) {
    struct Case {
        const char* what;
        Entry before;
        // A key's meaning depends on the input: 8 is switch 4 on a mic but switch 1 on a line,
        // while 10 is switch 2 on both. Key 6 takes 2 as on and 1 as off, where 8, 9 and 10 take 1
        // as on.
        std::uint8_t key, value;
        std::vector<std::string> controls;  // to PreampLink, "unit,control,slot,value"
        Entry after;                        // sent to DeskScreen as event 22 when it changed
        Calls calls;
    } cases[] = {
        {"gain 14 on a mic: step 10", Mic(2), 11, 14, {"5,17,1,13"}, Mic(10), {"SendPreampSelect(5,1)"}},
        {"gain 3 on a mic: below the steps", Mic(2), 11, 3, {}, Mic(2), {}},
        {"gain equal to the step", Mic(2), 11, 6, {}, Mic(2), {}},
        {"gain 4 on a line", Line(1), 11, 4, {"5,65,1,7"}, Line(4), {"SendPreampSelect(5,1)"}},
        {"gain 5 on a line: above the steps", Line(1), 11, 5, {}, Line(1), {}},
        {"input to line", Mic(2), 5, 1, {"5,19,1,3", "5,65,1,3"}, [] { Entry e = Mic(2); e[0] = 0; return e; }(), {"SendPreampState(5,1)", "SendPreampSelect(5,1)"}},
        {"input to mic", Line(0), 5, 0, {"5,19,1,35", "5,17,1,3"}, Mic(0), {"SendPreampState(5,1)", "SendPreampSelect(5,1)"}},
        {"input value 2: the state sent back", Mic(2), 5, 2, {}, Mic(2), {"SendPreampState(5,1)"}},
        {"mic switch 5 by value 2", Mic(2), 6, 2, {"5,19,1,43"}, Mic(2, 0, 0, 0, 0, 1), {"SendPreampSelect(5,1)"}},
        {"mic switch 5: value 1 is off", Mic(2), 6, 1, {}, Mic(2), {}},
        {"mic switch 4", Mic(2), 8, 1, {"5,19,1,99"}, Mic(2, 0, 0, 0, 1), {"SendPreampSelect(5,1)"}},
        {"mic switch 1", Mic(2), 9, 1, {"5,17,1,69"}, Mic(2, 1), {"SendPreampSelect(5,1)"}},
        {"mic switch 3 off already", Mic(2), 7, 0, {}, Mic(2), {}},
        {"mic switch 2", Mic(2), 10, 1, {"5,17,1,37"}, Mic(2, 0, 1), {"SendPreampSelect(5,1)"}},
        {"line switch 2", Line(1), 10, 1, {"5,65,1,36"}, Line(1, 0, 1), {"SendPreampSelect(5,1)"}},
        {"line switch 1", Line(1), 8, 1, {"5,65,1,68"}, Line(1, 1), {"SendPreampSelect(5,1)"}},
        {"a mic switch on a line: the state sent back", Line(1), 9, 1, {}, Line(1), {"SendPreampState(5,1)"}},
    };
    // Both settings are needed, since keys are ignored while refresh is off or the unit is
    // offline.
    engine.preamps.refresh = true;
    engine.preamps.online[5] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.preamps.slotStates[5][1] = c.before;
        // The doubles keep what they received in earlier cases, so each case looks only from these
        // counts on.
        const std::size_t controlsFrom = preampLink.receivedCount();
        const std::size_t screenFrom = screen.receivedCount();
        EXPECT_EQ(FromHui({5, 1, c.key, c.value}), c.calls);
        EXPECT_EQ(engine.preamps.slotStates[5][1], c.after);
        EXPECT_EQ(ControlsSince(controlsFrom, c.controls.size()), c.controls);
        if (c.after != c.before) {
            const auto event = screen.waitForEvent(22, kWithin, screenFrom);
            ASSERT_TRUE(event);
            // Two bytes for unit and slot, then the 12-byte entry.
            EXPECT_EQ(event->argument, 14);
            EXPECT_EQ(Bytes(event->data.begin(), event->data.begin() + 2), (Bytes{5, 1}));
            EXPECT_EQ(Bytes(event->data.begin() + 2, event->data.begin() + 14), Bytes(c.after.begin(), c.after.end()));
            EXPECT_EQ(engine.preamps.previous[5][1], c.after);
        }
    }
}

TEST_F(PreampLinksTest, HuiKeysAreIgnoredWithoutRefreshOfflineOrEchoingTheEnginesOwnState) {
    testkit::EventLogCapture log;
    engine.preamps.slotStates[2][0] = Mic(2);
    // A valid key, mic switch 1 on. Each case below breaks a single condition, so each reason for
    // ignoring it is tested alone.
    const Bytes key{2, 0, 9, 1};
    struct Case {
        const char* what;
        bool refresh;
        int online;
        std::uint64_t sentAgoMs;
    } cases[] = {
        {"refresh off", false, 1, 5000},
        {"unit offline", true, 0, 5000},
        {"state sent 1000 ms ago", true, 1, 1000},
        {"state sent 1 ms ago", true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.preamps.refresh = c.refresh;
        engine.preamps.online[2] = c.online;
        engine.preamps.lastStateSentMs[2][0] = time->now() - c.sentAgoMs;
        EXPECT_EQ(FromHui(key), Calls{});
        EXPECT_EQ(engine.preamps.slotStates[2][0], Mic(2));
    }
    // The last case left refresh on and the unit online, so only the time differs: a key 1000 ms
    // after the state was sent still counts as an echo, one at 1001 ms is acted on.
    engine.preamps.lastStateSentMs[2][0] = time->now() - 1001;
    EXPECT_EQ(FromHui(key), Calls{"SendPreampSelect(2,0)"});
    EXPECT_TRUE(log.entries().empty()) << "ignored, not refused";

    // Each packet breaks one limit: unit 0-15, slot 0-3, key no higher than 11, length of four
    // bytes.
    for (const Bytes& bad : {Bytes{16, 0, 9, 1}, Bytes{2, 4, 9, 1}, Bytes{2, 0, 12, 1}, Bytes{2, 0, 9}}) {
        EXPECT_EQ(FromHui(bad), Calls{});
    }
    EXPECT_EQ(huiRefused.GetRefusedCount(), 4u);
    EXPECT_TRUE(log.contains("Refused a packet on the PreampHuiLink link: "));
}

}  // namespace
}  // namespace korvane
