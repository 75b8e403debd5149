// The console's commands message: what each sub-type stores in the mix setup, tells DeskScreen
// and the panel refresh, and what it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/wire/DeskRecords.h"
#include "deskengine/engine/ConsoleCommands.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "platform/system/EventLog.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Braced byte lists do not accept an int that may not fit, so indexes and values are narrowed here
// first.
std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v); }
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Puts a six-byte header before the data: sub-type in byte 4, form in byte 5, first data byte at
// 6. Byte 0 is the length including itself, so it is filled in once the data is in place; a
// message with an index and a value gets 8.
ConsoleMessage Commands(int subType, int form, Bytes data) {
    Bytes bytes{0, 0x73, 9, 7, static_cast<std::uint8_t>(subType), static_cast<std::uint8_t>(form)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    return ConsoleMessage::FromBytes(bytes);
}
// Form 2 carries one index and one value, where form 0 carries the whole block of a sub-type.
ConsoleMessage Single(int subType, int index, int value) { return Commands(subType, 2, {Byte(index), Byte(value)}); }
Bytes Series(int count, int first) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(first + i));
    return out;
}

// The links hold pointers and lambdas into this fixture, so the commands object is declared last:
// it is built after everything it refers to and destroyed before it.
class ConsoleCommandsTest : public ::testing::Test {
protected:
    ConsoleCommandsTest() {
        CConsoleCommands::Links links;
        links.mixSetup = mix.get();
        links.toScreen = [this](std::span<const std::uint8_t> b) { screen.emplace_back(b.begin(), b.end()); };
        links.setPending = [this](int update) { pending.push_back(update); };
        links.talkback = &state;
        links.sendButtonStates = [this](const ConsoleMessage& m) { calls.push_back("buttons " + std::to_string(m.ByteAt(6))); };
        links.getSelMode = [this] { return selMode; };
        links.setSelMode = [this](int mode) { calls.push_back("mode " + std::to_string(mode)); };
        links.markMixChanged = [this] { mixChanged = 1; };
        commands = std::make_unique<CConsoleCommands>(std::move(links));
        // The reset makes the first full report of each sub-type be passed over, so tests that
        // need one stored send it twice or clear the marks.
        commands->ResetDesk();
    }
    // Empties the records first, so that they show only what this message caused. The mix setup
    // and the talkback state are not cleared and carry over from one call to the next.
    bool Handle(const ConsoleMessage& m) {
        screen.clear();
        pending.clear();
        calls.clear();
        mixChanged = 0;
        return commands->OnCommandsMessage(m);
    }
    const CStripState& Block() const { return mix->commandsBlock; }

    testkit::ScopedSuite suite;
    std::unique_ptr<MixSetupRecord> mix = MixSetupRecord::CreateNew();
    std::vector<Bytes> screen;
    std::vector<int> pending;
    std::vector<std::string> calls;
    MdacEngineState state;
    std::array<std::uint8_t, 64>& talkback = state.revAuxBuffer;
    // Read by the commands through getSelMode. A mode change is only recorded and does not come
    // back here, so a test sets the current mode itself.
    int selMode = 0;
    std::int32_t mixChanged = 0;
    std::unique_ptr<CConsoleCommands> commands;
};

TEST_F(ConsoleCommandsTest, TheFirstFullReportAfterADeskResetIsPassedOverAndTheSecondStored) {
    struct Case {
        int subType;
        Bytes data;
        std::size_t at;
    } cases[] = {{0, {0x81, 0x42, 0x07}, 16}, {1, Series(24, 40), 19}, {2, Series(8, 100), 8}};
    // Each sub-type has a skip of its own: sub-type 1 is still passed over once after sub-type 0
    // has been stored. The blocks lie at bytes 16 to 18, 19 to 42 and 8 to 15.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subType);
        const CStripState before = Block();
        EXPECT_TRUE(Handle(Commands(c.subType, 0, c.data)));
        EXPECT_EQ(Block(), before) << "the panels' power-up state";
        EXPECT_TRUE(screen.empty());
        // The change mark is set even though the report was passed over and the block is as
        // before.
        EXPECT_EQ(mixChanged, 1);
        EXPECT_TRUE(Handle(Commands(c.subType, 0, c.data)));
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), Block().bytes.begin() + static_cast<std::ptrdiff_t>(c.at)));
        ASSERT_EQ(screen.size(), 1u);
        // The screen gets the whole block behind a leading 1, not just the part that came in.
        EXPECT_EQ(screen[0], Join(Bytes{1}, Bytes(Block().bytes.begin(), Block().bytes.end())));
    }
}

