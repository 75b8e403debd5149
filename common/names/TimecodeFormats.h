#pragma once
// How a timecode position is shown, by display mode, and the defaults of the five timecode
// settings the automation system keeps in the registry.

#include <array>
#include <string_view>

#include "common/names/NameTable.h"

namespace korvane {

// printf formats with int arguments, by display mode:
//   0 minutes, seconds, frames            "12:34 05"
//   1 hours, minutes, seconds             "01:12:34"
//   2 minutes, seconds                    "12:34"
//   3 hours, minutes, seconds, frames     "01:12:34 05"
//   4 feet, frames without their sign     "00123.07"
//   5 feet                                "00123"
inline constexpr auto TimecodeDisplayFormats = MakeNameTable("%02d:%02d %02d", "%02d:%02d:%02d", "%02d:%02d",
                                                             "%02d:%02d:%02d %02d", "%5.5d.%2.2d", "%05d");
static_assert(TimecodeDisplayFormats.size() == 6);
// Mode 3 with the quarter frame 0..3 as a fifth argument: "01:12:34 05.2".
inline constexpr std::string_view TimecodeQuarterFrameFormat = "%02d:%02d:%02d %02d.%d";

// The format of a display mode; the empty text for a mode outside 0..5.
constexpr std::string_view TimecodeDisplayFormat(int mode, bool quarterFrames) {
    if (mode == 3 && quarterFrames) return TimecodeQuarterFrameFormat;
    return TimecodeDisplayFormats[mode];
}

// A timecode that has no value yet, in every display mode.
inline constexpr std::string_view TimecodeUnsetText = "--:--:-- --";

inline constexpr std::string_view TimecodeSettingsKey = "SOFTWARE\\ZETVELK\\Zet Velk Bravik\\Timecode";

// A setting's value name and the decimal text it defaults to when the value is missing.
struct TimecodeSettingDefault {
    std::string_view valueName;
    std::string_view defaultText;
};

inline constexpr std::array<TimecodeSettingDefault, 5> TimecodeSettingDefaults = {{
    {"BravikTimecodeCurrentFramesPerSec", "24"},
    {"BravikTimecodeCurrentFeetPerFrame", "16"},
    {"BravikTimecodeFilmEquivalance", "0"},
    {"BravikTimecodeCodeConvert", "30"},
    {"BravikTimecodeFFConvert", "30"},
}};

}  // namespace korvane
