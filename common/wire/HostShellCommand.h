#pragma once
// The record the launcher sends to the embedded console host's shell monitor (TCP 5508) to start
// or stop one of the host's programs, and the host's reply in the same layout: 540 bytes,
// little-endian.
//
//   0   code (12)            1-3 reserved (0)        4   status, signed 32-bit (1 in a command;
//   8   action (0 stop,      12  path length in         in a reply non-zero = done, 0 = failed)
//       1 start)                 characters           16  path: 260 UTF-16LE characters, 0-filled
//   536 signed 32-bit 0
//
// A command names a host program by the host's program folder and the image name; the path
// fits in 259 characters and its terminator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

struct HostShellCommand {
    static constexpr std::size_t kSize = 540;
    static constexpr std::uint8_t kCommandCode = 12;
    static constexpr std::size_t kPathChars = 260;
    static constexpr std::size_t kMaxPathLength = kPathChars - 1;
    // The host's program folder, on the host's file system.
    static constexpr std::string_view kHostFolder = "\\Hard Disk\\Korvane\\";
    enum Action : std::int32_t { kStop = 0, kStart = 1 };

    using Bytes = std::array<std::uint8_t, kSize>;

    std::uint8_t code = kCommandCode;
    std::int32_t status = 1;
    std::int32_t action = kStop;
    std::int32_t pathLength = 0;
    std::u16string path;  // at most kMaxPathLength characters

    HostShellCommand() = default;
    // A command with the given status, action and path; the path is cut to kMaxPathLength.
    HostShellCommand(std::int32_t status, std::int32_t action, std::u16string_view path, std::int32_t pathLength);

    // The command for a host program by image name; nullopt when the folder and name do not fit
    // in kMaxPathLength characters (the name is ASCII, as the host's file names are).
    static std::optional<HostShellCommand> ForImage(std::string_view imageName, std::int32_t action);

    Bytes Encode() const;

    // A record read from a frame of the host link. nullopt when the frame is shorter than the
    // record (a short reply is a failure); bytes after the record are ignored. The path is read
    // up to its length or its first 0, whichever comes first, never past its 260 characters.
    static std::optional<HostShellCommand> Decode(std::span<const std::uint8_t> frame);

    // The path as 8-bit text (characters above 0x7F become '?'), for messages and logs.
    std::string PathText() const;
};

}  // namespace korvane
