#pragma once
// What a board should hold after a sound download of an Intel HEX image: the records its boot
// loader is sent, as it keeps them (BoardImage), worked out from the HEX text on their own so
// that a test can compare a simulated board with the file the engine read. A PIC gets every
// record, its extended byte from the last extended-address record at address 0; a PIC32 gets
// every record with its 32-bit address and its count padded to whole words below 16, except
// that the boards of a named part (devices 34 to 37) get only the data records inside their
// flash.

#include <string_view>

#include "testkit/console/BoardImage.h"

namespace korvane::testkit {

class ExpectedBoardImage {
public:
    // Throws std::invalid_argument naming the line for text that is not a valid HEX image
    // (a line without its colon, hex digits, length or checksum), and for a device whose boot
    // loader takes a binary image or a code outside 0-38.
    static BoardImage fromHex(std::string_view text, int device);
};

}  // namespace korvane::testkit
