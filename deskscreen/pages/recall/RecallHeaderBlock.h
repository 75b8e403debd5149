#pragma once
// The one record that gathers a recall data set's three headers: the data header's first five
// flags, its data block and nine texts, the studio's five texts and the desk header's numbers
// and flag bytes. Its stored form is the version, number 1, the desk header's first and third
// flag bytes and a 16-bit zero; reading accepts versions 1 and 2 only, empties the channel
// configuration and gives the texts fixed placeholders.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/wire/ByteArray.h"
#include "deskscreen/pages/recall/DeskDataHeader.h"
#include "deskscreen/pages/recall/RecallDataHeader.h"
#include "deskscreen/pages/recall/StudioDataHeader.h"

namespace korvane {

class CRecallHeaderBlock {
public:
    static constexpr std::u16string_view kPlaceholder = u"-";

    std::int32_t version = 1;
    std::int32_t number1 = 104;
    std::int32_t number2 = 0;
    std::int32_t number3 = -1;
    std::array<std::uint8_t, 3> deskFlags{};
    std::array<std::int32_t, 5> flags{};
    std::array<std::uint8_t, CRecallDataHeader::kBlockBytes> block{};
    std::array<std::u16string, CRecallDataHeader::kTexts> dataTexts;
    std::array<std::u16string, CStudioDataHeader::kTexts> studioTexts;

    void CopyFrom(const CDeskDataHeader& desk, const CRecallDataHeader& data, const CStudioDataHeader& studio);
    void CopyTo(CDeskDataHeader& desk, CRecallDataHeader& data, CStudioDataHeader& studio) const;

    ByteArray Write() const;
    // Reads the stored form into desk (its channel configuration emptied) and this block; nullopt
    // for a version other than 1 or 2, or too few bytes.
    static std::optional<CRecallHeaderBlock> Read(std::span<const std::uint8_t> bytes, CDeskDataHeader& desk);
};

}  // namespace korvane
