#pragma once
// One DAW plug-in parameter as the plug-in host shows it (names, kind, range, default, steps,
// value names), the table of the 108 parameters the plug-in link exchanges, and the value
// conversions between the host's normalised 0.0-1.0 values and the console's state words.
//
// The table is built once, before main() runs, and never changed: every thread may read it.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

class CPluginParameter {
public:
    static constexpr int kCount = 108;
    // A control number that names no parameter.
    static constexpr int kNone = 108;

    CPluginParameter() = default;
    // A level: range 1.0, no value names, the given default and steps.
    static CPluginParameter Level(std::string shortName, std::string longName, float defaultValue, float steps);
    // A switch: "Off", "On", toggles, default 0 or 1, 2 steps.
    static CPluginParameter Switch(std::string shortName, std::string longName, bool on);
    // A list: range and steps are the list's length, the default is an index.
    static CPluginParameter List(std::string shortName, std::string longName, int defaultIndex,
                                 std::vector<std::string> valueNames, bool toggles);

    // A copy of entry number (0-107); a number outside the table gives a default-built descriptor.
    static CPluginParameter GetDescriptor(int number);

    // The nearest list index of a value in 0.0-1.0; a value outside it is clamped first.
    int ValueToIndex(float value) const;
    // The value of a list index; an index outside the list is clamped first.
    float IndexToValue(int index) const;

    std::string m_strShortName;
    std::string m_strLongName;
    bool m_bToggles = false;
    std::int32_t m_nMinimum = 0;
    float m_fRange = 1.0f;
    float m_fDefault = 0.0f;
    std::vector<std::string> m_ValueNames;
    bool m_bHasValueNames = false;
    float m_fSteps = 256.0f;
};

// (high - low) x x + low, truncated, then held to low-high.
std::int32_t ScaleUnitToRange(float x, std::int32_t low, std::int32_t high);
// A fader position on law 1-19 as a level (-8192 off to 800).
int FaderPositionToLevel(int position, int law);
// A level as a position on law 19 (0-4095).
int FaderLevelToPosition(int level);

}  // namespace korvane
