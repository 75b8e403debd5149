#pragma once
// The external-monitor page. It has no page number: type-25 records show and hide it.

#include <cstdint>
#include <span>

#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CLSKorExtMonModule : public CScreenPage {
public:
    static constexpr int kSources = 19;

    // Outline the first or the second group of source buttons.
    virtual void SetFrameA(bool on) = 0;
    virtual void SetFrameB(bool on) = 0;
    // The lit state of the 19 source buttons.
    virtual void SetSourceStates(std::span<const std::uint8_t, kSources> states) = 0;
};

}  // namespace korvane
