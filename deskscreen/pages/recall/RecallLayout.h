#pragma once
// What the recall page knows of the console's strips: their kinds (channel strip, 8-track/reverb
// section, monitor), how many controls each has and which are checked, the panels each kind is
// drawn on with their controls, the strip names, and the comparison of a live value with its
// stored one. The live and stored values of the strip on display are kept in two process-wide
// tables of 64 entries (entry 63 the count) that the panels read.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "framework/windows/WinDefs.h"

namespace korvane {

namespace recall {

inline constexpr int kStrips = 69;
inline constexpr int kChannelStrips = 64;
inline constexpr int kMonitorStrip = 68;
inline constexpr int kSections = 5;
inline constexpr int kSectionBytes = 58;
inline constexpr int kStripBytes = kSections * kSectionBytes;  // 290
inline constexpr int kHeaderBytes = 4;
inline constexpr int kBlockBytes = kHeaderBytes + kStrips * kStripBytes;  // 20014
inline constexpr int kValues = 57;        // control values in a section; byte 57 the count
inline constexpr int kMaxCount = 56;      // a count of 1-56 holds data
inline constexpr int kTableEntries = 64;  // the shared tables; entry 63 the count
inline constexpr int kNoValue = 4095;     // a panel control without a value
inline constexpr int kClampLow = 21, kClampHigh = 232;
inline constexpr int kDetentLow = 125, kDetentHigh = 131, kDetentTolerance = 5;
inline constexpr std::uint32_t kDefaultNullTolerance = 2;
inline constexpr std::uint32_t kDefaultLoops = 3;
inline constexpr std::string_view kNullToleranceValue = "RecallNullTolerance";
inline constexpr std::string_view kLoopsValue = "RecallNumberOfLoops";

enum class StripKind { Channel, Section, Monitor };
StripKind KindOf(int strip);
// 12, 15 or 13 controls.
int ControlCount(StripKind kind);
// The controls taking part in verification: channel 0-10 and the fader (11) unless in DAW mode;
// section 0-12; monitor 0-11.
bool IsCheckedControl(StripKind kind, int control, bool dawMode);
// "Channel 01" ... "Monitor"; empty outside 0-68.
std::string_view StripName(int strip);

// --- panels
struct ControlDescriptor {
    int x;
    int y;
    int index;     // the control's position in section 1, and its entry in the shared tables
    int penCode;   // 5 in every table
    int knobType;  // 0, 4, 7 or 8
    const char* name;
};
struct PanelLayout {
    const char* windowName;
    UINT bitmap;
    int left;
    std::span<const ControlDescriptor> controls;
};
inline constexpr int kPanels = 18;
// Panels 0-3 the channel strip (Top, Mid, Bot, Fader), 4-15 the sections (1 Top, 1 Mid, 1 Bot,
// 2 Top ...), 16-17 the monitor (Cue 1, Cue 2).
const std::array<PanelLayout, kPanels>& Panels();
inline constexpr int kFaderPanel = 3;
// The panels of a strip's kind (for a section, its own three).
std::span<const int> PanelsOf(int strip);
// The control descriptor of a strip's control, or null when the kind has no such control.
const ControlDescriptor* FindControl(int strip, int control);

// --- values
// The null tolerance (HKCU "RecallNullTolerance", default 2), kept for the process.
std::uint32_t NullTolerance();
void SetNullTolerance(std::uint32_t tolerance);
// Reads the setting (writing 2 when it is absent) into the process-wide tolerance.
void LoadNullTolerance();
// x matches ref when |x - ref| is within 5 at the centre detent (ref 125-131), else within the
// null tolerance; both taken as signed 16-bit values.
bool RecallValuesMatch(int x, int ref);

// The shared tables of the strip on display.
std::array<std::int16_t, kTableEntries>& LiveTable();
std::array<std::int16_t, kTableEntries>& StoredTable();

}  // namespace recall

}  // namespace korvane
