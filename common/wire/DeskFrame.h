#pragma once
// The check every DeskMessage record makes before it reads a field: the type byte is its own
// and the length is the record's one fixed length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/wire/WireResult.h"

namespace korvane {

std::optional<WireError> checkDeskFrame(std::span<const std::uint8_t> bytes, std::uint8_t type, std::size_t length,
                                        std::string_view name);

// A refusal of a field value: "<name>: <field> <value> outside <range>".
WireError deskFieldOutOfRange(std::string_view name, std::string_view field, long long value, std::string_view range);

}  // namespace korvane
