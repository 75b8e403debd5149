#pragma once
// A row of the front panel's colour buttons that switch on and off: the "O", "M", "S" and "G"
// buttons of faders 1-8 and the master, and the eight automation master keys. On is white text
// on black; off is black text on the button's stored colour.

#include <array>
#include <cstdint>

#include "common/gui/ColourButton.h"

namespace korvane {

struct LedLook;

class ColourButtonGroup {
public:
    static constexpr int kButtons = 9;
    static constexpr COLORREF kWhite = RGB(255, 255, 255);
    static constexpr COLORREF kBlack = RGB(0, 0, 0);

    // Every button off, white, steady; ids of 0 leave a place empty.
    void Init(const std::array<int, kButtons>& ids);
    // The new state (0 or 1).
    int Toggle(int index);
    // The index whose id matches, or -1.
    int Find(int id) const;
    // Shown at once while the button is off, else when it is next switched off.
    void SetColour(int index, COLORREF colour);
    // The colour and the blink of a lamp state; the blink phase restarts.
    void SetLook(int index, const LedLook& look);
    void StopBlink(int index);

    int State(int index) const { return InRange(index) ? m_State[static_cast<std::size_t>(index)] : 0; }
    COLORREF Colour(int index) const { return InRange(index) ? m_Colour[static_cast<std::size_t>(index)] : 0; }
    int Id(int index) const { return InRange(index) ? m_Id[static_cast<std::size_t>(index)] : 0; }
    CColourButton& Button(int index) { return m_Buttons.at(static_cast<std::size_t>(index)); }

private:
    static bool InRange(int index) { return index >= 0 && index < kButtons; }
    void Show(int index);

    std::array<std::int32_t, kButtons> m_State{};
    std::array<COLORREF, kButtons> m_Colour{};
    std::array<std::int32_t, kButtons> m_Id{};
    std::array<CColourButton, kButtons> m_Buttons;
};

}  // namespace korvane
