/*
 * Describes the desk's strips through fixed tables and decides whether a control's value matches
 * its stored one. KindOf turns a strip number into a kind, PanelsOf turns that into panel numbers,
 * and FindControl searches those panels' control lists. The tolerance and the live and stored
 * tables are single variables behind accessor functions, so a change made by one caller is seen by
 * the others. The default tolerance holds until LoadNullTolerance or SetNullTolerance is called.
 */
#include "deskscreen/pages/recall/RecallLayout.h"

#include "common/names/PanelNames.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskscreen/res/RecallPictureIds.h"

namespace korvane::recall {

namespace {

// The third value is the control index that FindControl looks for. It runs on through the strip's
// panels: 0 and 1 here, 2 to 7 in the middle, 8 to 10 at the bottom and 11 for the fader. An index
// must therefore be unique within a strip, not just within a panel.
constexpr ControlDescriptor kChanTop[] = {{21, 203, 0, 5, 7, "Input Level"}, {79, 255, 1, 5, 8, "Channel Pan"}};
constexpr ControlDescriptor kChanMid[] = {
    {21, 28, 2, 5, 8, "Aux 5/6 Balance"},   {79, 73, 3, 5, 7, "Aux 5/6 Master Level"},
    {21, 138, 4, 5, 7, "Aux 4 Master Level"}, {79, 202, 5, 5, 7, "Aux 3 Master Level"},
    {21, 266, 6, 5, 7, "Aux 2 Master Level"}, {79, 330, 7, 5, 7, "Aux 1 Master Level"}};
constexpr ControlDescriptor kChanBot[] = {
    {21, 85, 8, 5, 0, "Direct Out Level"}, {79, 129, 9, 5, 7, "Monitor Input Level"}, {21, 193, 10, 5, 8, "Monitor Pan"}};
constexpr ControlDescriptor kChanFader[] = {{32, 325, 11, 5, 4, "Main Fader"}};

// Makes the three control tables of section n. The names are joined to neighbouring string
// literals, so a and b must be literals themselves. The indexes run 0 to 4, 5 to 10, then 11 and
// 12 and are the same in the four sections; only the names differ.
#define KORVANE_SECTION_TABLES(n, masterA, masterB, a, b)                                                   \
    constexpr ControlDescriptor kRev##n##Top[] = {{78, 63, 0, 5, 7, "To Cue"},                             \
                                                  {21, 115, 1, 5, 0, "Width"},                             \
                                                  {78, 167, 2, 5, 8, "Pan/Balance"},                       \
                                                  {22, 283, 3, 5, 7, masterA},                             \
                                                  {79, 332, 4, 5, 7, masterB}};                            \
    constexpr ControlDescriptor kRev##n##Mid[] = {{21, 24, 5, 5, 8, a " Aux 5/6 Balance"},                 \
                                                  {79, 88, 6, 5, 8, b " Aux 5/6 Balance"},                 \
                                                  {21, 147, 7, 5, 7, a " Aux 5/6 Level"},                  \
                                                  {79, 212, 8, 5, 7, b " Aux 5/6 Level"},                  \
                                                  {21, 275, 9, 5, 7, a " Aux 1/2 Level"},                  \
                                                  {79, 319, 10, 5, 7, b " Aux 1/2 Level"}};                \
    constexpr ControlDescriptor kRev##n##Bot[] = {{21, 190, 11, 5, 8, a " Pan"}, {79, 257, 12, 5, 8, b " Pan"}};

// Control 3 is "Aux 1 Master" in this section and "IMR" in the fourth.
KORVANE_SECTION_TABLES(1, "Aux 1 Master", "Aux 2 Master", "8T1", "8T2")
KORVANE_SECTION_TABLES(2, "Aux 3 Master", "Aux 4 Master", "8T3", "8T4")
KORVANE_SECTION_TABLES(3, "Aux 5 Master", "Aux 6 Master", "8T5", "8T6")
KORVANE_SECTION_TABLES(4, "IMR", "Headphones", "8T7", "8T8")
#undef KORVANE_SECTION_TABLES

constexpr ControlDescriptor kMonCue1[] = {
    {22, 39, 0, 5, 7, "CM1 External 1-4 Level"}, {80, 89, 1, 5, 7, "CM1 Util Level"},
    {22, 137, 2, 5, 7, "CM1 Aux 1-6 Level"},     {22, 204, 3, 5, 0, "CM1 Tilt Eq"},
    {79, 257, 4, 5, 8, "CM1 Balance"},           {22, 316, 5, 5, 7, "CM1 Cue Mix Level"}};
// Continues at 6, because both monitor panels belong to one strip.
constexpr ControlDescriptor kMonCue2[] = {
    {22, 39, 6, 5, 7, "CM2 External 1-4 Level"}, {80, 89, 7, 5, 7, "CM2 Util Level"},
    {22, 137, 8, 5, 7, "CM2 Aux 1-6 Level"},     {22, 204, 9, 5, 0, "CM2 Tilt Eq"},
    {79, 257, 10, 5, 8, "CM2 Balance"},          {22, 317, 11, 5, 7, "CM2 Cue Mix Level"}};

