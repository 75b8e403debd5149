#pragma once
// A bitmap: a picture of pixels, loaded from the program's numbered pictures, made blank and
// compatible with a device context for off-screen drawing, or read from a file.

#include <QImage>
#include <string_view>

#include "framework/drawing/GdiObject.h"

namespace korvane {

class CDC;

class CBitmap : public CGdiObject {
public:
    // The program's picture with this number (see CResources); FALSE when it has none.
    BOOL LoadBitmap(UINT id);
    // A blank (black) opaque bitmap of the given size.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // A bitmap from 32-bit pixels (blue, green, red, unused per pixel, rows top first), or
    // black when bits is null. Other depths are refused.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    int GetBitmap(BITMAP* bitmap) const;
    // Copies the pixels out / in as 32-bit blue, green, red, unused, rows top first.
    LONG GetBitmapBits(LONG count, void* bits) const;
    LONG SetBitmapBits(LONG count, const void* bits);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP handle);
};

// The program's picture with this number as a new handle, or null.
HBITMAP LoadBitmap(UINT id);
// A picture file (BMP or PNG) as a new handle, or null when it cannot be read.
HBITMAP LoadBitmapFromFile(std::string_view path);
// A new handle holding a copy of image.
HBITMAP CreateBitmapFromImage(const QImage& image);

}  // namespace korvane
