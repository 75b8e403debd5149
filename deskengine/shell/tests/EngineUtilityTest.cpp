/*
 * Covers the engine's base helpers: bit pictures, channel bit sets, stopwatch texts and the debug
 * trace. The log helpers write to the event log whether or not tracing is on; with it on,
 * LogIfTracing also goes through the trace registered by SetDebugTrace. From there a line reaches
 * the trace window with a time stamp, or the external debugger without one. The registered trace,
 * the debug switch and the values stored in the registry outlast a single call, so the trace tests
 * share a fixture that resets the first two.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "deskengine/base/ChannelBits.h"
#include "deskengine/base/DebugTrace.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/FormatBits.h"
#include "deskengine/base/Stopwatch.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using namespace korvane::testsupport;
using korvane::testkit::DebugCapture;
using korvane::testkit::EventLogCapture;
using korvane::testkit::LoggedEntry;
using namespace std::chrono_literals;

namespace {

// Members are destroyed in reverse order, so the window and the log capture go while the suite
// still stands.
class TraceTest : public ::testing::Test {
protected:
    // Each test's trace is a local that is already gone here, so the global pointer to it must be
    // cleared before anything logs again.
    void TearDown() override {
        SetDebugTrace(nullptr);
        SetDebugSwitch(false);
    }
    std::uint32_t Stored(std::string_view name) const {
        // 99 stands for a value never written, which keeps a missing entry apart from a stored 0
        // or 1.
        std::uint32_t value = 99;
        CCurrentUserRegistryObject().ReadDword(SuiteRegistryKey, name, value, 99);
        return value;
    }
    std::vector<std::string> Informations() const {
        std::vector<std::string> texts;
        for (const LoggedEntry& entry : log.entries()) {
            if (entry.type == platform::EventLog::Type::Information) texts.push_back(entry.text);
        }
        return texts;
    }

    testkit::ScopedSuite suite;
    EventLogCapture log;
    KeptLinesWindow window;
};

}  // namespace

// The flag changes both the order and the sign for a clear bit. 0x05 has bits 0 and 2 set: true
// starts at bit 0 and draws clear bits as "-", false starts at bit 7 and draws them as "0".
TEST(FormatBitsTest, PicturesEachBitInTheOrderAsked) {
    EXPECT_EQ(FormatBits(0x05, true), "|-|-----");
    EXPECT_EQ(FormatBits(0x05, false), "00000|0|");
    EXPECT_EQ(FormatBits(0x80, true), "-------|");
    EXPECT_EQ(FormatBits(0xFF, false), "||||||||");
}

TEST(ChannelBitsTest, BytesCoverTheBitsAndBitsOutsideAreRefused) {
    struct Case {
        int bits;
        int bytes;
    };
    // The byte count rounds up: 73 bits need 10 bytes, as 80 do, and no bits need none.
    for (const Case c : {Case{73, 10}, Case{80, 10}, Case{8, 1}, Case{1, 1}, Case{0, 0}}) {
        EXPECT_EQ(ChannelBits(c.bits).GetByteCount(), c.bytes) << c.bits;
    }
    ChannelBits bits(12);
    // SetBit returns the whole byte after the change. Bits 9 and 11 are bits 1 and 3 of the second
    // byte, so it goes from 0x02 to 0x0A, then to 0x08 once bit 9 is cleared.
    EXPECT_EQ(bits.SetBit(9, true), 0x02);
    EXPECT_EQ(bits.SetBit(11, true), 0x0A);
    EXPECT_EQ(bits.SetBit(9, false), 0x08);
    EXPECT_TRUE(bits.GetBit(11));
    EXPECT_FALSE(bits.GetBit(0));
    // The limit is the 12 bits asked for, not the 16 that two bytes could hold.
    EXPECT_THROW(bits.SetBit(12, true), std::out_of_range);
    EXPECT_THROW(bits.GetBit(-1), std::out_of_range);

    // Given another set, Allocate takes over its bits; given nothing, it leaves the set equal to a
    // new one of 12 bits.
    ChannelBits copy(12);
    copy.Allocate(&bits);
    EXPECT_EQ(copy, bits);
    ChannelBits cleared(12);
    bits.Allocate();
    EXPECT_EQ(bits, cleared);
}

TEST(StopwatchTest, ElapsedTimesPickTheirUnitBySize) {
    struct Case {
        CStopwatch::Clock::duration elapsed;
        const char* text;
    };
    // 1000us is the first time shown in mS, and 999ms is still shown in mS.
    const Case cases[] = {
        {999us, "999.00uS"}, {1000us, "1.00mS"}, {1500us, "1.50mS"}, {999ms, "999.00mS"}, {2500ms, "2.50S"}, {0us, "0.00uS"},
    };
    for (const Case& c : cases) EXPECT_EQ(CStopwatch::ElapsedString(c.elapsed), c.text);
}

TEST(StopwatchTest, ReportsNameTheStopwatchAndOneGoneWithoutAReportReportsOnce) {
    DebugCapture debugger;
    std::string report;
    {
        // The scope ends the stopwatch's life, which is when an unreported one would speak. This
        // one has reported, so its end adds nothing, and with the untraced one silent just two
        // texts remain.
        CStopwatch watch("Boot Time:", true);
        report = watch.Report("-");
        EXPECT_TRUE(report.starts_with("Elasped Time for Boot Time: is ")) << report;
        EXPECT_TRUE(report.ends_with("S-\n")) << report;
    }
    { CStopwatch quiet("PollTimer:Jog32        :", true); }
    { CStopwatch silent("not traced", false); }
    const std::vector<std::string> texts = debugger.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], report);
    EXPECT_TRUE(texts[1].starts_with("Elasped Time for PollTimer:Jog32        : is ")) << texts[1];
    EXPECT_TRUE(texts[1].ends_with("-\n")) << texts[1];
}

TEST_F(TraceTest, LogHelpersFormatTheirLinesAndAlwaysReachTheEventLog) {
    CDebugTrace trace("ConsoleDebug", &window);
    SetDebugTrace(&trace);
    LogValue("Gang:", -3);
    LogTwoValues("Strip", 5, "Kind", 1);
    LogMessage("plain");
    LogIfTracing("only logged");
    EXPECT_EQ(Informations(), (std::vector<std::string>{"Gang: -3", "Strip 5 Kind 1", "plain", "only logged"}));
    EXPECT_TRUE(window.Lines().empty());

    trace.TurnOn();
    LogIfTracing("traced");
    ASSERT_EQ(window.Lines().size(), 1u);
    const std::string line = window.Lines()[0];
    // The stamp depends on the clock, so only its shape is checked: 15 characters with the space,
    // then the 6 of the text.
    EXPECT_TRUE(line.ends_with("] traced")) << line;
    EXPECT_EQ(line.size(), std::string("[hh:mm:ss.mmm] traced").size());
    EXPECT_EQ(Informations().back(), "traced");  // the event log carries no time stamp
}

TEST_F(TraceTest, TheExternalDebuggerGetsTheTextsWithoutTimeStamps) {
    DebugCapture debugger;
    CDebugTrace trace("ConsoleDebug", &window);
    SetDebugTrace(&trace);
    trace.SetExternalDebug(true);
    EXPECT_EQ(Stored(CDebugTrace::ExtDebugOnValueName), 1u);
    // The external debugger alone counts as tracing; TurnOn was never called, and the window stays
    // empty.
    EXPECT_TRUE(IsConsoleTraceOn());
    trace.Trace("to the debugger");
    const std::vector<std::string> texts = debugger.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "External Debugger ON");
    EXPECT_EQ(texts.back(), "to the debugger");
    EXPECT_TRUE(window.Lines().empty());
}

TEST_F(TraceTest, DebugOnAtStartOpensTheWindowAndClosingItTurnsTracingOff) {
    // The stored value must be there before the trace is built, because the constructor acts on
    // it.
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, CDebugTrace::DebugOnValueName, 1);
    CDebugTrace trace("ConsoleDebug", &window);
    SetDebugTrace(&trace);
    EXPECT_TRUE(window.IsOpen());
    EXPECT_EQ(window.Title(), "ConsoleDebug");
    EXPECT_TRUE(IsConsoleTraceOn());
    trace.Trace("first");
    EXPECT_EQ(window.Lines().size(), 1u);

    window.CloseByHand();
    EXPECT_FALSE(IsDebugSwitchOn());
    EXPECT_EQ(Stored(CDebugTrace::DebugOnValueName), 0u);

    // Closing the window stored 0, so a trace built afterwards does not open it again and the
    // count stays at 1.
    CDebugTrace next("ConsoleDebug", &window);
    EXPECT_EQ(window.Opens(), 1);
}

TEST_F(TraceTest, AWindowThatIsGoneEndsTracingAtTheNextLine) {
    CDebugTrace trace("ConsoleDebug");  // no window at all
    // Turning on succeeds even with no window; the loss is noticed only when a line has nowhere to
    // go, and that line turns the switch off.
    trace.TurnOn();
    EXPECT_TRUE(IsDebugSwitchOn());
    trace.Trace("nowhere to go");
    EXPECT_FALSE(IsDebugSwitchOn());

    CDebugTrace windowed("ConsoleDebug", &window);
    windowed.TurnOn();
    windowed.TurnOff();
    EXPECT_FALSE(window.IsOpen());
    EXPECT_FALSE(IsDebugSwitchOn());
    EXPECT_EQ(Stored(CDebugTrace::DebugOnValueName), 0u);
}
