#pragma once
// Calls on a communications device as the tests make them: the code of the device error a call
// threw, and a read that returns the bytes it got.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/GenericCommunicationsDevice.h"
#include "common/GenericCommunicationsDeviceError.h"

namespace korvane::testkit {

// The code of the device error the call threw, or nullopt when it returned.
template <typename Call>
std::optional<int> thrownCode(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const CGenericCommunicationsDeviceError& error) {
        return error.GetErrorCode();
    }
    return std::nullopt;
}

// Reads length bytes from the device; what it returns is cut to what the device delivered.
inline std::vector<std::uint8_t> readBytes(CGenericCommunicationsDevice& device, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t got = 0;
    device.Read(bytes.data(), length, got);
    bytes.resize(got);
    return bytes;
}

}  // namespace korvane::testkit
