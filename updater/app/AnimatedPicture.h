#pragma once
// A picture static that plays one of the program's animations: Load takes its frames, Draw
// starts them turning (one frame every 80 ms, from the first, over and over), Stop holds the
// frame shown, Unload clears the picture. Frames are painted in the static's client area.

#include <QImage>

#include <vector>

#include "framework/controls/Static.h"

namespace korvane {

class CAnimatedPicture : public CStatic {
public:
    static constexpr UINT kFramePeriodMs = 80;

    BOOL Load(UINT animationId);
    BOOL Draw();
    void Stop();
    void UnLoad();

    bool IsPlaying() const { return m_bPlaying; }
    std::size_t FrameIndex() const { return m_nFrame; }
    std::size_t FrameCount() const { return m_Frames.size(); }

protected:
    void OnPaint();
    void OnTimer(UINT_PTR id);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    static constexpr UINT_PTR kFrameTimer = 1;
    std::vector<QImage> m_Frames;
    std::size_t m_nFrame = 0;
    bool m_bPlaying = false;
};

}  // namespace korvane
