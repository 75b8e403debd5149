/*
 * Holds the FS_LINK messages as a constant table and packs, unpacks and measures them through
 * TagMessage. A caller first gets a row from request() or answer(), which return null for an
 * unknown number, then passes that row to the other functions. The rows are static, so the
 * pointers stay valid.
 */
#include "common/wire/FsLinkMessages.h"

#include <stdexcept>
#include <string>

namespace korvane {

namespace {

using Dir = FsLinkMessage::Direction;

// Each format's first %b is the message number itself. A row with %p also needs a block size:
// counted(3) and counted(1) name the %d just before the %p, counting the number byte as field 0,
// and atMost caps that length.
constexpr std::array<FsLinkMessage, 10> kMessages{{
    {FsLinkMessages::kStatusRequest, Dir::Request, "%b%d%d", std::nullopt, "status request"},
    {FsLinkMessages::kFlagRequest, Dir::Request, "%b%d%b", std::nullopt, "flag request"},
    {FsLinkMessages::kSetOption, Dir::Request, "%b%d%b", std::nullopt, "engine option (code, value)"},
    {FsLinkMessages::kBuildRequest, Dir::Request, "%b", std::nullopt, "build request"},
    {FsLinkMessages::kSkippedBlock, Dir::Request, "%b%b%b%d%p",
     TagBlockSize::counted(3).atMost(FsLinkMessages::kMaxSkippedBytes), "block (read and dropped)"},
    {FsLinkMessages::kPresenceRequest, Dir::Request, "%b", std::nullopt, "presence request"},
    {FsLinkMessages::kStatusAnswer, Dir::Answer, "%b%d%d%b%d", std::nullopt, "status answer"},
    {FsLinkMessages::kFlagAnswer, Dir::Answer, "%b%b", std::nullopt, "flag answer"},
    {FsLinkMessages::kBuildAnswer, Dir::Answer, "%b%d%p", TagBlockSize::counted(1).atMost(FsLinkMessages::kMaxSkippedBytes),
     "build answer (length, text)"},
    {FsLinkMessages::kPresenceAnswer, Dir::Answer, "%b", std::nullopt, "presence answer"},
}};

const FsLinkMessage* Find(std::uint8_t number, Dir direction) {
    for (const FsLinkMessage& message : kMessages)
        if (message.number == number && message.direction == direction) return &message;
    return nullptr;
}

// The span points into the row's own optional, so the row must outlive it.
std::span<const TagBlockSize> Blocks(const FsLinkMessage& message) {
    if (!message.block) return {};
    return {&*message.block, 1};
}

}  // namespace

const FsLinkMessage* FsLinkMessages::request(std::uint8_t number) { return Find(number, Dir::Request); }

const FsLinkMessage* FsLinkMessages::answer(std::uint8_t number) { return Find(number, Dir::Answer); }

// The number is put in front here, so args holds only the remaining fields: two for "%b%d%b", none
// for "%b".
ByteArray FsLinkMessages::pack(const FsLinkMessage& message, std::initializer_list<TagArg> args) {
    std::vector<TagArg> all{TagArg(message.number)};
    all.insert(all.end(), args.begin(), args.end());
    return TagMessage::pack(message.format, all);
}

WireResult<TagMessage> FsLinkMessages::unpack(const FsLinkMessage& message, std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes[0] != message.number)
        return WireError{WireFault::UnknownType, "FS_LINK: not message " + std::to_string(message.number)};
    return TagMessage::unpack(message.format, bytes, Blocks(message));
}

// Unlike unpack, this does not compare the first byte with the row's number; the caller must
// already have chosen the matching row.
TagMeasure FsLinkMessages::measure(const FsLinkMessage& message, std::span<const std::uint8_t> prefix) {
    return TagMessage::measure(message.format, prefix, Blocks(message));
}

}  // namespace korvane
