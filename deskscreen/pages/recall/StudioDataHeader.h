#pragma once
// The studio header of a recall data set: the studio's name, address, telephone, fax and web site.

#include <array>
#include <string>

namespace korvane {

class CStudioDataHeader {
public:
    static constexpr std::size_t kTexts = 5;

    std::u16string name = u"STUDIO HEADER";
    std::array<std::u16string, kTexts> texts{u"Studio", u"Address", u"Telephone", u"Fax", u"Web Site"};

    bool operator==(const CStudioDataHeader&) const = default;
};

}  // namespace korvane
