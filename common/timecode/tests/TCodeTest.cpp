/*
 * Checks CTCode against known answers: a position goes in through SetTime, SetFeetFrames, SetValue
 * or SetSignedValue, and the stored units, frame counts, split times and display text are compared
 * with worked-out values. Reading one position through several getters shows where the class
 * truncates and where it rounds. The constructor's second argument picks the unit: these tests get
 * hundredths of a second with 0 and quarter frames with 1, 6 and 8. Most settings are built by
 * hand; the last test reads them from the registry inside a scoped suite.
 */
#include "common/timecode/TCode.h"

#include <gtest/gtest.h>

#include <string>

#include "common/base/DebugOutput.h"
#include "common/names/TimecodeFormats.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// Sets the rate and sample rate and leaves the rest at the defaults. 48000 means no pull-down; the
// tests pass 47952 or 44056 to turn it on.
CTimecodeSettings Settings(int rate, int sampleRate = 48000) {
    CTimecodeSettings s;
    s.m_nRate = rate;
    s.m_nSampleRate = sampleRate;
    return s;
}

struct ValueCase {
    const char* what;
    int rate;
    int sampleRate;
    int consoleType;
    int h, m, s, f, q;
    std::uint32_t whole;    // the stored whole units
    std::uint32_t value;    // GetValue (rounded)
    int frames;             // GetFrames
    const char* shown;      // Format() in the default layout
};

