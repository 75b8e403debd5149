#pragma once
// One timecode position: a count of units since 00:00:00:00, where a unit is a hundredth of a
// second of timecode (scaled by 1/1.001 for a pull-down sample rate on the whole-frame rates, by
// 1.001 for 29.97 and 23.976 without pull-down) or, on console types 1, 6 and 8, a quarter of a
// frame. DeskEngine makes the number from received hours, minutes, seconds and frames; DeskScreen
// formats the same number with its own value, so both read the same settings (CTimecodeSettings).
// Nothing here throws; unknown rate codes read as 24 fps where a position is set and give 0 or -1
// from the frame-count conversions.

#include <cstdint>
#include <string>

#include "common/timecode/TimecodeSettings.h"

namespace korvane {

class CTCode {
public:
    // Reads the settings and the console type of the process's console configuration.
    CTCode();
    // The same with settings and a console type given (a value that must not read the registry).
    CTCode(const CTimecodeSettings& settings, int consoleType);
    virtual ~CTCode() = default;
    CTCode(const CTCode&) = default;
    CTCode& operator=(const CTCode&) = default;

    struct Time {
        int hours = 0, minutes = 0, seconds = 0, frames = 0, quarters = 0;
        bool operator==(const Time&) const = default;
    };
    struct FeetFrames {
        int feet = 0, frames = 0;
        bool operator==(const FeetFrames&) const = default;
    };

    // Length of a day in frames for a rate code (drop frame: 108 frame numbers an hour fewer);
    // 0 for a code that is no rate.
    static int DayFramesOfRate(int rate);
    // The day for a frames-per-second setting: 24 and 25 their own, anything else 30's.
    static int DayFramesOfFps(int framesPerSecond);
    // Frames counted per second for a rate code (24 for 1 and 7, 25 for 2, 30 for 3-5); 0 otherwise.
    static int CountingRate(int rate);

    void SetValue(std::uint32_t units);
    std::uint32_t GetValue() const;
    bool IsSet() const { return m_bSet; }
    double GetExactValue() const { return m_dValue; }
    std::uint32_t GetWholeValue() const { return m_nValue; }

    void SetTime(int hours, int minutes, int seconds, int frames, int quarters = 0);
    // With rounding, a position past half a frame shows the next frame and quarters are 0.
    Time GetTime(bool rounding) const;
    int GetFrames() const;
    void SetFrames(int frames);
    FeetFrames GetFeetFrames() const;
    void SetFeetFrames(int feet, int frames);
    std::uint32_t FeetFramesToValue(int feet, int frames) const;

    double GetUnitsPerSecond() const;
    float GetUnitsPerFrame() const;
    int WrapFrames(double units) const;
    int DayOverflow(int frames) const;
    void SetSignedValue(std::int64_t units);

    std::uint32_t ToLocal() const;
    std::uint32_t FromLocal() const;
    void Snap();

    void SetFeetAndFrames(bool on);
    bool IsFeetAndFrames() const { return m_Settings.m_bFeetAndFrames; }
    void SetFormat(int format);
    int GetFormat() const { return m_nFormat; }
    std::string Format(bool quarterFrames = false) const;

    void Decompose(int frames);
    std::string FormatFields() const;
    int SplitFeet(int frames, int& framesLeft) const;
    int JoinFeet(int feet, int frames) const;
    int TimeToFrameCount(int hours, int minutes, int seconds, int frames) const;
    Time FrameCountToTime(int frames) const;

    int GetRate() const { return m_nRate; }
    // A new rate code for this value (the settings keep theirs).
    void SetRate(int rate) { m_nRate = rate; }
    bool IsPullDown() const { return m_bPullDown; }
    bool CountsQuarterFrames() const { return m_bQuarterFrameUnits; }
    const CTimecodeSettings& Settings() const { return m_Settings; }

private:
    void Init(int consoleType);
    int FramesPerFoot() const;
    int GetFramesNoFeet() const;
    std::string FormatParts(int a, int b, int c, int d, int q, bool quarterFrames) const;
    std::uint32_t LocalShift(bool toLocal) const;

    std::uint32_t m_nValue = 0;
    double m_dValue = 0;
    std::int32_t m_nRate = TimecodeRate24;
    bool m_bPullDown = false;
    bool m_bSet = false;
    std::int32_t m_nFormat = 3;
    CTimecodeSettings m_Settings;
    bool m_bQuarterFrameUnits = false;
    std::int32_t m_nHours = 0, m_nMinutes = 0, m_nSeconds = 0, m_nFrames = 0, m_nFeet = 0;
};

}  // namespace korvane
