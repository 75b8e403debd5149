#pragma once
// A list of equal-sized images, cut from a bitmap strip (a mask colour becomes transparent);
// single images come out as icons.

#include "framework/windows/WinDefs.h"

namespace korvane {

class CBitmap;
class CDC;

class CImageList {
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Cuts the program's bitmap id into images cx pixels wide.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    // Adds the bitmap cut into images of the list's width; returns the first new index or -1.
    int Add(CBitmap* bitmap, COLORREF mask);
    int Add(HICON icon);
    int GetImageCount() const;
    // A new icon of image index (free it with DestroyIcon), or null.
    HICON ExtractIcon(int index) const;
    BOOL Draw(CDC* dc, int index, POINT at, UINT style) const;
    BOOL DeleteImageList();
};

}  // namespace korvane
