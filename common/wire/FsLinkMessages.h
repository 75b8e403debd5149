#pragma once
// The status requests and answers on the "FS_LINK" shared link between DeskEngine and its peer
// on the automation side. Each is a tag message (a number byte and its fields, no length word):
// the peer asks, DeskEngine reads each request by the layout below and answers the ones that
// have an answer. One table for both ends; a number not in it is no request.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "common/wire/ByteArray.h"
#include "common/wire/TagMessage.h"
#include "common/wire/WireResult.h"

namespace korvane {

struct FsLinkMessage {
    enum class Direction : std::uint8_t { Request, Answer };

    std::uint8_t number;
    Direction direction;
    std::string_view format;
    // The size rule of the one block a message may carry.
    std::optional<TagBlockSize> block;
    std::string_view what;
};

class FsLinkMessages {
public:
    // Requests.
    static constexpr std::uint8_t kStatusRequest = 31;
    static constexpr std::uint8_t kFlagRequest = 43;
    static constexpr std::uint8_t kSetOption = 56;
    static constexpr std::uint8_t kBuildRequest = 58;
    static constexpr std::uint8_t kSkippedBlock = 63;
    static constexpr std::uint8_t kPresenceRequest = 65;
    // Answers.
    static constexpr std::uint8_t kStatusAnswer = 4;
    static constexpr std::uint8_t kFlagAnswer = 20;
    static constexpr std::uint8_t kBuildAnswer = 21;
    static constexpr std::uint8_t kPresenceAnswer = 24;

    // The largest block request 63 may carry: one shared channel's capacity.
    static constexpr std::uint32_t kMaxSkippedBytes = static_cast<std::uint32_t>(kMaxTagBlockBytes);

    static const FsLinkMessage* request(std::uint8_t number);
    static const FsLinkMessage* answer(std::uint8_t number);

    // Packs a message by its layout (the arguments after the number). A number without a layout
    // or arguments that do not fit it throw std::invalid_argument: a fault of the sending code.
    static ByteArray pack(const FsLinkMessage& message, std::initializer_list<TagArg> args);
    // Reads exactly one message of that layout from bytes.
    static WireResult<TagMessage> unpack(const FsLinkMessage& message, std::span<const std::uint8_t> bytes);
    // How many bytes the message starting at prefix needs (stream readers).
    static TagMeasure measure(const FsLinkMessage& message, std::span<const std::uint8_t> prefix);
};

}  // namespace korvane
