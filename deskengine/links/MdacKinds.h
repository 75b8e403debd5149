#pragma once
// The change kinds as data: for each of the 43 kinds the handler that turns its marks into panel
// messages, the banks it serves, whether it serves bank 9, whether a throttled bank keeps the
// cursor moving, and the button number of its button-state message. Also the switch parameter
// (section, parameter of the mix values) each button shows and the control-to-kind tables of
// CMdacData::MarkControlChanged.

#include <array>
#include <cstdint>

#include "deskengine/base/EngineCodes.h"

namespace korvane {

enum class MdacHandler : std::uint8_t {
    None,
    FaderPositions,   // 0
    MuteStates,       // 1
    VpotRings,        // 2
    Mdac,             // 3, 4
    Meters,           // 5
    StripNames,       // 6
    Routing,          // 7
    RoutingLevels,    // 8
    MasterFunctions,  // 9
    Eq,               // 10
    Eq4,              // 11
    Dynamics,         // 12
    GangLamps,        // 13
    RoutingCheck,     // 14
    OptionsCheck,     // 15
    SoloStates,       // 16
    PathValues,       // 17, 21
    SelectStates,     // 18, 19
    Flag40,           // 20
    MixSwitches,      // 23-39
    DawLamps,         // 40, 41
    DawChannelLamps,  // 42
};

struct MdacKind {
    MdacHandler handler;
    std::int8_t firstBank;
    std::int8_t lastBank;
    bool bank9;       // bank 9 is refreshed (only kinds 3, 17, 19 and 20)
    bool keepCursor;  // a throttled bank does not hold the cursor back (kinds 6 and 13)
    std::int8_t button;  // the button-state message's button, -1 none
};

extern const std::array<MdacKind, ChangeKind::Count> kMdacKinds;

struct SwitchParameter {
    std::int8_t section;
    std::int8_t parameter;
};
// By button number 0-31; (-1, -1) where a button shows no mix value.
extern const std::array<SwitchParameter, 32> kSwitchParameters;

// MarkControlChanged: index section * 9 + control (sections 0-4, controls 0-8); -1 no kind.
extern const std::array<std::int8_t, 45> kChannelControlKinds;
extern const std::array<std::int8_t, 45> kSpecialControlKinds;

}  // namespace korvane
