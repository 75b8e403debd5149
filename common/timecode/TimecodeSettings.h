#pragma once
// The per-user timecode settings that every timecode value reads when it is made: the frame-rate
// code, the sample rate (which decides pull-down), the film settings for feet and frames, what the
// display leaves out, the local-zero switch and the raw view. The automation system's timecode
// setup writes them; this suite only reads them.

#include <cstdint>
#include <string_view>

namespace korvane {

// Frame-rate codes kept in a value and in the settings.
enum TimecodeRate : std::int32_t {
    TimecodeRate24 = 1,
    TimecodeRate25 = 2,
    TimecodeRate30 = 3,
    TimecodeRate30Drop = 4,
    TimecodeRate2997 = 5,   // 29.97 fps counted at 30
    TimecodeRate23976 = 7,  // 23.976 fps counted at 24
};

inline constexpr std::string_view TimecodeRateValueName = "BravikTimcodeRate";
inline constexpr std::string_view SyncMeterKey = "SOFTWARE\\ZETVELK\\Zet Velk Bravik\\SyncMeter";
inline constexpr std::string_view SampleRateValueName = "Sample Rate";
inline constexpr std::string_view TimecodeShowRawKey = "Software\\ZETVELK\\Zet Velk Bravik\\Timecode";

class CTimecodeSettings {
public:
    CTimecodeSettings() = default;
    virtual ~CTimecodeSettings() = default;

    // Reads every setting from the current user's settings; a missing one keeps its default
    // (text settings that are not numbers read as 0). The automation system's film equivalence
    // and code conversions mean nothing to this suite's values, so they are not read.
    void ReadAll();

    // The four parts of the local-zero position (hours, minutes, seconds, frames), all 0 unless
    // the local-zero flag is set.
    void ReadLocalZero(int& hours, int& minutes, int& seconds, int& frames) const;

    std::int32_t m_nRate = TimecodeRate24;
    std::int32_t m_nSampleRate = 48000;
    std::int32_t m_nFramesPerSecond = 24;
    std::int32_t m_nFramesPerFoot = 16;
    bool m_bFeetAndFrames = false;
    bool m_bSuppressFramesFF = false;
    bool m_bSuppressHours = false;
    bool m_bSuppressFrames = false;
    bool m_bLocalZero = false;
    bool m_bShowRaw = false;
};

}  // namespace korvane
