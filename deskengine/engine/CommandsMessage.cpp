/*
 * Builds the record by putting the type byte before the block's bytes; the assertion stops the
 * build if type or length drift apart.
 */
#include "deskengine/engine/CommandsMessage.h"

#include "common/wire/DeskRecords.h"

namespace korvane {

static_assert(CommandsMessage::kType == SettingsMessage::kType && CommandsMessage::kLength == SettingsMessage::kLength,
              "the engine's commands message and the screen's settings message are one record");

ByteArray CommandsMessage::Build(const CStripState& block) {
    ByteArray message;
    message.u8(kType).bytes(block.bytes);
    return message;
}

}  // namespace korvane
