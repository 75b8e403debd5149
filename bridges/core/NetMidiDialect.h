#pragma once
// How a surface other than HUI treats the messages of a received datagram: for each message,
// whether the port's reader gets it and what, if anything, goes straight back to the group. A
// socket with a dialect neither answers nor counts HUI pings.

#include <cstdint>
#include <span>

#include "common/wire/ByteArray.h"

namespace korvane {

class CNetMidiDialect {
public:
    virtual ~CNetMidiDialect() = default;
    // True when the message is queued for the reader; reply, when not left empty, is sent to the
    // group as one datagram.
    virtual bool Route(std::span<const std::uint8_t> message, ByteArray& reply) const = 0;
};

}  // namespace korvane
