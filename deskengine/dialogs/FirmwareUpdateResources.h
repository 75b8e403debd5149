#pragma once
// The firmware window's pictures, drawn here: the message-box icons (141 question, 142 relaunch
// arrow, 143 red cross, 145 warning triangle, 147 green tick) and the log's strip of four 16 x 16
// images (1507: tick, "i", cross, warning) on magenta, the strip's transparent colour.

#include <QImage>

namespace korvane {

// Adds the pictures to the program's resources (once).
void RegisterFirmwareUpdatePictures();

// The pictures themselves (the icons 32 x 32, the strip 64 x 16).
QImage DrawFirmwareIcon(unsigned id);
QImage DrawFirmwareLogStrip();

}  // namespace korvane
