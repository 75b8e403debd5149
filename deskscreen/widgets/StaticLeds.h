#pragma once
// One LED showing one of six pictures (states 0 to 5).

#include <array>

#include "deskscreen/widgets/DoubleBufferedStatic.h"

namespace korvane {

class CStaticLeds : public CDoubleBufferedStatic {
public:
    enum State { Red = 0, Green = 1, Unlit = 2, White = 3, Yellow = 4, DimYellow = 5 };
    static constexpr int kStates = 6;

    CStaticLeds() = default;
    ~CStaticLeds() override;

    // Loads the six pictures (0 leaves a state empty) and shows state 2; TRUE when one loaded.
    BOOL LoadBitmaps(UINT red, UINT green, UINT unlit, UINT white, UINT yellow, UINT dimYellow);
    // The LED set every LED of the screen uses.
    BOOL LoadStandardBitmaps();
    void SetState(int state);
    int GetState() const { return m_nState; }

private:
    std::array<HBITMAP, kStates> m_hStates{};
    int m_nState = -1;
};

}  // namespace korvane