TEST_F(ConsoleCommandsTest, SingleValuesAreStoredAndEchoedAndIndexesBeyondTheirBlockRefused) {
    testkit::EventLogCapture log;
    struct Case {
        int subType, index, value;
        std::size_t at;
        std::uint8_t stored;
        bool taken;
    } cases[] = {
        {0, 9, 5, 17, 0x02, true},    // any non-zero value sets the bit
        {0, 23, 1, 18, 0x80, true},
        {0, 23, 0, 18, 0x00, true},
        {1, 23, 77, 42, 77, true},
        {2, 7, 3, 15, 3, true},
        {0, 24, 1, 0, 0, false},
        {1, 24, 1, 0, 0, false},
        {2, 8, 1, 0, 0, false},
        {2, 255, 1, 0, 0, false},
    };
    // Sub-type 0 packs 24 switches into three bytes: index 9 is byte 16 + 9 / 8 = 17, bit 1, so
    // 0x02; index 23 is byte 18, bit 7, so 0x80. The other two store a byte per index: 19 + 23 =
    // 42 and 8 + 7 = 15.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.subType) + " index " + std::to_string(c.index));
        const CStripState before = Block();
        const std::size_t errors = log.entries().size();
        // A refused index still returns true, since the message was one of this handler's; the
        // refusal shows in the single log entry.
        EXPECT_TRUE(Handle(Single(c.subType, c.index, c.value)));
        if (!c.taken) {
            EXPECT_EQ(Block(), before);
            EXPECT_TRUE(screen.empty());
            EXPECT_EQ(mixChanged, 0);
            EXPECT_EQ(log.entries().size(), errors + 1);
            continue;
        }
        EXPECT_EQ(Block().bytes[c.at], c.stored);
        ASSERT_EQ(screen.size(), 1u);
        EXPECT_EQ(screen[0].size(), 16u);
        EXPECT_EQ(screen[0][4], c.subType);
        EXPECT_EQ(screen[0][8], c.index);
        // The echo carries the value as it was sent, 5 in the first case, although only one bit
        // was stored.
        EXPECT_EQ(screen[0][12], c.value);
        EXPECT_EQ(mixChanged, 1);
    }
}

TEST_F(ConsoleCommandsTest, MessagesShorterThanTheirValuesChangeNothing) {
    // With the skip marks cleared, the full reports below can only be turned down for their
    // length, not as the first after the reset.
    commands->m_bSkipFull.fill(0);
    const CStripState before = Block();
    // Each message lacks at least one byte: an index without its value, 23 values of 24, 7 of 8, 2
    // of 3, one button byte of two, and no byte at all for sub-types 9 and 17.
    for (const ConsoleMessage& m : {Commands(0, 2, {5}), Commands(1, 0, Series(23, 1)), Commands(2, 0, Series(7, 1)),
                                    Commands(0, 0, {1, 2}), Commands(7, 0, {1}), Commands(9, 0, {}), Commands(17, 0, {})}) {
        EXPECT_TRUE(Handle(m));
        EXPECT_EQ(mixChanged, 0);
        EXPECT_TRUE(screen.empty() && pending.empty() && calls.empty());
    }
    EXPECT_EQ(Block(), before);
}

