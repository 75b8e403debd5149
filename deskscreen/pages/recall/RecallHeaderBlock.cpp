/*
 * Gathers three headers into one record, spreads them out again, and stores a short form of it.
 * The stored form is much smaller than the record, so Read leaves number2, number3, flags and
 * block at their defaults.
 */
#include "deskscreen/pages/recall/RecallHeaderBlock.h"

#include <algorithm>

#include "common/wire/ByteReader.h"

namespace korvane {

void CRecallHeaderBlock::CopyFrom(const CDeskDataHeader& desk, const CRecallDataHeader& data,
                                  const CStudioDataHeader& studio) {
    // Version and number1 are fixed here, not taken from desk.
    version = 1;
    number1 = 104;
    number2 = desk.number2;
    number3 = desk.number3;
    deskFlags = desk.flags;
    // Copies five of the six flags; CopyTo likewise leaves the sixth in data untouched.
    std::copy_n(data.flags.begin(), flags.size(), flags.begin());
    block = data.block;
    dataTexts = data.texts;
    studioTexts = studio.texts;
}

void CRecallHeaderBlock::CopyTo(CDeskDataHeader& desk, CRecallDataHeader& data, CStudioDataHeader& studio) const {
    desk.version = version;
    desk.number1 = number1;
    desk.number2 = number2;
    desk.number3 = number3;
    desk.flags = deskFlags;
    std::copy(flags.begin(), flags.end(), data.flags.begin());
    data.block = block;
    data.texts = dataTexts;
    studio.texts = studioTexts;
}

ByteArray CRecallHeaderBlock::Write() const {
    ByteArray out;
    // Twelve bytes in all: 4 + 4 + 1 + 1 + 2.
    out.i32(version).i32(number1).u8(deskFlags[0]).u8(deskFlags[2]).u16(0);
    return out;
}

std::optional<CRecallHeaderBlock> CRecallHeaderBlock::Read(std::span<const std::uint8_t> bytes, CDeskDataHeader& desk) {
    ByteReader in(bytes);
    const auto version = in.i32();
    const auto number1 = in.i32();
    const auto first = in.u8();
    const auto third = in.u8();
    const auto zero = in.u16();
    if (!version || !number1 || !first || !third || !zero) return std::nullopt;
    if (*version != 1 && *version != 2) return std::nullopt;
    CRecallHeaderBlock result;
    result.version = *version;
    result.number1 = *number1;
    // The middle flag byte is not stored and comes back as 0.
    result.deskFlags = {*first, 0, *third};
    result.dataTexts.fill(std::u16string(kPlaceholder));
    result.studioTexts.fill(std::u16string(kPlaceholder));
    // Done after the checks, so refused input leaves desk unchanged.
    desk.channelConfiguration.clear();
    return result;
}

}  // namespace korvane
