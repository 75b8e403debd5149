/*
 * Holds the constant tables that tie change kinds, panel buttons and a control's section and
 * parameter together. The first describes how each kind is refreshed and which button it belongs
 * to, the second leads from a button to its section and parameter, and the last two lead from
 * there back to a kind. The tables have to agree: kind 24 names button 10, button 10 gives section
 * 2, parameter 0, and that slot of the channel table holds 24 again.
 */
#include "deskengine/links/MdacKinds.h"

namespace korvane {

namespace {

using H = MdacHandler;

// Builds one row from plain ints, since the braces would refuse an unconverted int for the 8-bit
// fields. A button of -1 means the kind has none.
constexpr MdacKind K(H handler, int first, int last, bool bank9 = false, bool keepCursor = false, int button = -1) {
    return {handler, static_cast<std::int8_t>(first), static_cast<std::int8_t>(last), bank9, keepCursor,
            static_cast<std::int8_t>(button)};
}

}  // namespace

// The position in the list is the kind number, so a row added or moved renumbers those after it. A
// last bank below the first, as in kind 22, gives an empty range. Button numbers are not unique:
// kinds 20 and 41 both carry 6.
const std::array<MdacKind, ChangeKind::Count> kMdacKinds{{
    K(H::FaderPositions, 0, 8),                  // 0
    K(H::MuteStates, 0, 8, false, false, 1),     // 1
    K(H::VpotRings, 0, 8),                       // 2
    K(H::Mdac, 0, 9, true),                      // 3: bank 9 carries the mix fader
    K(H::Mdac, 0, 8),                            // 4
    K(H::Meters, 0, 8),                          // 5
    K(H::StripNames, 0, 8, false, true),         // 6
    K(H::Routing, 0, 8),                         // 7
    K(H::RoutingLevels, 0, 7),                   // 8
    K(H::MasterFunctions, 0, 8),                 // 9
    K(H::Eq, 0, 7),                              // 10
    K(H::Eq4, 0, 7),                             // 11
    K(H::Dynamics, 0, 7),                        // 12
    K(H::GangLamps, 0, 8, false, true),          // 13
    K(H::RoutingCheck, 0, 7),                    // 14
    K(H::OptionsCheck, 0, 7),                    // 15
    K(H::SoloStates, 0, 8, false, false, 0),     // 16
    K(H::PathValues, 0, 9, true, false, 1),      // 17
    K(H::SelectStates, 0, 8, false, false, 3),   // 18
    K(H::SelectStates, 0, 9, true, false, 5),    // 19
    K(H::Flag40, 0, 9, true, false, 6),          // 20
    K(H::PathValues, 0, 7, false, false, 7),     // 21
    K(H::None, 0, -1, false, false, 8),          // 22: never refreshed
    K(H::MixSwitches, 0, 8, false, false, 9),    // 23
    K(H::MixSwitches, 0, 8, false, false, 10),   // 24
    K(H::MixSwitches, 0, 8, false, false, 11),   // 25
    K(H::MixSwitches, 0, 8, false, false, 12),   // 26
    K(H::MixSwitches, 0, 8, false, false, 13),   // 27
    K(H::MixSwitches, 0, 8, false, false, 14),   // 28
    K(H::MixSwitches, 0, 8, false, false, 15),   // 29
    K(H::MixSwitches, 0, 8, false, false, 16),   // 30
    K(H::MixSwitches, 0, 8, false, false, 17),   // 31
    K(H::MixSwitches, 0, 8, false, false, 18),   // 32
    K(H::MixSwitches, 0, 8, false, false, 20),   // 33
    K(H::MixSwitches, 8, 8, false, false, 21),   // 34
    K(H::MixSwitches, 8, 8, false, false, 22),   // 35
    K(H::MixSwitches, 8, 8, false, false, 23),   // 36
    K(H::MixSwitches, 8, 8, false, false, 24),   // 37
    K(H::MixSwitches, 8, 8, false, false, 25),   // 38
    K(H::MixSwitches, 8, 8, false, false, 28),   // 39
    K(H::DawLamps, 0, 8, false, false, 29),      // 40
    K(H::DawLamps, 0, 8, false, false, 6),       // 41
    K(H::DawChannelLamps, 0, 8, false, false, 30),  // 42
}};

const std::array<SwitchParameter, 32> kSwitchParameters = [] {
    std::array<SwitchParameter, 32> table{};
    // Buttons not set below keep -1 for both values, because 0 is a real section and a real
    // parameter.
    table.fill({-1, -1});
    const auto set = [&table](int button, int section, int parameter) {
        table[static_cast<std::size_t>(button)] = {static_cast<std::int8_t>(section), static_cast<std::int8_t>(parameter)};
    };
    set(1, 0, 2);
    set(7, 1, 2);
    set(9, 3, 0);
    set(10, 2, 0);
    set(11, 2, 7);
    set(12, 2, 1);
    set(13, 2, 6);
    set(14, 3, 1);
    set(15, 3, 2);
    set(16, 3, 3);
    set(17, 3, 4);
    set(18, 3, 5);
    set(20, 2, 8);
    set(21, 3, 3);
    set(22, 3, 5);
    set(23, 3, 1);
    set(24, 2, 1);
    set(25, 2, 6);
    set(28, 3, 8);
    return table;
}();

// Nine slots per section, so the index is section * 9 + parameter: section 2, parameter 0 is slot
// 18, kind 24. -1 means the control has no kind.
const std::array<std::int8_t, 45> kChannelControlKinds{
    -1, -1, 17, -1, -1, -1, -1, -1, -1,  // section 0
    -1, -1, 21, -1, -1, -1, -1, -1, -1,  // section 1
    24, 26, -1, -1, -1, -1, 27, 25, 33,  // section 2
    23, 28, 29, 30, 31, 32, -1, -1, -1,  // section 3
    -1, -1, -1, -1, -1, -1, -1, -1, -1,  // section 4
};

// Same layout, but section 3, parameter 1 gives kind 36 here and 28 above; kinds 34 to 39 cover
// bank 8 alone.
const std::array<std::int8_t, 45> kSpecialControlKinds{
    -1, -1, 17, -1, -1, -1, -1, -1, -1,  // section 0
    -1, -1, -1, -1, -1, -1, -1, -1, -1,  // section 1
    -1, 37, -1, -1, -1, -1, 38, -1, -1,  // section 2
    -1, 36, -1, 34, -1, 35, -1, -1, 39,  // section 3
    -1, -1, -1, -1, -1, -1, -1, -1, -1,  // section 4
};

}  // namespace korvane
