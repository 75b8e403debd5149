/*
 * Keeps a state, an off colour and a control ID for each button in a row, and repaints a button
 * when its state or colour changes. Init comes first, since it gives the places their IDs and
 * starting look. Toggle and SetColour repaint through Show, which chooses the colours from the
 * state and relies on its callers for the index check.
 */
#include "deskengine/shell/ColourButtonGroup.h"

#include "deskengine/shell/LedStateColour.h"

namespace korvane {

void ColourButtonGroup::Init(const std::array<int, kButtons>& ids) {
    for (int i = 0; i < kButtons; ++i) {
        const auto k = static_cast<std::size_t>(i);
        m_Id[k] = ids[k];
        m_State[k] = 0;
        m_Colour[k] = kWhite;
        m_Buttons[k].m_bBlink = false;
        m_Buttons[k].SetColours(kBlack, kWhite);
    }
}

void ColourButtonGroup::Show(int index) {
    const auto k = static_cast<std::size_t>(index);
    CColourButton& button = m_Buttons[k];
    if (m_State[k] != 0)
        button.SetColours(kWhite, kBlack);
    else
        button.SetColours(kBlack, m_Colour[k]);
}

int ColourButtonGroup::Toggle(int index) {
    if (!InRange(index)) return 0;
    const auto k = static_cast<std::size_t>(index);
    m_State[k] = m_State[k] != 0 ? 0 : 1;
    Show(index);
    return m_State[k];
}

int ColourButtonGroup::Find(int id) const {
    // 0 marks an empty place, such as index 8 of the automation row, so it must not match one.
    if (id == 0) return -1;
    for (int i = 0; i < kButtons; ++i)
        if (m_Id[static_cast<std::size_t>(i)] == id) return i;
    return -1;
}

void ColourButtonGroup::SetColour(int index, COLORREF colour) {
    if (!InRange(index)) return;
    m_Colour[static_cast<std::size_t>(index)] = colour;
    if (m_State[static_cast<std::size_t>(index)] == 0) Show(index);
}

void ColourButtonGroup::SetLook(int index, const LedLook& look) {
    if (!InRange(index)) return;
    SetColour(index, look.colour);
    CColourButton& button = m_Buttons[static_cast<std::size_t>(index)];
    button.SetBlink(look.blink != LedLook::None, look.blink == LedLook::Fast);
    button.RestartBlinkPhase();
}

void ColourButtonGroup::StopBlink(int index) {
    if (InRange(index)) m_Buttons[static_cast<std::size_t>(index)].SetBlink(FALSE);
}

}  // namespace korvane
