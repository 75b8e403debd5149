/*
 * Converts one timecode position between units, clock time, frame counts, feet and frames, and
 * text. The position is held twice, as the exact m_dValue and as its whole part m_nValue, and
 * m_bSet tells whether one was given. GetUnitsPerSecond ties units to seconds: setters multiply by
 * it and getters divide by it. Clock time takes its frame rate from m_nRate, while feet and frames
 * take theirs from the settings. Decompose and FormatFields use separate fields and leave the
 * position alone.
 */
#include "common/timecode/TCode.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/printf.h>

#include "common/base/DebugOutput.h"
#include "common/names/TimecodeFormats.h"
#include "common/registry/ConsoleConfig.h"

namespace korvane {

namespace {

constexpr double kPullDownUnits = 100.0 / 1.001;  // 99.90009990009992

bool IsQuarterFrameConsole(int consoleType) { return consoleType == 1 || consoleType == 6 || consoleType == 8; }

// The whole value of a position: truncated, and held inside what 32 bits can carry.
std::uint32_t WholeUnits(double units) {
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(units > 0)) return 0;
    // Converting a double beyond the 32-bit range is undefined in C++, so the limit has to be
    // tested before the cast.
    if (units >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(units);
}

int ClampToInt(std::int64_t value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The rate GetTime counts with: 25 for code 2, 30 for 3 to 5, 24 for anything else.
int TimeRate(int rate) { return rate == 2 ? 25 : (rate >= 3 && rate <= 5) ? 30 : 24; }

}  // namespace

// The counts are 86400 seconds times the frame rate, such as 25 * 86400 = 2160000. Code 4 loses
// 108 numbers in each of 24 hours: 2592000 - 2592 = 2589408. Callers must check for 0 before they
// use the result as a divisor.
int CTCode::DayFramesOfRate(int rate) {
    switch (rate) {
        case 1: case 7: return 2073600;
        case 2: return 2160000;
        case 3: case 5: return 2592000;
        case 4: return 2589408;
        default: return 0;
    }
}

int CTCode::DayFramesOfFps(int framesPerSecond) {
    if (framesPerSecond == 24) return 2073600;
    if (framesPerSecond == 25) return 2160000;
    return 2592000;
}

int CTCode::CountingRate(int rate) {
    switch (rate) {
        case 1: case 7: return 24;
        case 2: return 25;
        case 3: case 4: case 5: return 30;
        default: return 0;
    }
}

CTCode::CTCode() {
    const int consoleType = GetConsoleConfiguration().BravikConsoleType;
    m_Settings.ReadAll();
    Init(consoleType);
}

CTCode::CTCode(const CTimecodeSettings& settings, int consoleType) : m_Settings(settings) {
    Init(consoleType);
}

// Needs m_Settings filled beforehand, because the rate, the pull-down flag and the layout are all
// derived from it. The position starts out unset.
void CTCode::Init(int consoleType) {
    m_nRate = m_Settings.m_nRate;
    // These are 44100 and 48000 divided by 1.001, rounded to whole numbers.
    m_bPullDown = m_Settings.m_nSampleRate == 44056 || m_Settings.m_nSampleRate == 47952;
    m_bQuarterFrameUnits = IsQuarterFrameConsole(consoleType);
    m_nValue = 0;
    m_dValue = 0;
    m_bSet = false;
    m_nHours = m_nMinutes = m_nSeconds = m_nFrames = m_nFeet = 0;
    SetFeetAndFrames(m_Settings.m_bFeetAndFrames);
}

int CTCode::FramesPerFoot() const {
    // A frames-per-foot setting of 0 or less would divide by zero: the default stands in.
    return m_Settings.m_nFramesPerFoot > 0 ? m_Settings.m_nFramesPerFoot : 16;
}

// Quarter-frame consoles get four units a frame, so 96, 100 or 120 a second, and ignore pull-down.
// Elsewhere the result stays near 100 whatever the frame rate, so a frame need not be a whole
// number of units: at 30 fps it is 3.33.
double CTCode::GetUnitsPerSecond() const {
    if (m_bQuarterFrameUnits) return 4.0 * TimeRate(m_nRate);
    if (m_nRate == TimecodeRate2997 || m_nRate == TimecodeRate23976) return m_bPullDown ? 100.0 : 100.1;
    return m_bPullDown ? kPullDownUnits : 100.0;
}

float CTCode::GetUnitsPerFrame() const {
    const int r = (m_nRate == 1 || m_nRate == 7) ? 24 : (m_nRate >= 3 && m_nRate <= 5) ? 30 : 25;
    return static_cast<float>(GetUnitsPerSecond() / r);
}

void CTCode::SetValue(std::uint32_t units) {
    m_nValue = units;
    m_dValue = units;
    m_bSet = true;
}

// Rounds the exact position to the nearest unit: 66.67 is held as 66 and returned as 67. At the
// 32-bit maximum it stays put, since adding one would wrap to 0.
std::uint32_t CTCode::GetValue() const {
    if (!m_bSet) return 0;
    if (m_dValue - m_nValue >= 0.5 && m_nValue != std::numeric_limits<std::uint32_t>::max()) return m_nValue + 1;
    return m_nValue;
}

// Counts every second at the full nominal rate, in drop frame too; TimeToFrameCount is the one
// that leaves out dropped numbers. An unknown rate code is replaced in m_nRate for good, so later
// calls also see 24 fps.
void CTCode::SetTime(int hours, int minutes, int seconds, int frames, int quarters) {
    if (CountingRate(m_nRate) == 0) m_nRate = TimecodeRate24;
    const double r = CountingRate(m_nRate);
    const double count = static_cast<double>(hours) * r * 3600 + static_cast<double>(minutes) * r * 60 +
                         static_cast<double>(seconds) * r + frames + quarters * 0.25;
    // The extra hundred-thousandth of a second keeps later truncation from losing a frame to
    // floating-point error. At 25 fps, 1 second 5 frames is 30 frames, 1.2 seconds and 120.001
    // units, which reads back as 30 frames.
    const double units = GetUnitsPerSecond() * (count / r + 0.00001);
    m_dValue = units;
    m_nValue = WholeUnits(units);
    m_bSet = true;
}

// Turns the position into frames and peels off hours, minutes and seconds. Whole units can fall
// short of a frame: 3 units at 30 fps and 100 units a second are 0.9003 of a frame, which rounding
// shows as frame 1. Hours are not wrapped at 24, and a negative position reads as zero.
CTCode::Time CTCode::GetTime(bool rounding) const {
    const int r = TimeRate(m_nRate);
    const double u = GetUnitsPerSecond();
    double d = (m_dValue / u + 0.00001) * r;
    if (d < 0) d = 0;
    if (rounding && d - std::floor(d) > 0.5) d = std::floor(d) + 1;
    Time t;
    const double hourFrames = r * 3600.0;
    t.hours = static_cast<int>(std::floor(d / hourFrames));
    double rest = d - t.hours * hourFrames;
    t.minutes = static_cast<int>(std::floor(rest / (r * 60.0)));
    rest -= t.minutes * r * 60.0;
    t.seconds = static_cast<int>(std::floor(rest / r));
    rest -= t.seconds * r;
    if (rest < 0) rest = 0;
    t.frames = static_cast<int>(std::floor(rest));
    // The leftover fraction is scaled by the units in a frame and rounded. With four units a
    // frame, 0.95 gives 0.95 * 4 + 0.5 = 4.3, so 4 quarters, which the carry below turns into the
    // next frame.
    t.quarters = static_cast<int>((rest - t.frames) * (u / r) + 0.5);
    auto carry = [&] {
        while (t.frames >= r) { t.frames -= r; ++t.seconds; }
        while (t.seconds >= 60) { t.seconds -= 60; ++t.minutes; }
        while (t.minutes >= 60) { t.minutes -= 60; ++t.hours; }
    };
    if (t.quarters >= 4) {
        while (t.quarters > 3) { ++t.frames; t.quarters -= 4; }
        t.quarters = 0;
        carry();
    }
    // A fraction of half a frame or less can still come out as two quarters, such as 0.4 * 4 + 0.5
    // = 2.1, and then also moves on to the next frame.
    if (rounding && (t.quarters == 2 || t.quarters == 3)) {
        ++t.frames;
        t.quarters = 0;
        carry();
    }
    if (rounding) t.quarters = 0;
    // Drop frame has no numbers 0 and 1 at the start of a minute, except in every tenth minute, so
    // 00:01:00:00 is shown as 00:01:00:02.
    if (m_nRate == TimecodeRate30Drop && t.seconds == 0 && t.minutes % 10 != 0 && t.frames < 2) {
        t.frames = 2;
        t.quarters = 0;
    }
    return t;
}

int CTCode::GetFramesNoFeet() const {
    if (m_bQuarterFrameUnits) return ClampToInt(static_cast<std::int64_t>(m_dValue / 4));
    const int r = CountingRate(m_nRate);
    if (r == 0) return 0;
    return ClampToInt(static_cast<std::int64_t>(m_dValue / GetUnitsPerSecond() * r));
}

int CTCode::GetFrames() const {
    if (IsFeetAndFrames()) {
        const FeetFrames ff = GetFeetFrames();
        return ff.feet * FramesPerFoot() + ff.frames;
    }
    return GetFramesNoFeet();
}

void CTCode::SetFrames(int frames) {
    // The whole count goes in as frames of foot 0; with 16 frames a foot, 40 reads back as 2 feet
    // 8 frames.
    if (IsFeetAndFrames()) SetFeetFrames(0, frames);
    else SetTime(0, 0, 0, frames);
}

// Rounds to the nearest frame, unlike GetFramesNoFeet. At 24 fps, 100 units a second and 16 frames
// a foot, 100 units are 24 frames, or 1 foot 8. A position at or past the end of the day has one
// day taken off, and a negative one counts back from the end of the day.
CTCode::FeetFrames CTCode::GetFeetFrames() const {
    const int fps = m_Settings.m_nFramesPerSecond > 0 ? m_Settings.m_nFramesPerSecond : 24;
    const int day = DayFramesOfFps(fps);
    const double x = m_dValue / GetUnitsPerSecond() * fps;
    std::int64_t n;
    if (m_dValue >= 0) {
        n = static_cast<std::int64_t>(x + 0.5);
        if (n >= day) n -= day;
    } else {
        n = static_cast<std::int64_t>(x - 0.5) + day;
    }
    FeetFrames ff;
    const int fpf = FramesPerFoot();
    ff.feet = ClampToInt(n / fpf);
    ff.frames = ClampToInt(n - static_cast<std::int64_t>(ff.feet) * fpf);
    return ff;
}

void CTCode::SetFeetFrames(int feet, int frames) {
    const int fps = m_Settings.m_nFramesPerSecond > 0 ? m_Settings.m_nFramesPerSecond : 24;
    std::int64_t total = static_cast<std::int64_t>(feet) * FramesPerFoot() + frames;
    // A negative total means a position before midnight, so one day is added; a total more than a
    // day below zero stays negative.
    if (total < 0) total += DayFramesOfFps(fps);
    const double units = static_cast<double>(total) / fps * GetUnitsPerSecond();
    m_dValue = units;
    m_nValue = WholeUnits(units);
    m_bSet = true;
}

// Gives the rounded units without touching the stored position. At 24 fps, 100 units a second and
// 16 frames a foot, 1 foot is 66.67 units and returns 67.
std::uint32_t CTCode::FeetFramesToValue(int feet, int frames) const {
    const int fps = m_Settings.m_nFramesPerSecond > 0 ? m_Settings.m_nFramesPerSecond : 24;
    std::int64_t total = static_cast<std::int64_t>(feet) * FramesPerFoot() + frames;
    if (total < 0) total += DayFramesOfFps(fps);
    return WholeUnits(std::floor(static_cast<double>(total) / fps * GetUnitsPerSecond() + 0.5));
}

// Brings any distance in units into 0 up to one frame less than a day. At 25 fps, -4 units are -1
// frame, which becomes 2159999.
int CTCode::WrapFrames(double units) const {
    const int r = CountingRate(m_nRate);
    const int day = DayFramesOfRate(m_nRate);
    if (r == 0 || day == 0) return 0;
    // A millionth of a frame keeps a whole frame count made by division from reading one less.
    const double exact = units / GetUnitsPerSecond() * r;
    std::int64_t frames = static_cast<std::int64_t>(exact + (exact >= 0 ? 1e-6 : -1e-6));
    frames %= day;
    // The remainder keeps the sign of the dividend, so a negative one needs a day added.
    if (frames < 0) frames += day;
    return static_cast<int>(frames);
}

// Moves a count outside the day by a single day. The result 0 is ambiguous: it stands for a count
// inside the day and also for exactly one day.
int CTCode::DayOverflow(int frames) const {
    const int day = DayFramesOfRate(m_nRate);
    if (day == 0) return 0;
    if (frames >= day) return frames - day;
    if (frames < 0) return frames + day;
    return 0;
}

void CTCode::SetSignedValue(std::int64_t units) {
    if (units >= 0) {
        SetValue(WholeUnits(static_cast<double>(units)));
        return;
    }
    // A negative position is first stored by its size, so that GetFrames can count it, and then
    // taken from the end of the day. At 25 fps, -100 units are 25 frames, giving frame 2159975.
    SetValue(WholeUnits(-static_cast<double>(units)));
    const int day = DayFramesOfRate(CountingRate(m_nRate) ? m_nRate : TimecodeRate24);
    SetTime(0, 0, 0, day - GetFrames());
}

// Subtracts or adds the local zero offset and wraps the result within the day. At 25 fps, position
// 00:00:05:00 with an offset of 00:00:10:00 gives -125 frames, so frame 2159875, or 23:59:55:00.
// With the offset off, or in feet and frames, the value passes through unchanged.
std::uint32_t CTCode::LocalShift(bool toLocal) const {
    if (!m_Settings.m_bLocalZero || IsFeetAndFrames()) return GetValue();
    int h = 0, m = 0, s = 0, f = 0;
    m_Settings.ReadLocalZero(h, m, s, f);
    // The copy brings the same rate and unit scale, so both positions can be combined directly; it
    // then also carries the result, and this object stays as it was.
    CTCode zero(*this);
    zero.SetTime(h, m, s, f);
    // The exact positions: their rounded whole values can lie a fraction of a frame apart from
    // them, which the truncation to frames would turn into a whole frame lost.
    const double shifted = toLocal ? m_dValue - zero.m_dValue : m_dValue + zero.m_dValue;
    zero.SetFrames(zero.WrapFrames(shifted));
    return zero.GetValue();
}

std::uint32_t CTCode::ToLocal() const { return LocalShift(true); }
std::uint32_t CTCode::FromLocal() const { return LocalShift(false); }

// Moves the position onto a frame boundary. At 30 fps and 100 units a second, 3 units become frame
// 1, held exactly as about 3.334.
void CTCode::Snap() {
    if (IsFeetAndFrames()) {
        const FeetFrames ff = GetFeetFrames();
        SetFeetFrames(ff.feet, ff.frames);
        return;
    }
    const Time t = GetTime(true);
    SetTime(t.hours, t.minutes, t.seconds, t.frames);
}

// Replaces the current layout, including one chosen through SetFormat, with the one the suppress
// flags ask for.
void CTCode::SetFeetAndFrames(bool on) {
    m_Settings.m_bFeetAndFrames = on;
    if (on) {
        m_nFormat = m_Settings.m_bSuppressFramesFF ? 5 : 4;
    } else if (m_Settings.m_bSuppressHours && m_Settings.m_bSuppressFrames) {
        m_nFormat = 2;
    } else if (m_Settings.m_bSuppressHours) {
        m_nFormat = 0;
    } else if (m_Settings.m_bSuppressFrames) {
        m_nFormat = 1;
    } else {
        m_nFormat = 3;
    }
}

void CTCode::SetFormat(int format) {
    m_nFormat = format;
    // This overwrites the settings given to the constructor, while m_nRate and m_bPullDown keep
    // the values they had.
    m_Settings.ReadAll();
}

// Each layout passes only the fields it shows, so the format text from TimecodeDisplayFormat must
// expect the same number and order of fields. An unknown layout gives empty text.
std::string CTCode::FormatParts(int a, int b, int c, int d, int q, bool quarterFrames) const {
    // a..d are hours, minutes, seconds, frames, or feet and frames in the film layouts.
    const std::string_view format = TimecodeDisplayFormat(m_nFormat, quarterFrames);
    switch (m_nFormat) {
        case 0: return fmt::sprintf(format, b, c, d);
        case 1: return fmt::sprintf(format, a, b, c);
        case 2: return fmt::sprintf(format, b, c);
        case 4: {
            int feet = a, frames = b;
            // Negative parts are counted back from the end of the day. With 16 frames a foot at 24
            // fps, -1 foot -8 frames is 24 frames before the end: 2073600 - 24 = 2073576, shown as
            // 129598 feet 8 frames.
            if (feet < 0 || frames < 0) {
                const int fpf = FramesPerFoot();
                const int fps = m_Settings.m_nFramesPerSecond > 0 ? m_Settings.m_nFramesPerSecond : 24;
                const std::int64_t n = DayFramesOfFps(fps) - (std::llabs(feet) * static_cast<std::int64_t>(fpf) + std::llabs(frames));
                feet = ClampToInt(n / fpf);
                frames = ClampToInt(n - static_cast<std::int64_t>(feet) * fpf);
            }
            return fmt::sprintf(format, feet, std::abs(frames));
        }
        case 5: return fmt::sprintf(format, a);
        case 3:
            if (quarterFrames) return fmt::sprintf(format, a, b, c, d, q);
            return fmt::sprintf(format, a, b, c, d);
        default: return {};
    }
}

std::string CTCode::Format(bool quarterFrames) const {
    if (!m_bSet) return m_Settings.m_bShowRaw ? std::string("00000000") : std::string(TimecodeUnsetText);
    if (m_Settings.m_bShowRaw) {
        // Prints the truncated whole part, not the rounded GetValue, so the two can differ by one.
        std::string text = fmt::sprintf("%09u", m_nValue);
        DebugOutput::write(text + "\n");
        return text;
    }
    if (m_nFormat == 4 || m_nFormat == 5) {
        const FeetFrames ff = GetFeetFrames();
        return FormatParts(ff.feet, ff.frames, 0, 0, 0, false);
    }
    Time t;
    if (m_Settings.m_bLocalZero) {
        CTCode local(*this);
        local.SetValue(ToLocal());
        t = local.GetTime(false);
    } else {
        // Rounding would clear the quarters, so it is used only when they are not shown.
        t = GetTime(!quarterFrames);
    }
    return FormatParts(t.hours, t.minutes, t.seconds, t.frames, t.quarters, quarterFrames);
}

// Splits a count into the fields FormatFields prints; the fields of the other mode keep their old
// values. The mode here comes from the settings, but FormatFields goes by m_nFormat, so the two
// must agree.
void CTCode::Decompose(int frames) {
    if (IsFeetAndFrames()) {
        m_nFeet = SplitFeet(frames, m_nFrames);
        return;
    }
    const Time t = FrameCountToTime(frames);
    m_nHours = t.hours;
    m_nMinutes = t.minutes;
    m_nSeconds = t.seconds;
    m_nFrames = t.frames;
}

std::string CTCode::FormatFields() const {
    if (m_nFormat == 4 || m_nFormat == 5) return FormatParts(m_nFeet, m_nFrames, 0, 0, 0, false);
    return FormatParts(m_nHours, m_nMinutes, m_nSeconds, m_nFrames, 0, false);
}

// Division truncates toward zero, so a negative count gives two parts that are negative or zero:
// -24 at 16 a foot is -1 and -8. JoinFeet restores the count, and FormatParts handles the signs.
int CTCode::SplitFeet(int frames, int& framesLeft) const {
    const int fpf = FramesPerFoot();
    const int feet = frames / fpf;
    framesLeft = frames - feet * fpf;
    return feet;
}

int CTCode::JoinFeet(int feet, int frames) const {
    return ClampToInt(static_cast<std::int64_t>(feet) * FramesPerFoot() + frames);
}

// Drop frame loses 2 numbers a minute except each tenth, so 18 per ten minutes and 108 an hour:
// 00:01:00:02 is 1802 - 2 = 1800. The -1 marks an unknown rate code.
int CTCode::TimeToFrameCount(int hours, int minutes, int seconds, int frames) const {
    const int r = CountingRate(m_nRate);
    if (r == 0) return -1;
    std::int64_t count = ((static_cast<std::int64_t>(hours) * 60 + minutes) * 60 + seconds) * r + frames;
    if (m_nRate == TimecodeRate30Drop)
        count -= 108LL * hours + 18LL * (minutes / 10) + 2LL * (minutes % 10);
    return ClampToInt(count);
}

// Reverses TimeToFrameCount. A drop-frame hour has 107892 frames and ten minutes have 17982: a
// first minute of 1800 and nine of 1798. An unknown rate or a negative count gives all zeros.
CTCode::Time CTCode::FrameCountToTime(int frames) const {
    Time t;
    const int r = CountingRate(m_nRate);
    if (r == 0 || frames < 0) return t;
    if (m_nRate == TimecodeRate30Drop) {
        t.hours = frames / 107892;
        const int rest = frames % 107892;
        const int tens = rest / 17982;
        int n = rest % 17982;
        int minute = 0;
        if (n >= 1800) {
            minute = (n - 1800) / 1798 + 1;
            n = (n - 1800) % 1798;
        }
        t.minutes = tens * 10 + minute;
        if (minute != 0) {
            // The first second of a shortened minute has only 28 frames, numbered 2 to 29. Count
            // 1800 leaves n = 0 and reads 00:01:00:02; count 1828 leaves n = 28 and reads
            // 00:01:01:00.
            if (n > 27) {
                t.seconds = 1 + (n - 28) / 30;
                t.frames = (n - 28) % 30;
            } else {
                t.seconds = 0;
                t.frames = n + 2;
            }
        } else {
            t.seconds = n / 30;
            t.frames = n % 30;
        }
        return t;
    }
    t.frames = frames % r;
    const int secondsTotal = frames / r;
    t.seconds = secondsTotal % 60;
    t.minutes = (secondsTotal / 60) % 60;
    t.hours = secondsTotal / 3600;
    return t;
}

}  // namespace korvane
