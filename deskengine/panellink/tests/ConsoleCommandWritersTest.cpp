/*
 * Checks the console command writers byte for byte on a scripted link that records its output and
 * the number of writes. Expected messages are tables of literal bytes, and each row holds a
 * callable, so one loop can run writers with quite different parameters. The tests cover the field
 * layout, the length byte on a framed link, the refusal of messages over 64 bytes, the trace lines
 * and the wait before an audio calibration. The debug trace is shared by the whole process, so the
 * fixture resets it after each test.
 */
#include "deskengine/panellink/ConsoleCommandWriters.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "deskengine/panellink/ConsoleFrame.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "platform/system/Clock.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/ManualTime.h"

using namespace korvane;
using namespace korvane::testsupport;
using Code = CGenericCommunicationsDeviceError::ErrorCode;

namespace {

using Writer = std::function<bool(CGenericCommunicationsDevice&)>;

// The values rise by one from first, so a swapped, dropped or shifted byte shows in a comparison:
// Counting(3) is 1, 2, 3. Values past 255 wrap to 0.
ByteVector Counting(std::size_t count, std::uint8_t first = 1) {
    ByteVector bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// Lets an expected message be written as its literal header followed by the data block the writer
// was given.
ByteVector Concat(std::initializer_list<ByteVector> parts) {
    ByteVector all;
    for (const ByteVector& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What an unframed link carries for the message: its length, then the message as written.
ByteVector Unframed(const ByteVector& message) { return Concat({{static_cast<std::uint8_t>(message.size())}, message}); }

class WritersTest : public ::testing::Test {
protected:
    // The trace test registers a CDebugTrace that lives on its own stack. Clearing the pointer
    // here keeps a later test from writing through it after it is gone, and the switch goes off so
    // tracing does not carry over.
    void TearDown() override {
        SetDebugTrace(nullptr);
        SetDebugSwitch(false);
    }
    testkit::ScopedSuite suite;
};

}  // namespace

TEST_F(WritersTest, EachWriterPutsItsFieldsWhereThePanelsReadThem) {
    // The audio calibration writer waits 50 ms before it sends; under manual time that wait moves
    // the test clock instead of holding up the run.
    testkit::ManualTime time;
    // 58 is the most a generic command can carry: its 6 header bytes and 58 of data make exactly
    // 64.
    const ByteVector data58 = Counting(58);
    // Positions travel low byte first: 1000 is 0x03E8 and goes out as E8 03, and -2 is 0xFFFE and
    // goes out as FE FF.
    const std::int16_t positions[] = {1000, -2};
    // These 8 bytes are two 4-byte routing entries. Panel type 4 takes 2-byte entries, so there a
    // count of 2 sends only bytes 1 to 4, and three master functions send bytes 1 to 6.
    const ByteVector routing4 = Counting(8);
    // Two EQ entries of 7 bytes each; the four-band and dynamics blocks below are one entry each,
    // of 12 and 10 bytes.
    const ByteVector eq = Counting(14);
    const ByteVector eq4 = Counting(12);
    const ByteVector dyn = Counting(10);
    // A muxer command is 5 header bytes and a 59-byte block, 64 in all. Without a block the writer
    // still sends the full length, filled with zeros.
    const ByteVector block = Counting(59, 100);
    struct Case {
        const char* name;
        Writer write;
        // The whole message with byte 0, its length, left at 0, as an unframed link carries it;
        // there the length goes in front instead.
        ByteVector message;
    };
    const Case cases[] = {
        {"generic, no data", [](auto& d) { return SendGenericCommandNoData(d, 3, 1, 40); }, {0, 0x0D, 3, 1, 40, 0}},
        {"generic, one byte", [](auto& d) { return SendGenericCommandByte(d, 10, 8, 13, 2); }, {0, 0x0D, 10, 8, 13, 1, 2}},
        {"generic, 58 bytes", [&](auto& d) { return SendGenericCommand(d, 0, 0, 7, data58); },
         Concat({{0, 0x0D, 0, 0, 7, 58}, data58})},
        {"monitor", [](auto& d) { const std::uint8_t x[] = {5, 6}; return SendMonitorCommand(d, 4, x); },
         {0, 0x0E, 9, 7, 4, 2, 5, 6}},
        {"button states", [](auto& d) { const std::uint8_t x[] = {1, 0, 2}; return SendButtonStates(d, 2, 1, 17, 0x0F, x); },
         {0, 0x1E, 2, 1, 17, 0x0F, 1, 0, 2}},
        {"DAW mode", [](auto& d) { return SendDawMode(d, 8, 14, 1, 3); }, {0, 0x0C, 8, 14, 1, 3}},
        {"lamp", [](auto& d) { return SendPanelLed(d, 10, 8, 44, 2); }, {0, 0x03, 10, 8, 44, 2}},
        {"fader positions, bits before kind", [&](auto& d) { return SendFaderPositions(d, 1, 0, 1, 0x0F, positions); },
         {0, 0x02, 1, 0, 0x0F, 1, 0xE8, 0x03, 0xFE, 0xFF}},
        {"routing, 4-byte entries", [&](auto& d) { return SendRouting(d, 2, 1, 0x03, routing4.data(), 2); },
         Concat({{0, 0x0F, 2, 1, 0x03}, routing4})},
        {"routing to meters, 2-byte entries", [&](auto& d) { return SendRouting(d, 2, 4, 0x03, routing4.data(), 2); },
         {0, 0x0F, 2, 4, 0x03, 1, 2, 3, 4}},
        {"master functions", [&](auto& d) { return SendMasterFunctions(d, 8, 0, 0x01, routing4.data(), 3); },
         {0, 0x10, 8, 0, 0x01, 1, 2, 3, 4, 5, 6}},
        {"dynamics", [&](auto& d) { return SendDynUpdate(d, 5, 0x80, dyn.data(), 1); }, Concat({{0, 0x1B, 5, 3, 0x80}, dyn})},
        {"EQ", [&](auto& d) { return SendEqUpdate(d, 5, 0x03, eq.data(), 2); }, Concat({{0, 0x12, 5, 2, 0x03}, eq})},
        {"four-band EQ", [&](auto& d) { return SendEq4Update(d, 6, 0x01, eq4.data(), 1); },
         Concat({{0, 0x12, 6, 13, 0x01}, eq4})},
        {"external monitor", [](auto& d) { return SendExtMonStates(d, 1, 2, 3); }, {0, 0x20, 8, 12, 1, 2, 3}},
        {"audio calibration", [](auto& d) { const std::uint8_t x[] = {9}; return SendAudioCal(d, 1, 1, 2, 0x55, x); },
         {0, 0x21, 1, 1, 2, 0x55, 9}},
        {"snapshot misc", [](auto& d) { return SendSnapshotMisc(d, 3, 2, 17, 4); }, {0, 0x17, 3, 2, 17, 4, 0}},
        {"snapshot write", [](auto& d) { const std::uint8_t x[] = {8, 9}; return SendSnapshotWrite(d, 3, 2, 17, 4, x); },
         {0, 0x17, 3, 2, 17, 4, 2, 8, 9}},
        {"firmware start", [](auto& d) { return SendFirmwareStart(d, 9, 7, 0xAA, 0x58, 17, 0x05); },
         {0, 0x04, 9, 7, 0xAA, 0x58, 17, 0x05, 0}},
        {"firmware end", [](auto& d) { return SendFirmwareEnd(d, 9, 7, 0xAA, 17, 0x05); }, {0, 0x06, 9, 7, 0xAA, 0, 17, 0x05, 0}},
        {"muxer command with a block", [&](auto& d) { return SendMuxerCommand(d, 1, block.data()); },
         Concat({{0, 0x16, 255, 255, 1}, block})},
        {"muxer command without one", [](auto& d) { return SendMuxerCommand(d, 2, nullptr); },
         Concat({{0, 0x16, 255, 255, 2}, ByteVector(59, 0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink link(false);
        EXPECT_TRUE(c.write(link));
        EXPECT_EQ(link.output, Unframed(c.message));
        // Length prefix and message must leave in a single write, not one after the other.
        EXPECT_EQ(link.writes, 1);
    }
}

TEST_F(WritersTest, OnAFramedLinkTheLengthByteIsFilledIn) {
    ScriptedLink link(true);
    EXPECT_TRUE(SendPanelLed(link, 10, 8, 44, 0xC9));
    // The 6-byte lamp message goes between a C8 at the start and a C9 at the end. Its last data
    // byte is itself C9, so it is sent as CA C9 and cannot be taken for the end.
    EXPECT_EQ(link.output, (ByteVector{0xC8, 6, 0x03, 10, 8, 44, 0xCA, 0xC9, 0xC9}));
}

TEST_F(WritersTest, AMessageLongerThan64BytesIsRefusedBeforeAnythingIsWritten) {
    // 120 bytes cover the longest read a row's count could ask for, 9 EQ entries of 7 bytes or 63,
    // so a writer that failed to refuse would still stay inside the array.
    const ByteVector data = Counting(120);
    const std::int16_t positions[30] = {};
    struct Case {
        const char* name;
        Writer write;
    };
    // Each oversized row is one data byte or one entry past what fits. A generic command comes to
    // 6 + 59 = 65 bytes, a snapshot write to 7 + 58 = 65, 15 routing entries to 5 + 60 = 65 and 9
    // EQ entries to 5 + 63 = 68. A negative count must end in the same error.
    const Case cases[] = {
        {"generic, 59 bytes", [&](auto& d) { return SendGenericCommand(d, 0, 0, 7, {data.data(), 59}); }},
        {"monitor, 59 bytes", [&](auto& d) { return SendMonitorCommand(d, 1, {data.data(), 59}); }},
        {"button states, 59 bytes", [&](auto& d) { return SendButtonStates(d, 0, 0, 1, 1, {data.data(), 59}); }},
        {"snapshot write, 58 bytes", [&](auto& d) { return SendSnapshotWrite(d, 0, 0, 1, 1, {data.data(), 58}); }},
        {"30 fader positions", [&](auto& d) { return SendFaderPositions(d, 0, 0, 1, 1, positions); }},
        {"15 routing entries", [&](auto& d) { return SendRouting(d, 0, 1, 1, data.data(), 15); }},
        {"30 meter routing entries", [&](auto& d) { return SendRouting(d, 0, 4, 1, data.data(), 30); }},
        {"6 dynamics entries", [&](auto& d) { return SendDynUpdate(d, 0, 1, data.data(), 6); }},
        {"9 EQ entries", [&](auto& d) { return SendEqUpdate(d, 0, 1, data.data(), 9); }},
        {"5 four-band EQ entries", [&](auto& d) { return SendEq4Update(d, 0, 1, data.data(), 5); }},
        {"a negative count", [&](auto& d) { return SendMasterFunctions(d, 0, 1, 1, data.data(), -1); }},
    };
    for (const Case& c : cases) {
        for (const bool framed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (framed ? " framed" : " unframed"));
            ScriptedLink link(framed);
            EXPECT_EQ(thrownCode([&] { c.write(link); }), Code::DataTooLargeError);
            // The size has to be checked before the first byte goes out, as a partly sent message
            // would leave the other side waiting for the rest.
            EXPECT_TRUE(link.output.empty());
        }
    }
    // The largest batches fit.
    ScriptedLink link(true);
    // One entry fewer than the refused counts: 14 routing entries take 5 + 56 = 61 bytes, and 29
    // meter entries 5 + 58 = 63.
    EXPECT_TRUE(SendRouting(link, 0, 1, 1, data.data(), 14));
    EXPECT_TRUE(SendRouting(link, 0, 4, 1, data.data(), 29));
    EXPECT_TRUE(SendDynUpdate(link, 0, 1, data.data(), 5));
    EXPECT_TRUE(SendEqUpdate(link, 0, 1, data.data(), 8));
    EXPECT_TRUE(SendEq4Update(link, 0, 1, data.data(), 4));
}

TEST_F(WritersTest, TraceLinesAreWrittenOnlyWhileTracingAndNeverForCommands13And32) {
    KeptLinesWindow window;
    CDebugTrace trace("ConsoleDebug", &window);
    SetDebugTrace(&trace);
    ScriptedLink link(false);
    const std::uint8_t pos[] = {0x18, 0xFC};  // -1000
    // With 22 bytes the line still reports Len:22 but lists only the first 20.
    const std::uint8_t many[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    // 2 has a name in the trace and 200 has none, so it prints as ?200. The slots left of the
    // eight print as dashes.
    const std::uint8_t led[] = {2, 200};
    struct Case {
        const char* name;
        Writer write;
        std::optional<std::string> line;
    };
    // Rows without a line must stay silent even while tracing. Command 25 prints its two data
    // bytes as one signed position, and a command without data prints -99 in place of its first
    // byte. The external monitor line shows bit 0 first, so 0x05 reads |-|-----.
    const Case cases[] = {
        {"command 13", [](auto& d) { return SendGenericCommandByte(d, 9, 7, 13, 1); }, std::nullopt},
        {"command 32", [](auto& d) { return SendGenericCommandNoData(d, 9, 7, 32); }, std::nullopt},
        {"command 25", [&](auto& d) { return SendGenericCommand(d, 1, 0, 25, pos); }, "Mix Fader Write Pos:-1000\n"},
        {"no data", [](auto& d) { return SendGenericCommandNoData(d, 9, 7, 16); },
         "gen_command: ID:9 P:Monitor Com:16 Len:0 byte1:-99\n"},
        {"22 data bytes show 20", [&](auto& d) { return SendGenericCommand(d, 0, 1, 40, many); },
         "gen_command: ID:0, P:Channel/BP, Com:40, Len:22, b0-19: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 \n"},
        {"lamp", [](auto& d) { return SendPanelLed(d, 1, 1, 2, 3); }, std::nullopt},
        {"button states name each LED, even unknown ones", [&](auto& d) { return SendButtonStates(d, 1, 99, 4, 255, led); },
         "CD button states ID:1 p:?99 bits:255 Button:4  data[0..7]:enLedFlash ?200 - - - - - -  Count:2\n"},
        {"external monitor", [](auto& d) { return SendExtMonStates(d, 0x05, 0, 0xFF); },
         "write_cd_ext_mon_states data1:|-|----- data1:-------- data1:|||||||| \n"},
        {"firmware end", [](auto& d) { return SendFirmwareEnd(d, 9, 7, 0xAA, 17, 5); },
         "cd_fw_download_end ID:9 P:Monitor, bf1:170 bf2:0 Type:17, DevAdd:5\n"},
    };
    // The silent pass has to come first, because nothing in the loop turns tracing off again. In
    // that pass the trace is already registered, which shows that registering alone writes no
    // lines.
    for (const bool tracing : {false, true}) {
        if (tracing) trace.TurnOn();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (tracing ? " tracing" : ""));
            // The window keeps the lines of all earlier rows, so each row is judged by how many it
            // adds.
            const std::size_t before = window.Lines().size();
            c.write(link);
            const std::vector<std::string> lines = window.Lines();
            if (tracing && c.line) {
                ASSERT_EQ(lines.size(), before + 1);
                // Each line starts with a time stamp. Cutting off as many characters as a fresh
                // stamp has leaves the text to compare, which relies on stamps having the same
                // length.
                EXPECT_EQ(lines.back().substr(CDebugTrace::TimeStamp().size()), *c.line);
            } else {
                EXPECT_EQ(lines.size(), before);
            }
        }
    }
}

TEST_F(WritersTest, AudioCalibrationWaits50MsBeforeItSends) {
    testkit::ManualTime time(1000);
    platform::ManualClock& clock = time.clock();
    ScriptedLink link(false);
    EXPECT_TRUE(SendAudioCal(link, 1, 1, 0, 0, {}));
    // The clock starts at 1000 and moves only when something waits on it or sets it, so 1050 means
    // the writer waited exactly 50 ms, even with no data to send.
    EXPECT_EQ(clock.uptimeMs(), 1050u);
}
