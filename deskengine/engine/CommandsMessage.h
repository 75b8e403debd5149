#pragma once
// The commands DeskMessage as the engine sends it: type byte 1, then the 43 bytes of a commands
// block. DeskScreen reads the same 44 bytes as its SettingsMessage.

#include "common/wire/ByteArray.h"
#include "deskengine/base/StripState.h"

namespace korvane {

class CommandsMessage {
public:
    static constexpr std::uint8_t kType = 1;
    static constexpr std::size_t kLength = 1 + CStripState::kSize;

    static ByteArray Build(const CStripState& block);
};

}  // namespace korvane
