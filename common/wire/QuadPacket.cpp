/*
 * Writes the four bytes as hex text; 4 * 3 characters and the terminator fill the 13-byte buffer.
 */
#include "common/wire/QuadPacket.h"

#include <cstdio>

namespace korvane {

std::string QuadPacket::describe() const {
    char text[13];
    std::snprintf(text, sizeof text, "%02x %02x %02x %02x ", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

}  // namespace korvane
