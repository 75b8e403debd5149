#pragma once
// A static control that shows exactly one bitmap, painted from a memory DC of its own, so that
// changing the bitmap never flickers. The base of every knob, LED, bitmap button, the scroll
// bar and the module pages. The bitmaps belong to the derived class.

#include <memory>

#include "framework/drawing/DC.h"
#include "framework/controls/Static.h"

namespace korvane {

class CDoubleBufferedStatic : public CStatic {
public:
    CDoubleBufferedStatic() = default;
    ~CDoubleBufferedStatic() override;

    // Shows bitmap; returns the control's previous image.
    virtual HBITMAP SetBitmap(HBITMAP bitmap);
    // The bitmap shown (null before one is set).
    HBITMAP GetShownBitmap() const { return m_hBitmap; }
    bool HasMemoryDC() const { return m_pMemDC != nullptr; }

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void ReleaseMemoryDC();

    std::unique_ptr<CDC> m_pMemDC;
    HGDIOBJ m_hSavedObject = nullptr;
    bool m_bSaved = false;
    HBITMAP m_hBitmap = nullptr;
};

}  // namespace korvane
