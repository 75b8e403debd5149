#pragma once
// DeskMessage type 14: store and snapshot commands with a path. DeskScreen sends action 0 (load
// the store at the path) or 1 (save a snapshot under it); DeskEngine sends a status in the same
// field (0, 1 show the filing page; 3, 4 for the filing page; 5 update finished; 6 a load it
// refused, with the cause in words where the path stands).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/wire/ByteArray.h"
#include "common/wire/WireResult.h"

namespace korvane {

struct StoreMessage {
    static constexpr std::uint8_t kType = 14;
    static constexpr std::size_t kLength = 532;
    static constexpr std::size_t kPathUnits = 260;            // UTF-16 units, terminator included
    static constexpr std::size_t kMaxPath = kPathUnits - 1;   // characters before the terminator

    // The status of a load DeskEngine could not take: the path field carries why, in words.
    static constexpr std::int32_t kRefused = 6;

    std::int32_t action = 0;  // action to DeskEngine, status to DeskScreen
    std::u16string path;

    // A path longer than 259 characters, or one holding a zero character, throws
    // std::invalid_argument: it could not arrive whole.
    ByteArray encode() const;
    // Refuses a path without its terminator inside the 260 characters and a length field that
    // disagrees with the path.
    static WireResult<StoreMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const StoreMessage&) const = default;
};

}  // namespace korvane
