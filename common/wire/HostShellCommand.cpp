/*
 * Builds, packs and reads the fixed-size command record. ForImage joins the folder and the image
 * name into a command, Encode lays the fields out in a byte array, and Decode rebuilds a record
 * from a received frame by the same offsets, so a change to one direction needs the same change in
 * the other. Integers go byte by byte through PutInt and GetInt, which keeps the layout
 * independent of the machine's own byte order.
 */
#include "common/wire/HostShellCommand.h"

#include <algorithm>

namespace korvane {

namespace {

void PutInt(HostShellCommand::Bytes& bytes, std::size_t at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetInt(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

constexpr std::size_t kStatusAt = 4;
constexpr std::size_t kActionAt = 8;
constexpr std::size_t kLengthAt = 12;
constexpr std::size_t kPathAt = 16;

}  // namespace

HostShellCommand::HostShellCommand(std::int32_t status_, std::int32_t action_, std::u16string_view path_,
                                   std::int32_t pathLength_)
    : status(status_), action(action_), pathLength(pathLength_),
      path(path_.substr(0, std::min(path_.size(), kMaxPathLength))) {}

std::optional<HostShellCommand> HostShellCommand::ForImage(std::string_view imageName, std::int32_t action) {
    std::u16string path;
    // Through unsigned char, so that a character above 0x7F does not become 0xFFxx where char is
    // signed.
    for (const char c : kHostFolder) path.push_back(static_cast<unsigned char>(c));
    for (const char c : imageName) path.push_back(static_cast<unsigned char>(c));
    // Refused here because the constructor would cut the path and so name another program. The
    // folder takes 19 characters, which leaves 240 for the image name.
    if (path.size() > kMaxPathLength) return std::nullopt;
    return HostShellCommand(1, action, path, static_cast<std::int32_t>(path.size()));
}

HostShellCommand::Bytes HostShellCommand::Encode() const {
    // Starts as zeros, which supplies the reserved bytes, the path's terminator and the closing
    // integer; none of them is written below.
    Bytes bytes{};
    bytes[0] = code;
    PutInt(bytes, kStatusAt, status);
    PutInt(bytes, kActionAt, action);
    PutInt(bytes, kLengthAt, pathLength);
    // path is a public field and may have grown past the limit since construction; the second
    // bound keeps the last character place zero.
    for (std::size_t i = 0; i < path.size() && i < kMaxPathLength; ++i) {
        bytes[kPathAt + 2 * i] = static_cast<std::uint8_t>(path[i] & 0xFF);
        bytes[kPathAt + 2 * i + 1] = static_cast<std::uint8_t>(path[i] >> 8);
    }
    return bytes;
}

std::optional<HostShellCommand> HostShellCommand::Decode(std::span<const std::uint8_t> frame) {
    if (frame.size() < kSize) return std::nullopt;
    HostShellCommand record;
    record.code = frame[0];
    record.status = GetInt(frame, kStatusAt);
    record.action = GetInt(frame, kActionAt);
    record.pathLength = GetInt(frame, kLengthAt);
    // A negative length reads as an empty path and one of 1000 as 259. pathLength itself keeps the
    // received number, so it can differ from path.size().
    const std::size_t limit =
        record.pathLength < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(record.pathLength), kMaxPathLength);
    for (std::size_t i = 0; i < limit; ++i) {
        const auto c = static_cast<char16_t>(frame[kPathAt + 2 * i] | frame[kPathAt + 2 * i + 1] << 8);
        if (c == 0) break;
        record.path.push_back(c);
    }
    return record;
}

std::string HostShellCommand::PathText() const {
    std::string text;
    for (const char16_t c : path) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return text;
}

}  // namespace korvane
