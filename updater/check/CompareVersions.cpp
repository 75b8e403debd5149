/*
 * Reads a release into four numbers and compares them slot by slot. CompareVersions and
 * SplitRelease both leave the judgement of form to Slots, so they refuse the same malformed texts.
 */
#include "updater/check/CompareVersions.h"

#include <array>
#include <cstdint>
#include <optional>

namespace korvane {

namespace {

// The four slots of a release, most significant first; nullopt when it is malformed.
std::optional<std::array<std::uint32_t, kMaxReleaseParts>> Slots(std::string_view text) {
    // Starts as zeros, so parts that are not given count as 0: "3.5" becomes 3, 5, 0, 0.
    std::array<std::uint32_t, kMaxReleaseParts> slots{};
    if (text.empty()) return std::nullopt;
    std::size_t part = 0;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view digits = text.substr(0, dot);
        // Refuses a fifth part before it could be written past the array, and empty digits from a
        // leading, doubled or trailing dot. Nine digits give at most 999999999, which fits 32
        // bits.
        if (part == slots.size() || digits.empty() || digits.size() > kMaxReleasePartDigits || !IsAllDigits(digits))
            return std::nullopt;
        std::uint32_t value = 0;
        for (const char ch : digits) value = value * 10 + static_cast<std::uint32_t>(ch - '0');
        slots[part++] = value;
        if (dot == std::string_view::npos) return slots;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

bool IsAllDigits(std::string_view text) {
    for (const char ch : text)
        if (ch < '0' || ch > '9') return false;
    return true;
}

int CompareVersions(std::string_view a, std::string_view b) {
    const auto left = Slots(a);
    // a is judged first, so two malformed texts give -21.
    if (!left) return -21;
    const auto right = Slots(b);
    if (!right) return -22;
    for (std::size_t i = 0; i < left->size(); ++i) {
        // Parts compare as numbers, not text: 3.10 is newer than 3.9.
        if ((*left)[i] > (*right)[i]) return 1;
        if ((*left)[i] < (*right)[i]) return -1;
    }
    return 0;
}

bool SplitRelease(std::string_view release, std::string& version, std::string& build) {
    const std::size_t dot = release.rfind('.');
    if (dot == std::string_view::npos || !Slots(release)) return false;
    version = std::string(release.substr(0, dot));
    build = std::string(release.substr(dot + 1));
    return true;
}

}  // namespace korvane
