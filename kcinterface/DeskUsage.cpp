#include "kcinterface/DeskUsage.h"

#include <cstring>

namespace KCP {

namespace {

template <typename T>
void Put(std::array<std::uint8_t, DeskUsage::kSize>& out, std::size_t at, T value) {
    // Little-endian hosts only (the suite's); the layout is fixed by offset.
    std::memcpy(out.data() + at, &value, sizeof(T));
}

}  // namespace

std::array<std::uint8_t, DeskUsage::kSize> DeskUsage::Encode() const {
    std::array<std::uint8_t, kSize> out{};
    Put(out, 0, reserved0);
    Put(out, 4, channelCount);
    Put(out, 8, stripChannels[0]);
    Put(out, 16, stripChannels[1]);
    out[24] = dynamicsBanks;
    out[25] = eqBanks;
    out[26] = eq4BandBanks;
    out[27] = reserved27;
    Put(out, 32, version);
    Put(out, 40, build);
    return out;
}

}  // namespace KCP