// Known positions for every rate, with and without pull-down, in hundredths and in quarter frames.
TEST(TCode, SetTimeGivesKnownUnitsFramesAndText) {
    // At 30 fps, 10:59:59 and 29 frames is 3959900 + 96.67 units, so the whole part is 3959996 and
    // the rounded value 3959997. With pull-down, one second at 25 fps is about 99.9 units, giving
    // 99 and 100. The 29.97 hour under pull-down is 360000 because the two factors cancel. For 28
    // frames and 2 quarters, GetFrames drops the half frame (28) while the text rounds it up
    // (frame 04 after one second).
    const ValueCase cases[] = {
        {"24 fps one hour", 1, 48000, 0, 1, 0, 0, 0, 0, 360000, 360000, 86400, "01:00:00 00"},
        {"25 fps one hour", 2, 48000, 0, 1, 0, 0, 0, 0, 360000, 360000, 90000, "01:00:00 00"},
        {"30 fps one hour", 3, 48000, 0, 1, 0, 0, 0, 0, 360000, 360000, 108000, "01:00:00 00"},
        {"drop frame ten minutes", 4, 48000, 0, 0, 10, 0, 0, 0, 60000, 60000, 18000, "00:10:00 00"},
        {"29.97 one second", 5, 48000, 0, 0, 0, 1, 0, 0, 100, 100, 30, "00:00:01 00"},
        {"23.976 one hour", 7, 48000, 0, 1, 0, 0, 0, 0, 360360, 360360, 86400, "01:00:00 00"},
        {"25 fps pull-down one second", 2, 47952, 0, 0, 0, 1, 0, 0, 99, 100, 25, "00:00:01 00"},
        {"24 fps pull-down one hour", 1, 44056, 0, 1, 0, 0, 0, 0, 359640, 359640, 86400, "01:00:00 00"},
        {"29.97 pull-down one hour", 5, 47952, 0, 1, 0, 0, 0, 0, 360000, 360000, 108000, "01:00:00 00"},
        {"25 fps frames 12", 2, 48000, 0, 0, 1, 2, 12, 0, 6248, 6248, 1562, "00:01:02 12"},
        {"30 fps frame 29", 3, 48000, 0, 10, 59, 59, 29, 0, 3959996, 3959997, 1187999, "10:59:59 29"},
        {"quarter units 25 fps", 2, 48000, 1, 0, 0, 1, 3, 2, 114, 114, 28, "00:00:01 04"},
        {"quarter units 30 fps type 8", 3, 48000, 8, 0, 1, 0, 0, 0, 7200, 7200, 1800, "00:01:00 00"},
        {"quarter units ignore pull-down", 1, 47952, 6, 0, 0, 2, 0, 0, 192, 192, 48, "00:00:02 00"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTCode tc(Settings(c.rate, c.sampleRate), c.consoleType);
        tc.SetTime(c.h, c.m, c.s, c.f, c.q);
        EXPECT_EQ(tc.GetWholeValue(), c.whole);
        EXPECT_EQ(tc.GetValue(), c.value);
        EXPECT_EQ(tc.GetFrames(), c.frames);
        EXPECT_EQ(tc.Format(), c.shown);
    }
}

// SetValue takes raw units here and GetTime splits them. Without rounding the leftover units stay
// in the fifth field; with rounding, half a frame or more goes up and can carry: 5999 units at 25
// fps is 59 seconds, 24 frames and 3 units, which becomes one full minute.
TEST(TCode, GetTimeSplitsAndRoundsTheExactValue) {
    const struct {
        const char* what;
        int rate;
        std::uint32_t units;
        bool rounding;
        CTCode::Time time;
    } cases[] = {
        {"25 fps whole frame", 2, 360000, true, {1, 0, 0, 0, 0}},
        // 25 fps: 4 units a frame; 6 units is 1 frame and 2 units (half a frame).
        {"half a frame kept", 2, 6, false, {0, 0, 0, 1, 2}},
        {"half a frame rounds up", 2, 6, true, {0, 0, 0, 2, 0}},
        {"a quarter stays down", 2, 5, true, {0, 0, 0, 1, 0}},
        {"rounding carries into the minute", 2, 5999, true, {0, 1, 0, 0, 0}},
        // Drop frame: minute 1 has no frames 0 and 1.
        {"drop frame skips numbers 0 and 1", 4, 6000, true, {0, 1, 0, 2, 0}},
        {"drop frame keeps minute 10", 4, 60000, true, {0, 10, 0, 0, 0}},
        {"unknown rate counts at 24", 6, 100, true, {0, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTCode tc(Settings(c.rate), 0);
        tc.SetValue(c.units);
        EXPECT_EQ(tc.GetTime(c.rounding), c.time);
    }
}

// Two numbers are skipped in each minute that is not a multiple of ten. For 0:11:00 frame 2 the
// plain count is 19802; ten of the eleven minutes drop two numbers, so the result is 19782. These
// counts differ from GetFrames, which the first table expects to be 18000 at ten minutes where
// this one has 17982.
TEST(TCode, DropFrameCountsSkipTheDroppedNumbers) {
    CTCode tc(Settings(TimecodeRate30Drop), 0);
    const struct {
        int h, m, s, f, count;
    } cases[] = {
        {0, 0, 59, 29, 1799}, {0, 1, 0, 2, 1800}, {0, 1, 1, 0, 1828}, {0, 9, 59, 29, 17981},
        {0, 10, 0, 0, 17982}, {0, 10, 0, 1, 17983}, {0, 11, 0, 2, 19782}, {1, 0, 0, 0, 107892},
        {23, 59, 59, 29, 2589407},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << ":" << c.f);
        EXPECT_EQ(tc.TimeToFrameCount(c.h, c.m, c.s, c.f), c.count);
        EXPECT_EQ(tc.FrameCountToTime(c.count), (CTCode::Time{c.h, c.m, c.s, c.f, 0}));
    }
    // Every frame number of a day goes to a time and back.
    for (int frames = 0; frames < CTCode::DayFramesOfRate(TimecodeRate30Drop); frames += 997) {
        // The step of 997 samples the day at about 2600 points. It shares no factor with 30, so
        // the samples fall on changing frame numbers instead of repeating one.
        const CTCode::Time t = tc.FrameCountToTime(frames);
        ASSERT_EQ(tc.TimeToFrameCount(t.hours, t.minutes, t.seconds, t.frames), frames);
    }
}

TEST(TCode, FrameCountsOfEveryRateAndUnknownRates) {
    const struct {
        int rate, h, m, s, f, count;
    } cases[] = {
        {1, 1, 2, 3, 4, 89356}, {7, 1, 2, 3, 4, 89356}, {2, 1, 2, 3, 4, 93079},
        {3, 1, 2, 3, 4, 111694}, {5, 1, 2, 3, 4, 111694}, {6, 1, 2, 3, 4, -1}, {0, 0, 0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        CTCode tc(Settings(c.rate), 0);
        EXPECT_EQ(tc.TimeToFrameCount(c.h, c.m, c.s, c.f), c.count);
        const CTCode::Time expected = c.count < 0 ? CTCode::Time{} : CTCode::Time{c.h, c.m, c.s, c.f, 0};
        // Codes 6 and 0 are not known rates: the count is -1, and even a valid count such as 100
        // turns into an all-zero time. GetTime behaves differently and counts an unknown rate at
        // 24.
        EXPECT_EQ(tc.FrameCountToTime(c.count < 0 ? 100 : c.count), c.count < 0 ? CTCode::Time{} : expected);
    }
}

TEST(TCode, WrapsIntoTheDayOfEachRate) {
    const struct {
        int rate, day;
    } cases[] = {{1, 2073600}, {2, 2160000}, {3, 2592000}, {4, 2589408}, {5, 2592000}, {7, 2073600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        CTCode tc(Settings(c.rate), 1);  // quarter-frame units: 4 units a frame whatever the rate
        EXPECT_EQ(CTCode::DayFramesOfRate(c.rate), c.day);
        // WrapFrames takes units and returns a frame within the day, so four quarter units below
        // zero is the day's last frame. DayOverflow takes frames and returns the wrapped position
        // for a count outside the day, but 0 for one inside it, such as 17.
        EXPECT_EQ(tc.WrapFrames(4.0 * c.day), 0);
        EXPECT_EQ(tc.WrapFrames(4.0 * (c.day - 1)), c.day - 1);
        EXPECT_EQ(tc.WrapFrames(-4.0), c.day - 1);
        EXPECT_EQ(tc.DayOverflow(c.day + 5), 5);
        EXPECT_EQ(tc.DayOverflow(-5), c.day - 5);
        EXPECT_EQ(tc.DayOverflow(17), 0);
    }
    CTCode hundredths(Settings(TimecodeRate30), 0);
    EXPECT_EQ(hundredths.WrapFrames(8640000.0), 0);
    // The last frame of the day is not a whole number of hundredths (about 8639996.67), so the
    // conversion back must not slip to the frame before it.
    EXPECT_EQ(hundredths.WrapFrames(2591999 / 30.0 * 100.0), 2591999);
}

TEST(TCode, SignedValuesBelowZeroCountBackFromMidnight) {
    CTCode tc(Settings(TimecodeRate25), 0);
    tc.SetSignedValue(-100);  // one second before midnight
    EXPECT_EQ(tc.GetTime(true), (CTCode::Time{23, 59, 59, 0, 0}));
    tc.SetSignedValue(400);
    EXPECT_EQ(tc.GetValue(), 400u);
}

// The base rate stays 24, while the film frames per second and frames per foot come from their own
// settings and decide the feet arithmetic.
CTimecodeSettings FilmSettings(int fps, int perFoot, bool suppressFrames = false) {
    CTimecodeSettings s = Settings(TimecodeRate24);
    s.m_bFeetAndFrames = true;
    s.m_nFramesPerSecond = fps;
    s.m_nFramesPerFoot = perFoot;
    s.m_bSuppressFramesFF = suppressFrames;
    return s;
}

// Feet times frames per foot plus frames gives the total, and the film rate turns it into time: 3
// feet 2 at 16 a foot is 50 frames, which at 25 fps is 2 seconds or 200 units.
TEST(TCode, FeetAndFrames) {
    const struct {
        const char* what;
        int fps, perFoot, feet, frames;
        std::uint32_t units;
        const char* shown;
        int totalFrames;
    } cases[] = {
        {"one second at 24 and 16", 24, 16, 1, 8, 100, "00001.08", 24},
        {"35 mm at 24", 24, 16, 90, 0, 6000, "00090.00", 1440},
        {"25 fps, 16 a foot", 25, 16, 3, 2, 200, "00003.02", 50},
        {"16 mm at 24, 40 a foot", 24, 40, 0, 36, 150, "00000.36", 36},
        {"zero frames a foot falls back to 16", 24, 0, 1, 8, 100, "00001.08", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTCode tc(FilmSettings(c.fps, c.perFoot), 0);
        EXPECT_EQ(tc.GetFormat(), 4);
        tc.SetFeetFrames(c.feet, c.frames);
        EXPECT_EQ(tc.GetValue(), c.units);
        EXPECT_EQ(tc.GetFeetFrames(), (CTCode::FeetFrames{c.feet, c.frames}));
        EXPECT_EQ(tc.Format(), c.shown);
        EXPECT_EQ(tc.GetFrames(), c.totalFrames);
        EXPECT_EQ(tc.FeetFramesToValue(c.feet, c.frames), c.units);
    }
    CTCode suppressed(FilmSettings(24, 16, true), 0);
    EXPECT_EQ(suppressed.GetFormat(), 5);
    suppressed.SetFeetFrames(12, 3);
    EXPECT_EQ(suppressed.Format(), "00012");
    // A total below zero is the same position counted back from midnight.
    CTCode back(FilmSettings(24, 16), 0);
    back.SetFeetFrames(0, -24);
    EXPECT_EQ(back.GetFrames(), 2073600 - 24);
    EXPECT_EQ(back.GetWholeValue(), static_cast<std::uint32_t>(back.GetExactValue()));
}

// The format number encodes what is hidden: 3 shows everything, 0 hides hours, 1 hides frames and
// 2 hides both. Feet and frames use 4, or 5 when the frames are hidden.
TEST(TCode, LayoutsFollowWhatIsSuppressed) {
    const struct {
        bool hours, frames;
        int format;
        const char* shown;
    } cases[] = {
        {false, false, 3, "01:02:03 04"}, {true, false, 0, "02:03 04"},
        {false, true, 1, "01:02:03"},     {true, true, 2, "02:03"},
    };
    for (const auto& c : cases) {
        CTimecodeSettings s = Settings(TimecodeRate25);
        s.m_bSuppressHours = c.hours;
        s.m_bSuppressFrames = c.frames;
        CTCode tc(s, 0);
        tc.SetTime(1, 2, 3, 4);
        EXPECT_EQ(tc.GetFormat(), c.format);
        EXPECT_EQ(tc.Format(), c.shown);
    }
    CTCode quarters(Settings(TimecodeRate25), 1);
    quarters.SetTime(1, 2, 3, 4, 3);
    // Passing true prints the quarter after a dot; passing false rounds it into the frame, so
    // frame 4 and three quarters reads 05.
    EXPECT_EQ(quarters.Format(true), "01:02:03 04.3");
    EXPECT_EQ(quarters.Format(false), "01:02:03 05");
}

// A value that was never set is told apart from a set one: it reads as 0 but shows the unset text.
// In the raw view the unset text has eight digits and a set value nine.
TEST(TCode, UnsetAndRawValues) {
    CTCode tc(Settings(TimecodeRate25), 0);
    EXPECT_EQ(tc.GetValue(), 0u);
    EXPECT_EQ(tc.Format(), std::string(TimecodeUnsetText));
    CTimecodeSettings raw = Settings(TimecodeRate25);
    raw.m_bShowRaw = true;
    CTCode rawValue(raw, 0);
    EXPECT_EQ(rawValue.Format(), "00000000");
    std::string debugger;
    // Installed after the first raw Format, so just the second one is captured. The lambda refers
    // to the local string, so the capture has to be removed before the test returns.
    DebugOutput::installCapture([&](std::string_view text) { debugger += text; });
    rawValue.SetValue(1234);
    EXPECT_EQ(rawValue.Format(), "000001234");
    DebugOutput::installCapture(nullptr);
    EXPECT_EQ(debugger, "000001234\n");
}

TEST(TCode, SnapRoundsToAWholeFrame) {
    CTCode tc(Settings(TimecodeRate25), 0);
    tc.SetValue(6);  // a frame and a half
    tc.Snap();
    EXPECT_EQ(tc.GetValue(), 8u);
    CTCode film(FilmSettings(24, 16), 0);
    // 101 units is 24.24 film frames, which snaps down to 24, or 1 foot 8.
    film.SetValue(101);
    film.Snap();
    EXPECT_EQ(film.GetFeetFrames(), (CTCode::FeetFrames{1, 8}));
}

TEST(TCode, DecomposeAndFormatFields) {
    CTCode tc(Settings(TimecodeRate30Drop), 0);
    tc.Decompose(17982);
    EXPECT_EQ(tc.FormatFields(), "00:10:00 00");
    CTCode film(FilmSettings(24, 16), 0);
    film.Decompose(40);
    EXPECT_EQ(film.FormatFields(), "00002.08");
    // SplitFeet returns the feet and hands the remaining frames back through its second argument;
    // JoinFeet is the inverse.
    int left = 0;
    EXPECT_EQ(film.SplitFeet(40, left), 2);
    EXPECT_EQ(left, 8);
    EXPECT_EQ(film.JoinFeet(2, 8), 40);
}

// Construction reads the operator's settings; local zero shifts what is shown.
TEST(TCode, ReadsItsSettingsAndShowsLocalZero) {
    testkit::ScopedSuite suite;
    const CCurrentUserRegistryObject registry;
    ASSERT_TRUE(registry.WriteInt(TimecodeSettingsKey, TimecodeRateValueName, TimecodeRate25));
    ASSERT_TRUE(registry.WriteInt(SyncMeterKey, SampleRateValueName, 47952));
    ASSERT_TRUE(registry.WriteString(TimecodeSettingsKey, "BravikTimecodeCurrentFramesPerSec", "25"));
    // The film settings are stored as text. One that is not a number is kept as 0 in the settings;
    // the fallback to 16 frames a foot shown above happens later, in the feet arithmetic.
    ASSERT_TRUE(registry.WriteString(TimecodeSettingsKey, "BravikTimecodeCurrentFeetPerFrame", "not a number"));
    ASSERT_TRUE(registry.WriteInt(TimecodeSettingsKey, "BravikTimecodeLocalZero", 1));
    ASSERT_TRUE(registry.WriteInt(TimecodeSettingsKey, "BravikTimecodeOffsetHours", 1));
    CTCode tc;
    EXPECT_EQ(tc.GetRate(), TimecodeRate25);
    EXPECT_TRUE(tc.IsPullDown());
    EXPECT_EQ(tc.Settings().m_nFramesPerSecond, 25);
    EXPECT_EQ(tc.Settings().m_nFramesPerFoot, 0);
    tc.SetTime(1, 0, 2, 0);
    EXPECT_EQ(tc.Format(), "00:00:02 00");
    CTCode early;
    early.SetTime(0, 59, 59, 0);  // before the local zero: counted back from midnight
    EXPECT_EQ(early.Format(), "23:59:59 00");
    CTCode plain;
    plain.SetTime(0, 0, 2, 0);
    // Format subtracts the local zero and FromLocal adds it: with a one-hour offset, 0:00:02
    // becomes 1:00:02. The result is set on a copy and read through GetTime, which does not apply
    // the offset.
    const std::uint32_t local = plain.FromLocal();
    CTCode check(plain);
    check.SetValue(local);
    EXPECT_EQ(check.GetTime(true), (CTCode::Time{1, 0, 2, 0, 0}));
}

}  // namespace
}  // namespace korvane
