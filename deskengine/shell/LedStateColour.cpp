/*
 * Turns a lamp state into a colour and a blink by using the state number directly as an index into
 * a fixed table.
 */
#include "deskengine/shell/LedStateColour.h"

#include <array>

namespace korvane {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kRedDim = RGB(200, 50, 50);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// The position in the table is the state number, so the order must not change. After white at 0,
// each colour takes three entries in the order steady, slow, fast: green from 1, red from 4, dim
// red from 7, yellow from 10. State 8 is thus dim red with a slow blink.
constexpr std::array<LedLook, 13> kLooks{{{kWhite, LedLook::None},
                                          {kGreen, LedLook::None},
                                          {kGreen, LedLook::Slow},
                                          {kGreen, LedLook::Fast},
                                          {kRed, LedLook::None},
                                          {kRed, LedLook::Slow},
                                          {kRed, LedLook::Fast},
                                          {kRedDim, LedLook::None},
                                          {kRedDim, LedLook::Slow},
                                          {kRedDim, LedLook::Fast},
                                          {kYellow, LedLook::None},
                                          {kYellow, LedLook::Slow},
                                          {kYellow, LedLook::Fast}}};

}  // namespace

LedLook LedStateColour(std::int32_t state) {
    if (state < 0 || static_cast<std::size_t>(state) >= kLooks.size()) return {RGB(0, 0, 0), LedLook::None};
    return kLooks[static_cast<std::size_t>(state)];
}

}  // namespace korvane
