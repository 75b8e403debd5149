#pragma once
// One block received from the plug-in host: its payload (a plug-in block: data length, type,
// channel, parameter, value, data) as it came.

#include <cstdint>
#include <span>
#include <vector>

class CommsBlock {
public:
    explicit CommsBlock(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    std::span<const std::uint8_t> Payload() const { return m_Bytes; }

private:
    std::vector<std::uint8_t> m_Bytes;
};