TEST_F(ConsoleCommandsTest, TalkbackTakesOnlyWhatTheMessageHoldsAndAtMostTwelveBytes) {
    // The filler shows where writing stopped: after 3 bytes in the first message, and after 12 of
    // the 20 in the second.
    talkback.fill(0xEE);
    EXPECT_TRUE(Handle(Commands(8, 0, {1, 2, 3})));
    EXPECT_EQ(Bytes(talkback.begin(), talkback.begin() + 5), (Bytes{1, 2, 3, 0xEE, 0xEE}));
    // The length is 12 although only three bytes came.
    EXPECT_EQ(state.revAuxLength, 12);
    EXPECT_EQ(pending, std::vector<int>{3});
    EXPECT_TRUE(Handle(Commands(8, 2, Series(20, 1))));
    EXPECT_EQ(Bytes(talkback.begin(), talkback.begin() + 13), Join(Series(12, 1), Bytes{0xEE}));
}

TEST_F(ConsoleCommandsTest, TheSelectionModeByteSelectsAModeUnlessItIsAlreadyOn) {
    struct Case {
        int request, current;
        std::vector<std::string> calls;
    } cases[] = {{0, 0, {"mode 0"}}, {2, 1, {"mode 5"}}, {2, 5, {}}, {3, 5, {"mode 10"}}, {3, 10, {}}, {1, 0, {}}, {7, 0, {}}};
    // Request 0 gives mode 0 even when that is the current one. Requests 2 and 3 give modes 5 and
    // 10 unless already on, and 1 and 7 select nothing. The change mark is set in all these cases.
    for (const Case& c : cases) {
        selMode = c.current;
        EXPECT_TRUE(Handle(Commands(9, 0, {Byte(c.request)})));
        EXPECT_EQ(calls, c.calls) << "request " << c.request << " in mode " << c.current;
        EXPECT_EQ(mixChanged, 1);
    }
    EXPECT_TRUE(Handle(Commands(7, 0, {0x21, 0x80})));
    EXPECT_EQ(calls, std::vector<std::string>{"buttons 33"});
    // Sub-type 3 is not handled here, which the false result tells the caller.
    EXPECT_FALSE(Handle(Commands(3, 0, {1, 2})));
    EXPECT_EQ(mixChanged, 0);
}

TEST_F(ConsoleCommandsTest, ExternalMonitorsOffClearTheSourcesAndLightOnlyARememberedSource) {
    struct Case {
        const char* what;
        std::uint8_t remembered;
        int lit;  // the one source lit afterwards, -1 none
    } cases[] = {{"source 12 remembered", 12, 12}, {"none", 255, -1}, {"a byte naming no source", 200, -1},
                 {"a byte naming no grouped source", 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& record = mix->extMonRecord;
        record.fill(0);
        record[0] = 25;
        record[1] = 1;  // on
        for (std::size_t s = 4; s < 20; ++s) record[s] = 1;
        record[28] = c.remembered;
        // Bit 0 of 0x06 is clear, which switches the monitors off; bits 1 and 2 are set and become
        // the options in bytes 2 and 3.
        EXPECT_TRUE(Handle(Commands(17, 0, {0x06})));
        // Source n has its flag in byte n + 1, so the remembered source 12 lights byte 13. The
        // values 255, 200 and 1 leave all sixteen flags at 0.
        for (int source = 3; source < 19; ++source)
            EXPECT_EQ(record[static_cast<std::size_t>(source + 1)], source == c.lit ? 1 : 0) << "source " << source;
        EXPECT_EQ((Bytes{record[1], record[2], record[3]}), (Bytes{0, 1, 1}));
        EXPECT_EQ(pending, (std::vector<int>{1, 11}));
        ASSERT_EQ(screen.size(), 1u);
        EXPECT_EQ(screen[0], Bytes(record.begin(), record.end()));
    }
    // The on bit as it was: the options change, the sources and the refresh do not.
    mix->extMonRecord[5] = 1;
    // The last case left the on byte at 0 and both options at 1. 0x02 keeps it off and clears just
    // the second option, so the source flag set by hand must survive.
    EXPECT_TRUE(Handle(Commands(17, 0, {0x02})));
    EXPECT_EQ(mix->extMonRecord[5], 1);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ((Bytes{mix->extMonRecord[1], mix->extMonRecord[2], mix->extMonRecord[3]}), (Bytes{0, 1, 0}));
}

}  // namespace
}  // namespace korvane
