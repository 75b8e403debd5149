/*
 * Writes and reads the counts and texts of a recall data set, each reader taking the fields in the
 * order its writer put them.
 */
#include "deskscreen/pages/recall/RecallArchive.h"

namespace korvane {

namespace {
// Doubles as the marker of the wide form, so 65535 itself must be written wide: 65534 takes two
// bytes, 65535 takes six.
constexpr std::uint16_t kWideCount = 0xFFFF;
}  // namespace

void CRecallArchive::WriteCount(ByteArray& out, std::size_t count) {
    if (count < kWideCount) {
        out.u16(static_cast<std::uint16_t>(count));
    } else {
        out.u16(kWideCount).u32(static_cast<std::uint32_t>(count));
    }
}

std::optional<std::size_t> CRecallArchive::ReadCount(ByteReader& in, std::size_t elementSize) {
    const std::optional<std::uint16_t> narrow = in.u16();
    if (!narrow) return std::nullopt;
    std::size_t count = *narrow;
    if (*narrow == kWideCount) {
        const std::optional<std::uint32_t> wide = in.u32();
        if (!wide) return std::nullopt;
        count = *wide;
    }
    // Dividing avoids the overflow a multiplication could give. With 100 bytes left and 8-byte
    // elements, 12 passes and 13 fails.
    if (elementSize != 0 && count > in.remaining() / elementSize) return std::nullopt;
    return count;
}

void CRecallArchive::WriteText(ByteArray& out, std::u16string_view text) {
    out.i32(static_cast<std::int32_t>(text.size()));
    for (const char16_t c : text) out.u16(static_cast<std::uint16_t>(c));
}

std::optional<std::u16string> CRecallArchive::ReadText(ByteReader& in) {
    const std::optional<std::int32_t> count = in.i32();
    if (!count || *count < 0 || static_cast<std::size_t>(*count) > in.remaining() / 2) return std::nullopt;
    std::u16string text;
    text.reserve(static_cast<std::size_t>(*count));
    // The length check above guarantees these two bytes, so the result is used untested.
    for (std::int32_t i = 0; i < *count; ++i) text.push_back(static_cast<char16_t>(*in.u16()));
    return text;
}

}  // namespace korvane
