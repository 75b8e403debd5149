#pragma once
// The desk header of a recall data set: the console layout (numbers, flag bytes and the channel
// configuration array).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "deskscreen/pages/recall/RecallChannelData.h"

namespace korvane {

class CDeskDataHeader {
public:
    std::u16string name = u"DESK HEADER";
    std::int32_t version = 1;
    std::int32_t number1 = 104;
    std::array<std::uint8_t, 3> flags{};
    std::int32_t number2 = 0;
    std::int32_t number3 = -1;
    std::vector<ChannelConfigInfo> channelConfiguration;

    bool operator==(const CDeskDataHeader&) const = default;
};

}  // namespace korvane
