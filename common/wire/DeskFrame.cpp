/*
 * Compares a received record with the type and length its reader expects, and words the refusals.
 * A result of nullopt means the caller may read at fixed offsets within that length.
 */
#include "common/wire/DeskFrame.h"

#include <string>

namespace korvane {

std::optional<WireError> checkDeskFrame(std::span<const std::uint8_t> bytes, std::uint8_t type, std::size_t length,
                                        std::string_view name) {
    if (bytes.empty()) return WireError{WireFault::TooShort, std::string(name) + ": no bytes"};
    // The type is tested before the length, so another type's record is reported as UnknownType
    // whatever its size.
    if (bytes[0] != type)
        return WireError{WireFault::UnknownType, std::string(name) + ": type " + std::to_string(bytes[0]) + ", not " +
                                                     std::to_string(type)};
    // For a 3-byte record, 2 bytes give TooShort and 4 bytes give WrongLength.
    if (bytes.size() != length)
        return WireError{bytes.size() < length ? WireFault::TooShort : WireFault::WrongLength,
                         std::string(name) + ": " + std::to_string(bytes.size()) + " bytes, not " +
                             std::to_string(length)};
    return std::nullopt;
}

WireError deskFieldOutOfRange(std::string_view name, std::string_view field, long long value, std::string_view range) {
    return WireError{WireFault::OutOfRange, std::string(name) + ": " + std::string(field) + " " +
                                                std::to_string(value) + " outside " + std::string(range)};
}

}  // namespace korvane
