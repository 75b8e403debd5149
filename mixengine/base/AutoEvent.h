#pragma once
// The automation event: one control change at one engine frame. The same 16 bytes in both event
// buffers, in pass files and in undo files, so a buffer is written and read as one block.

#include <cstdint>
#include <type_traits>

namespace korvane {

struct AutoEvent {
    std::uint8_t process;
    std::uint8_t control;
    std::int16_t value;
    std::int16_t path;  // -1: replay skips the event
    std::uint16_t padding0;
    std::int32_t frame;
    std::uint8_t kind;  // 1 for events the engine makes itself
    std::uint8_t padding1;
    std::int16_t previous;
};

static_assert(sizeof(AutoEvent) == 16);
static_assert(std::is_trivially_copyable_v<AutoEvent>);

// Engine frames: four per timecode frame; the timeline ends here.
inline constexpr std::int32_t kLastFrame = 8640000;

}  // namespace korvane
