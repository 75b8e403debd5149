#pragma once
// One DeskMessage the fake DeskScreen received from the engine, as its log keeps it: the bytes
// as they arrived and the record the catalogue made of them, or why it refused them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/wire/ByteArray.h"
#include "common/wire/DeskMessage.h"

namespace korvane::testkit {

struct ReceivedDeskMessage {
    std::size_t index = 0;     // its place in the log, counted from 0
    std::uint64_t timeMs = 0;  // real-time uptime when the fake took it off the link
    ByteArray bytes;           // the payload as it arrived
    std::optional<DeskRecord> record;  // empty when the catalogue refused the bytes
    std::string refusal;               // why, when it did

    // The type byte; -1 for an empty payload.
    int type() const { return bytes.empty() ? -1 : bytes[0]; }

    // The decoded record when it is of that kind, else nullptr.
    template <class Record>
    const Record* as() const {
        return record ? std::get_if<Record>(&*record) : nullptr;
    }

    // "#3 EventMessage{code=5 arg=0}" or "#4 refused (wrong length): 1A 00 ...".
    std::string describe() const;
};

}  // namespace korvane::testkit
