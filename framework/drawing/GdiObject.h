#pragma once
// The base of pens, brushes, fonts, bitmaps and regions: owns one drawing handle and deletes
// it when destroyed. FromHandle gives a wrapper for a handle that no object of the program
// owns (valid as long as the handle).

#include "framework/drawing/GdiHandles.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ handle);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    BOOL CreateStockObject(int index);

    static CGdiObject* FromHandle(HGDIOBJ handle);

protected:
    // The wrapper kept in a handle's record for FromHandle.
    static CGdiObject* WrapperFor(HGDIOBJ handle);
};

// Deletes a drawing handle (stock objects are never deleted); FALSE for null.
BOOL DeleteObject(HGDIOBJ handle);
// The shared stock objects (brushes, pens, fonts), or null for an unknown index.
HGDIOBJ GetStockObject(int index);

}  // namespace korvane