// The position in this table is the panel number used by the three lists below and by the window,
// so moving a row means changing those lists too. The third value is the left edge, in columns 105
// apart. Panels of different strips share a column, for example 5 for the channel's top panel and
// the four section tops.
const std::array<PanelLayout, kPanels> kPanelTable = {{
    {"RecallPanelChanTop", res::IDB_RECALL_CHAN_TOP, 5, kChanTop},
    {"RecallPanelChanMid", res::IDB_RECALL_CHAN_MID, 110, kChanMid},
    {"RecallPanelChanBot", res::IDB_RECALL_CHAN_BOT, 215, kChanBot},
    {"RecallPanelChanFader", res::IDB_RECALL_FADER, 320, kChanFader},
    {"RecallPanelRev1Top", 903, 5, kRev1Top},
    {"RecallPanelRev1Mid", 904, 110, kRev1Mid},
    {"RecallPanelRev1Bot", 905, 215, kRev1Bot},
    {"RecallPanelRev2Top", 906, 5, kRev2Top},
    {"RecallPanelRev2Mid", 907, 110, kRev2Mid},
    {"RecallPanelRev2Bot", 908, 215, kRev2Bot},
    {"RecallPanelRev3Top", 909, 5, kRev3Top},
    {"RecallPanelRev3Mid", 910, 110, kRev3Mid},
    {"RecallPanelRev3Bot", 911, 215, kRev3Bot},
    {"RecallPanelRev4Top", 912, 5, kRev4Top},
    {"RecallPanelRev4Mid", 913, 110, kRev4Mid},
    {"RecallPanelRev4Bot", 914, 215, kRev4Bot},
    {"RecallPanelMonCue1", res::IDB_RECALL_MON_CUE1, 110, kMonCue1},
    {"RecallPanelMonCue2", res::IDB_RECALL_MON_CUE2, 215, kMonCue2},
}};

constexpr int kChannelPanels[] = {0, 1, 2, 3};
// The row is the strip number less 64: strip 66 gives row 2, panels 10 to 12.
constexpr int kSectionPanels[4][3] = {{4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
constexpr int kMonitorPanels[] = {16, 17};

std::uint32_t g_nullTolerance = kDefaultNullTolerance;
std::array<std::int16_t, kTableEntries> g_liveTable{};
std::array<std::int16_t, kTableEntries> g_storedTable{};

}  // namespace

// Any number that is neither a section nor the monitor strip counts as a channel, even one out of
// range, so this is no test of a strip number.
StripKind KindOf(int strip) {
    if (strip >= 64 && strip <= 67) return StripKind::Section;
    if (strip == kMonitorStrip) return StripKind::Monitor;
    return StripKind::Channel;
}

// Can be larger than the number of controls with a descriptor. A section counts 15 but its tables
// stop at index 12, so FindControl gives nullptr for 13 and 14.
int ControlCount(StripKind kind) {
    switch (kind) {
        case StripKind::Channel: return 12;
        case StripKind::Section: return 15;
        default: return 13;
    }
}

// Tells whether a control takes part in the check. The channel fader, control 11, is left out in
// DAW mode; the other channel controls do not depend on the mode.
bool IsCheckedControl(StripKind kind, int control, bool dawMode) {
    switch (kind) {
        case StripKind::Channel: return control >= 0 && (control <= 10 || (control == 11 && !dawMode));
        case StripKind::Section: return control >= 0 && control <= 12;
        default: return control >= 0 && control <= 11;
    }
}

// An out-of-range strip gives an empty name rather than reading past the table.
std::string_view StripName(int strip) {
    if (strip < 0 || strip >= kStrips) return {};
    return StripNames[static_cast<std::size_t>(strip)];
}

const std::array<PanelLayout, kPanels>& Panels() { return kPanelTable; }

std::span<const int> PanelsOf(int strip) {
    switch (KindOf(strip)) {
        // KindOf gives Section for 64 to 67 alone, which keeps the row within 0 to 3.
        case StripKind::Section: return kSectionPanels[strip - 64];
        case StripKind::Monitor: return kMonitorPanels;
        default: return kChannelPanels;
    }
}

// Searches the strip's panels in order and returns a pointer into the fixed tables, so the caller
// must not free it. Strip 65 with control 6 searches panels 7 to 9 and finds "8T4 Aux 5/6
// Balance".
const ControlDescriptor* FindControl(int strip, int control) {
    for (const int panel : PanelsOf(strip))
        for (const ControlDescriptor& d : kPanelTable[static_cast<std::size_t>(panel)].controls)
            if (d.index == control) return &d;
    return nullptr;
}

std::uint32_t NullTolerance() { return g_nullTolerance; }
void SetNullTolerance(std::uint32_t tolerance) { g_nullTolerance = tolerance; }

void LoadNullTolerance() {
    const CCurrentUserRegistryObject user;
    // Writes the default when the value is missing, so that it can then be found and changed in
    // the registry.
    if (!user.ValueExists(SuiteRegistryKey, kNullToleranceValue))
        user.WriteDword(SuiteRegistryKey, kNullToleranceValue, kDefaultNullTolerance);
    std::uint32_t tolerance = kDefaultNullTolerance;
    user.ReadDword(SuiteRegistryKey, kNullToleranceValue, tolerance, kDefaultNullTolerance);
    g_nullTolerance = tolerance;
}

// Compares as signed 16-bit numbers, so 65535 is taken as -1. Both ends of the range count as a
// match: with a tolerance of 10 and a reference of 500, 490 and 510 match but 511 does not.
bool RecallValuesMatch(int x, int ref) {
    const int value = static_cast<std::int16_t>(x);
    const int reference = static_cast<std::int16_t>(ref);
    // The reference, not the live value, decides whether the detent tolerance applies, so the
    // allowed range stays put while the operator turns the control.
    const int tolerance =
        reference >= kDetentLow && reference <= kDetentHigh ? kDetentTolerance : static_cast<int>(g_nullTolerance);
    // The sums are made in int and do not wrap near the 16-bit limits.
    return reference - tolerance <= value && value <= reference + tolerance;
}

// Hands out the table itself, not a copy, so writing through the reference changes what later
// callers read.
std::array<std::int16_t, kTableEntries>& LiveTable() { return g_liveTable; }
std::array<std::int16_t, kTableEntries>& StoredTable() { return g_storedTable; }

}  // namespace korvane::recall
