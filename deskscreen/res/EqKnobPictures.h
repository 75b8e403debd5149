#pragma once
// The 4-band EQ page's knob pictures go by name, as the page asks for them: the scale
// "IDB_KNOB_SCALE_K77" (73 x 72) and, for each colour ("black", "blue_1" to "blue_4"), the
// frames "IDB_knob_<colour>_k77_<n>" for n 1-102 (59 x 62; 1 the lowest value, 51 straight up,
// 102 the highest). Names match whatever their case.

#include <string>
#include <string_view>

#include "framework/windows/WinDefs.h"

namespace korvane::res {

inline constexpr const char* kKnobScaleName = "IDB_KNOB_SCALE_K77";

// The picture number behind a name (for LoadBitmap), or 0 when no picture has that name.
UINT FindNamedPicture(std::string_view name);
// The name of a knob frame.
std::string KnobPictureName(std::string_view colour, int frame);

// Registers the EQ pages' pictures (RegisterDeskScreenResources calls it).
void RegisterEqPictures();

}  // namespace korvane::res
