#pragma once
// The data header of a recall data set: six flags, a 560-byte data block and the session's texts
// (user, producer, engineer, notes, client, project, title, mix and a spare).

#include <array>
#include <cstdint>
#include <string>

namespace korvane {

class CRecallDataHeader {
public:
    static constexpr std::size_t kBlockBytes = 560;
    static constexpr std::size_t kTexts = 9;

    std::u16string name = u"DATA HEADER";
    std::array<std::int32_t, 6> flags{1, 1, 1, 1, 1, 1};
    std::array<std::uint8_t, kBlockBytes> block{};
    std::array<std::u16string, kTexts> texts{u"Default user",    u"Default Producer", u"Default Engineer",
                                              u"notes",           u"Default Client",   u"Default Project",
                                              u"Default Title",   u"Default Mix",      u"???"};

    bool operator==(const CRecallDataHeader&) const = default;
};

}  // namespace korvane
