#pragma once
// The microphone-preamplifier page (base of CLSQ290Window).

#include <cstdint>
#include <span>

#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CQ290Wnd : public CScreenPage {
public:
    virtual void SetChannelCount(int channels) = 0;
    // One PreampLink record: unit, code, the data bytes after them.
    virtual void OnPreampPacket(int unit, int code, std::span<const std::uint8_t> data) = 0;
    // Event 22: unit, slot and 12 parameter bytes.
    virtual void OnPreampReply(std::span<const std::uint8_t> data) = 0;
};

}  // namespace korvane
