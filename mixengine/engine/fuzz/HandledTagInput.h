#pragma once
// One message for a running engine, taken from the fuzzer's bytes: its tag byte among the tags
// the engine handles (a byte that is none of them picks one by its value), then as many bytes as
// the tag's layout asks for, zeros where the input has run out. Nothing when the layout asks for
// more than the limit or the bytes do not make a whole message.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace korvane::fuzz {

inline std::optional<std::vector<std::uint8_t>> TakeHandledTag(InputReader& input, const std::vector<std::uint8_t>& tags,
                                                               TagDirection direction, std::size_t limit) {
    const std::uint8_t choice = input.byte();
    std::vector<std::uint8_t> message{std::find(tags.begin(), tags.end(), choice) != tags.end()
                                          ? choice
                                          : tags[choice % tags.size()]};
    TagMeasure measure = AutomationTags::measure(direction, message);
    while (measure.state == TagMeasure::State::NeedMore && measure.bytes <= limit) {
        const auto more = input.take(measure.bytes - message.size());
        message.insert(message.end(), more.begin(), more.end());
        message.resize(measure.bytes, 0);
        measure = AutomationTags::measure(direction, message);
    }
    if (measure.state != TagMeasure::State::Complete) return std::nullopt;
    return message;
}

}  // namespace korvane::fuzz
