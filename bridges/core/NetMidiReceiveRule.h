#pragma once
// A surface that reads whole datagrams its own way (Mackie Control) instead of the HUI split: the
// socket hands it each received datagram under the receive lock and queues the messages it
// returns, in order, as records [length][bytes]. The rule may keep state of its own (whether the
// DAW has answered a query), which is why it is not const.

#include <cstdint>
#include <span>
#include <vector>

#include "common/wire/ByteArray.h"

namespace korvane {

class CNetMidiReceiveRule {
public:
    virtual ~CNetMidiReceiveRule() = default;
    // Appends the messages of one datagram to messages; reads no byte beyond the datagram.
    virtual void Split(std::span<const std::uint8_t> datagram, std::vector<ByteArray>& messages) = 0;
};

}  // namespace korvane
