/*
 * Checks how messages of up to 64 bytes become wire frames and come back, and how damaged or
 * oversized input is turned away. A link test scripts the incoming bytes, calls a reader or writer
 * on the link, then compares the bytes that came through, the thrown code or the captured event
 * log entries. The encoder and decoder are also driven directly, with no link between them. Boot
 * state and debug trace are set through free functions rather than on the link and decide where
 * failures are reported, so the fixture sets the boot state before a test and resets both
 * afterwards.
 */
#include "deskengine/panellink/ConsoleFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "testkit/fixtures/EventLogCapture.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using namespace korvane::testsupport;
using korvane::testkit::EventLogCapture;
using korvane::testkit::LoggedEntry;
using Code = CGenericCommunicationsDeviceError::ErrorCode;

namespace {

// The parentheses matter: braces would build a two-byte vector holding the count and the byte.
ByteVector Repeat(std::uint8_t byte, std::size_t count) { return ByteVector(count, byte); }

ByteVector Concat(std::initializer_list<ByteVector> parts) {
    ByteVector all;
    for (const ByteVector& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A message of the length whose bytes after the length byte count up from 1.
ByteVector Message(std::size_t length) {
    // The length must be at least 1, because byte 0 is written unconditionally. Message(4) is {4,
    // 1, 2, 3}. Below length 200 no byte reaches 0xC8, so such a message needs no escapes and its
    // frame is just two bytes longer.
    ByteVector bytes(length);
    bytes[0] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 1; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// The frame of a message, escapes included.
ByteVector Framed(const ByteVector& message) {
    ConsoleFrame::Buffer frame;
    const std::size_t size = ConsoleFrame::Encode(message, frame);
    // Encode returns how much of the fixed buffer it used; the bytes after that are not part of
    // the frame and must not be compared.
    return ByteVector(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
}

// Member order matters here: the trace holds a pointer to the window, so the window is declared
// first and destroyed last. The boot flag is raised in SetUp because a link failure reaches the
// event log only once the console counts as booted; without it the tests that expect warnings
// would find none.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { SetConsoleBooted(true); }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the registered pointer does not
        // outlive the trace it points to.
        SetDebugTrace(nullptr);
        SetDebugSwitch(false);
        SetConsoleBooted(false);
    }
    void TraceOn() {
        trace.emplace("ConsoleDebug", &window);
        trace->TurnOn();
        SetDebugTrace(&*trace);
    }
    std::vector<std::string> Warnings() const { return Texts(platform::EventLog::Type::Warning); }
    std::vector<std::string> Informations() const { return Texts(platform::EventLog::Type::Information); }
    // Keeps the order of the log entries, which lets a test take the last text as the latest
    // report.
    std::vector<std::string> Texts(platform::EventLog::Type type) const {
        std::vector<std::string> texts;
        for (const LoggedEntry& entry : log.entries()) {
            if (entry.type == type) texts.push_back(entry.text);
        }
        return texts;
    }

    testkit::ScopedSuite suite;
    EventLogCapture log;
    KeptLinesWindow window;
    std::optional<CDebugTrace> trace;
};

}  // namespace

// 0xC8 opens a frame, 0xC9 closes it and 0xCA escapes. The eight message bytes grow to 13: three
// escapes plus the two frame bytes. The neighbours 0xC7 and 0xCB pass unchanged, which pins both
// edges of the escaped range.
TEST(ConsoleFrameEncodeTest, EscapesTheThreeFrameBytesAndNothingElse) {
    const ByteVector message = {0x08, 0x0D, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0x00};
    EXPECT_EQ(Framed(message),
              (ByteVector{0xC8, 0x08, 0x0D, 0xC7, 0xCA, 0xC8, 0xCA, 0xC9, 0xCA, 0xCA, 0xCB, 0x00, 0xC9}));
    // A message of nothing but frame bytes makes the longest frame there is.
    EXPECT_EQ(Framed(Repeat(0xCA, 64)).size(), ConsoleFrame::kMaxFrame);
    ConsoleFrame::Buffer frame;
    // The limit counts message bytes before escaping. Encode itself throws a standard exception;
    // WriteFramed answers the same excess with a link error code.
    EXPECT_THROW(ConsoleFrame::Encode(Message(65), frame), std::length_error);
}

TEST_F(FrameTest, ReadFramedTakesEveryFrameItCanAndNamesEachFailure) {
    struct Case {
        const char* name;
        ByteVector wire;
        // Chooses how the link behaves once its script runs out. The same three bytes end in a
        // ReadTimeout report with true and in a GenericLinkError report with false.
        bool timeoutWhenEmpty;
        std::optional<ByteVector> message;  // nullopt: refused
        // Left empty for accepted messages, where it is not compared.
        std::string reportEnd;              // how the failure's warning ends
        // One report is expected for each byte dropped before a start byte.
        int noStartReports;
        int restartReports;
    };
    const ByteVector escaped = {0x07, 0xC8, 0xC9, 0xCA, 0x01, 0x02, 0x03};
    // The rows sit on both sides of each limit. 63 stray bytes are skipped, but the 64th ends the
    // read even though a good frame follows. 64 message bytes pass and a 65th is refused. In the
    // wrong-size report "Got" is the length byte and "exp" the number of bytes gathered, so {5, 1,
    // 2} gives 5 and 3. An empty frame is refused too, though both numbers are 0, because it lacks
    // its length byte.
    const Case cases[] = {
        {"plain", Framed(Message(5)), true, Message(5), "", 0, 0},
        {"escaped", Framed(escaped), true, escaped, "", 0, 0},
        {"escape before an end byte stores it", {0xC8, 0x03, 0xCA, 0xC9, 0x01, 0xC9}, true, ByteVector{3, 0xC9, 1}, "", 0, 0},
        {"garbage first", Concat({{0x11, 0x22, 0x33}, Framed(Message(4))}), true, Message(4), "", 3, 0},
        {"63 garbage then a frame", Concat({Repeat(0x55, 63), Framed(Message(4))}), true, Message(4), "", 63, 0},
        {"64 garbage", Concat({Repeat(0x55, 64), Framed(Message(4))}), true, std::nullopt, " ->SerialPackingError:", 64, 0},
        {"restart inside a frame", Concat({{0xC8, 0x09, 0x01}, Framed(Message(4))}), true, Message(4), "", 0, 1},
        {"64 bytes", Framed(Message(64)), true, Message(64), "", 0, 0},
        {"65 bytes", Concat({{0xC8}, Message(64), {0x41, 0xC9}}), true, std::nullopt, " ->DataTooLargeError", 0, 0},
        {"length byte disagrees", {0xC8, 0x05, 0x01, 0x02, 0xC9}, true, std::nullopt,
         "->WrongSizedData - Got:5 exp:3 5  1  2 ", 0, 0},
        {"empty frame", {0xC8, 0xC9}, true, std::nullopt, "->WrongSizedData - Got:0 exp:0", 0, 0},
        {"line goes quiet", {0xC8, 0x05, 0x01}, true, std::nullopt, "ReadTimeout ->ReadTimeout", 0, 0},
        {"short read", {0xC8, 0x05, 0x01}, false, std::nullopt, "GenericLinkError ->DEFAULT", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each row keeps the counts below from including earlier rows.
        EventLogCapture caseLog;
        // The name must open the warning and the 11 must show up as the COM port in the reports
        // matched below.
        ScriptedLink link(true, "Ch Left / Mtr", 11);
        link.timeoutWhenEmpty = c.timeoutWhenEmpty;
        link.Feed(c.wire);
        ConsoleMessage message;
        const bool read = ReadFramed(link, message);
        EXPECT_EQ(read, c.message.has_value());
        if (c.message) {
            EXPECT_EQ(ByteVector(message.bytes().begin(), message.bytes().end()), *c.message);
        }
        int noStart = 0;
        int restarts = 0;
        std::vector<std::string> warnings;
        for (const LoggedEntry& entry : caseLog.entries()) {
            if (entry.text.find("READ PROTOCOL ERROR [No STX] on COM Port:11") != std::string::npos) ++noStart;
            // The interrupted frame had gathered 0x09 and 0x01 when the second start byte came,
            // hence the length of 2.
            if (entry.text.find("Got unexpected STX restarting tag read: sLen was:2") != std::string::npos &&
                entry.type == platform::EventLog::Type::Information) {
                ++restarts;
            }
            // Stray-byte reports are not filtered out here, so logging them as warnings would fail
            // the rows that skip garbage and then succeed.
            if (entry.type == platform::EventLog::Type::Warning && entry.text.find("restarting") == std::string::npos) {
                warnings.push_back(entry.text);
            }
        }
        EXPECT_EQ(noStart, c.noStartReports);
        EXPECT_EQ(restarts, c.restartReports);
        if (c.message) {
            EXPECT_TRUE(warnings.empty());
        } else {
            // A refused read leaves exactly one warning. The assertion stops the test before the
            // indexing below could touch an empty vector.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(warnings[0].starts_with("Ch Left / Mtr ")) << warnings[0];
            EXPECT_TRUE(warnings[0].ends_with(c.reportEnd)) << warnings[0];
        }
    }
}

TEST_F(FrameTest, AFailedReadKeepsWhatItGathered) {
    ScriptedLink link(true);
    link.Feed({0xC8, 0x05, 0x01, 0x02, 0xC9});
    ConsoleMessage message;
    EXPECT_FALSE(ReadFramed(link, message));
    // The three bytes between the frame bytes stay readable after the refusal, while the end byte
    // is not stored.
    EXPECT_EQ(ByteVector(message.bytes().begin(), message.bytes().end()), (ByteVector{5, 1, 2}));
}

TEST_F(FrameTest, FailuresReachTheDeviceLogOnlyAfterBootAndTheTraceOnlyWhenAsked) {
    struct Case {
        bool booted;
        bool tracing;
        bool errorTrace;
        bool warned;
        bool traced;
    };
    // The rows show two independent rules: a warning needs the boot flag alone, and a trace line
    // needs both tracing and the link's error trace. The last row is traced without being logged,
    // since the console has not booted.
    const Case cases[] = {
        {false, false, true, false, false}, {true, false, true, true, false}, {true, true, true, true, true},
        {true, true, false, true, false},   {false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.booted << c.tracing << c.errorTrace);
        EventLogCapture caseLog;
        KeptLinesWindow caseWindow;
        CDebugTrace caseTrace("ConsoleDebug", &caseWindow);
        SetDebugTrace(&caseTrace);
        if (c.tracing) {
            caseTrace.TurnOn();
        } else {
            DebugTraceOff();
        }
        // Replaces the value SetUp chose, so it has to come before the read.
        SetConsoleBooted(c.booted);
        ScriptedLink link(true, "Jog32        ");
        link.SetErrorTrace(c.errorTrace);
        link.Feed({0xC8, 0x05, 0x01});
        ConsoleMessage message;
        EXPECT_FALSE(ReadFramed(link, message));
        bool warned = false;
        for (const LoggedEntry& entry : caseLog.entries()) {
            warned |= entry.type == platform::EventLog::Type::Warning;
        }
        bool traced = false;
        for (const std::string& line : caseWindow.Lines()) traced |= line.ends_with("->ReadTimeout");
        EXPECT_EQ(warned, c.warned);
        EXPECT_EQ(traced, c.traced);
        // The trace and its window die at the end of this round, so the pointer is withdrawn
        // first.
        SetDebugTrace(nullptr);
    }
}

TEST_F(FrameTest, WriteFramedSetsTheLengthByteAndRefusesMoreThan64Bytes) {
    ScriptedLink link(true);
    ByteVector message = Message(64);
    message[0] = 0x99;  // whatever the caller left there
    EXPECT_TRUE(WriteFramed(link, message.data(), 64));
    // The length is written into the caller's own buffer, not into a copy, so a caller must pass
    // writable memory and expect byte 0 to change.
    EXPECT_EQ(message[0], 64);
    EXPECT_EQ(link.output, Framed(Message(64)));
    // The whole frame goes out in a single write.
    EXPECT_EQ(link.writes, 1);

    ScriptedLink tooLong(true);
    ByteVector longer = Message(65);
    // Too long a message throws, whereas a failing link gives false. The size is refused before a
    // byte leaves, so no partial frame reaches the wire.
    EXPECT_EQ(thrownCode([&] { WriteFramed(tooLong, longer.data(), 65); }), Code::DataTooLargeError);
    EXPECT_TRUE(tooLong.output.empty());
}

TEST_F(FrameTest, AFailedWriteIsReportedAndAnsweredWithFalse) {
    ScriptedLink link(true, "FireWire     ");
    link.writeError = Code::WriteTimeout;
    ByteVector message = Message(4);
    EXPECT_FALSE(WriteFramed(link, message.data(), 4));
    ASSERT_EQ(Warnings().size(), 1u);
    // The link's name is kept with its padding: five trailing spaces plus one separator come
    // before the error name.
    EXPECT_EQ(Warnings()[0], "FireWire      WriteTimeout");
}

TEST_F(FrameTest, MessagesRoundTripThroughBothForms) {
    for (const bool framed : {true, false}) {
        SCOPED_TRACE(framed);
        ScriptedLink link(framed);
        for (const ByteVector& original :
             {Message(4), Message(64), ByteVector{6, 0x66, 0xC8, 0xC9, 0xCA, 0xCA}, ByteVector{}}) {
            if (framed && original.empty()) continue;  // a frame needs its length byte
            // Sending may rewrite byte 0, so a copy is sent and the original stays intact for the
            // comparison.
            ByteVector copy = original;
            EXPECT_TRUE(SendMessage(link, copy.data(), static_cast<int>(copy.size())));
            link.Feed(link.output);
            // Without this the next round would feed the earlier message again ahead of its own.
            link.output.clear();
            ConsoleMessage received;
            EXPECT_TRUE(ReadMessage(link, received));
            EXPECT_EQ(ByteVector(received.bytes().begin(), received.bytes().end()), original);
        }
    }
}

// An unframed message is its length followed by its bytes, with no escapes. The length is an extra
// byte in front, so a 4-byte message takes five on the wire.
TEST_F(FrameTest, UnframedLinksCarryALengthByteAndRefuseWhatNoBufferHolds) {
    ScriptedLink writer(false);
    ByteVector message = {0, 0x01, 3, 1};
    EXPECT_TRUE(SendMessage(writer, message.data(), 4));
    EXPECT_EQ(writer.output, (ByteVector{4, 0, 0x01, 3, 1}));  // byte 0 is carried as it was left
    ByteVector longer = Message(65);
    EXPECT_EQ(thrownCode([&] { SendMessage(writer, longer.data(), 65); }), Code::DataTooLargeError);

    struct Case {
        ByteVector wire;
        // Empty for a message that is accepted. Unlike a framed read, which reports and returns
        // false, an unframed read throws.
        std::optional<int> code;
    };
    // Zero and 64 are the accepted ends of the length range. 65 is refused even with all its bytes
    // present; a length of 5 with two bytes behind it and a missing length byte fail as short
    // reads.
    const Case cases[] = {
        {{0}, std::nullopt},
        {Concat({{64}, Message(64)}), std::nullopt},
        {Concat({{65}, Message(65)}), Code::GenericLinkError},
        {{200, 1, 2}, Code::GenericLinkError},
        {{5, 1, 2}, Code::GenericLinkError},
        {{}, Code::GenericLinkError},
    };
    for (const Case& c : cases) {
        ScriptedLink reader(false);
        reader.timeoutWhenEmpty = false;
        reader.Feed(c.wire);
        ConsoleMessage received;
        EXPECT_EQ(thrownCode([&] { ReadMessage(reader, received); }), c.code);
    }
}

// Byte 1 carries the type. A reader consumes a message even when it refuses it, which is why the
// generic reply has to be fed again before ReadGenericReply.
TEST_F(FrameTest, ReplyReadersTakeOnlyTheirType) {
    ScriptedLink link(true);
    const ByteVector readId = {8, 0x66, 9, 7, 1, 0x0F, 0, 0};
    const ByteVector generic = {7, 0x74, 9, 7, 16, 1, 1};
    link.Feed(Framed(readId));
    link.Feed(Framed(generic));
    std::array<std::uint8_t, 8> id{};
    EXPECT_TRUE(ReadReadIdReply(link, id));
    EXPECT_EQ(ByteVector(id.begin(), id.end()), readId);
    EXPECT_FALSE(ReadReadIdReply(link, id));  // the generic reply is no identity
    // A refused identity clears the caller's array, so the earlier identity cannot be mistaken for
    // a new one. ReadReplyOfType does the opposite and leaves its array alone.
    EXPECT_EQ(id, (std::array<std::uint8_t, 8>{}));

    link.Feed(Framed(generic));
    ConsoleMessage reply;
    EXPECT_TRUE(ReadGenericReply(link, reply));
    EXPECT_EQ(ByteVector(reply.bytes().begin(), reply.bytes().end()), generic);

    const ByteVector firmware = {9, 0x6A, 3, 0, 1, 2, 3, 4, 5};
    link.Feed(Framed(firmware));
    link.Feed(Framed(readId));
    std::array<std::uint8_t, 9> nine{};
    EXPECT_TRUE(ReadReplyOfType(link, 0x6A, nine));
    EXPECT_EQ(ByteVector(nine.begin(), nine.end()), firmware);
    EXPECT_FALSE(ReadReplyOfType(link, 0x6A, nine));
    EXPECT_EQ(ByteVector(nine.begin(), nine.end()), firmware);  // left as it was
}

TEST_F(FrameTest, ShortRepliesAreRefusedAndNeverTakeBytesOfADroppedFrame) {
    // Framed exactly as they came off a line.
    struct Case {
        const char* what;
        ByteVector wire;
    };
    // In the restart row the dropped frame had gathered ten bytes, enough to fill out the 4-byte
    // identity to eight if they leaked into it. The last row is a single byte short.
    const Case readIds[] = {
        {"a 4-byte identity", {0xC8, 0x04, 0x66, 0x09, 0x07, 0xC9}},
        {"a 4-byte identity after a restart inside a longer frame",
         {0xC8, 0x0A, 0x66, 0x09, 0x07, 0x01, 0xFF, 0x55, 0xAA, 0x00, 0x00, 0xC8, 0x04, 0x66, 0x09, 0x07, 0xC9}},
        {"a 7-byte identity", {0xC8, 0x07, 0x66, 0x09, 0x07, 0x01, 0x0F, 0x00, 0xC9}},
    };
    for (const Case& c : readIds) {
        ScriptedLink link(true);
        link.Feed(c.wire);
        std::array<std::uint8_t, 8> id{};
        // A non-zero fill shows that the reader cleared the array; an array left untouched would
        // fail the check.
        id.fill(0xEE);
        EXPECT_FALSE(ReadReadIdReply(link, id)) << c.what;
        EXPECT_EQ(id, (std::array<std::uint8_t, 8>{})) << c.what;
    }

    ScriptedLink link(true);
    link.Feed({0xC8, 0x04, 0x6A, 0x01, 0x02, 0xC9});
    std::array<std::uint8_t, 9> nine{};
    nine.fill(0xEE);
    // The frame itself is sound, with length byte 4 and four bytes. The WrongSizedData report
    // arises because the type is right but nine bytes are wanted.
    EXPECT_FALSE(ReadReplyOfType(link, 0x6A, nine));
    EXPECT_EQ(nine, (std::array<std::uint8_t, 9>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    ASSERT_FALSE(Warnings().empty());
    EXPECT_NE(Warnings().back().find("WrongSizedData"), std::string::npos) << Warnings().back();

    // Long enough, after a restart: the frame's own bytes and nothing else.
    link.Feed(Concat({{0xC8, 0x0A, 0x66, 0x09, 0x07, 0x01, 0xFF}, Framed({8, 0x66, 9, 7, 1, 0x0F, 0, 0})}));
    std::array<std::uint8_t, 8> id{};
    EXPECT_TRUE(ReadReadIdReply(link, id));
    EXPECT_EQ(id, (std::array<std::uint8_t, 8>{8, 0x66, 9, 7, 1, 0x0F, 0, 0}));
}

TEST(ConsoleFrameDecoderTest, AMessageHoldsOnlyTheBytesOfItsOwnFrame) {
    ConsoleFrame::Decoder decoder;
    // The first frame announces 10 bytes and closes after 8. The second is cut off after five by a
    // start byte, and another start byte follows at once. The frame that completes holds four
    // bytes.
    const ByteVector stream = {0xC8, 0x0A, 0x66, 0x09, 0x07, 0x01, 0xFF, 0x55, 0xAA, 0xC9,  // wrong size
                               0xC8, 0x0A, 0x66, 0x01, 0x02, 0x03, 0xC8,                    // restarted
                               0xC8, 0x04, 0x66, 0x09, 0x07, 0xC9};
    ConsoleFrame::Decoder::Result last{};
    for (const std::uint8_t byte : stream) last = decoder.Feed(byte);
    ASSERT_EQ(last, ConsoleFrame::Decoder::Result::Complete);
    const auto& stored = decoder.Message().storage();
    EXPECT_EQ(ByteVector(stored.begin(), stored.begin() + 4), (ByteVector{4, 0x66, 9, 7}));
    // Checks the storage past the message's end too, since a reader copying a fixed size would
    // otherwise pick up bytes of the dropped frames.
    EXPECT_TRUE(std::all_of(stored.begin() + 4, stored.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(FrameTest, WaitForByteSkipsToTheByteAndNeverSpinsOnAClosedDevice) {
    ScriptedLink link(false);
    link.timeoutWhenEmpty = false;
    link.Feed({1, 2, 0x7E, 4});
    WaitForByte(0x7E, link);
    // The awaited byte is consumed along with the two before it, leaving just the 4.
    EXPECT_EQ(link.input.size(), 1u);
    // This call eats the remaining 4, finds the script empty and throws instead of looping.
    EXPECT_EQ(thrownCode([&] { WaitForByte(0x7E, link); }), Code::GenericLinkError);
    link.Close();
    // The awaited byte is fed after closing, so the error must come from the closed state and not
    // from a lack of input.
    link.Feed({0x7E});
    EXPECT_EQ(thrownCode([&] { WaitForByte(0x7E, link); }), Code::LinkNotOpened);
}

TEST(ConsoleFrameDecoderTest, AStreamOfFramesDecodesMessageByMessage) {
    ConsoleFrame::Decoder decoder;
    const ByteVector stream = Concat({Framed(Message(4)), {0x00}, Framed({6, 0x67, 0xC9, 0xCA, 1, 0}), Framed(Message(64))});
    std::vector<ByteVector> messages;
    int skipped = 0;
    for (const std::uint8_t byte : stream) {
        switch (decoder.Feed(byte)) {
            case ConsoleFrame::Decoder::Result::Complete: {
                const auto bytes = decoder.Message().bytes();
                // The bytes are copied out because the same decoder goes on to the next frame.
                messages.emplace_back(bytes.begin(), bytes.end());
                break;
            }
            case ConsoleFrame::Decoder::Result::Skipped: ++skipped; break;
            case ConsoleFrame::Decoder::Result::NeedMore: break;
            // Any other result, such as a restart or an error, fails the test and names the byte
            // that caused it.
            default: ADD_FAILURE() << "byte " << int(byte);
        }
    }
    EXPECT_EQ(messages, (std::vector<ByteVector>{Message(4), {6, 0x67, 0xC9, 0xCA, 1, 0}, Message(64)}));
    // The lone 0x00 between the first two frames is skipped without disturbing the frame after it.
    EXPECT_EQ(skipped, 1);
}
