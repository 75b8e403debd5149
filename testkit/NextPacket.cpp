/*
 * Polls the link until a packet is there, then takes it and copies its payload out before the
 * packet is destroyed.
 */
#include "testkit/NextPacket.h"

#include "testkit/Eventually.h"

namespace korvane::testkit {

std::vector<std::uint8_t> nextPacket(CSocketComms& link, std::chrono::milliseconds within) {
    if (!eventually([&] { return link.GetPacketCount() > 0; }, within)) return {};
    const std::unique_ptr<CDataPacket> packet = link.TakePacket(false);
    return {packet->Bytes().begin(), packet->Bytes().end()};
}

}  // namespace korvane::testkit
