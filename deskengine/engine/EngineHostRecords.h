#pragma once
// The two records by which the engine announces itself to the embedded console host on the
// host's port 5507, each one frame of the socket link, 108 bytes, little-endian: the computer
// name (code 9, the name as UTF-16 with its terminating zero at byte 8) and the attach request
// (code 265, int32 -1 at byte 4).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

inline constexpr std::size_t kHostRecordSize = 108;
inline constexpr std::uint16_t kComputerNameRecordCode = 9;
inline constexpr std::uint16_t kAttachRecordCode = 265;
// The host keeps computer names as the system gives them: at most 15 characters.
inline constexpr std::size_t kMaxComputerNameLength = 15;

using HostRecord = std::array<std::uint8_t, kHostRecordSize>;

// With this computer's name when none is given; a longer name is cut to 15 characters.
HostRecord BuildComputerNameRecord(std::string_view computerName = {});
HostRecord BuildAttachRecord();

}  // namespace korvane
