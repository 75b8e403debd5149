/*
 * Sorts the DAW's messages: true passes one on to the reader, false holds it back, with reply
 * filled where the DAW expects an answer.
 */
#include "bridges/preamp/PreampControlDialect.h"

namespace korvane {

bool CPreampControlDialect::Route(std::span<const std::uint8_t> message, ByteArray& reply) const {
    if (message.size() != 3) return true;
    const std::uint8_t status = message[0];
    if (status >= 0xA0 && status <= 0xAF) return false;
    if (status < 0xB0 || status > 0xB7) return true;
    const std::uint8_t group = status & 0x0F;
    const std::uint8_t controller = message[1];
    const std::uint8_t value = message[2];
    if (controller == kPresenceController) {
        // A presence message with another value is held back without an answer.
        if (value == 0) reply = ByteArray{static_cast<std::uint8_t>(0xA0 + group), 0x00, 0x00, status, controller, 0x7F};
        return false;
    }
    // Only 7F is a request: B2 16 7F is answered B2 16 00, while B2 16 05 passes on as a setting.
    if ((controller & 0x0F) == 0x06 && value == 0x7F) {
        reply = ByteArray{status, controller, 0x00};
        return false;
    }
    return true;
}

}  // namespace korvane
