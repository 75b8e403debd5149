#pragma once
// A transport for tests: reads take the scripted input bytes (fewer when it runs out), writes
// collect the output.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane::testsupport {

class ScriptedDevice : public CGenericCommunicationsDevice {
public:
    std::deque<std::uint8_t> input;
    std::vector<std::uint8_t> output;

    int GetHandle() override { return -1; }
    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    void Write(const void* data, int length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        output.insert(output.end(), bytes, bytes + length);
    }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, input.size()));
        std::copy_n(input.begin(), got, static_cast<std::uint8_t*>(buffer));
        input.erase(input.begin(), input.begin() + got);
    }
    // What is there, up to length and to piece when that is set (a peer whose bytes trickle in).
    void ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        Read(buffer, piece > 0 ? std::min(length, piece) : length, got);
    }
    std::uint32_t piece = 0;
};

}  // namespace korvane::testsupport
