#pragma once
// The records behind the drawing handles. A handle points at one of these; the record counts
// its users (the object that made it, and each device context it is selected into), so a
// handle deleted while still selected stays valid until it is deselected.

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPainterPath>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/windows/WinDefs.h"

namespace korvane {
class CGdiObject;
class CMenu;
}

namespace korvane::detail {

enum class GdiKind { Pen, Brush, Font, Bitmap, Rgn };

struct GdiObjectData {
    explicit GdiObjectData(GdiKind k);
    virtual ~GdiObjectData();
    GdiObjectData(const GdiObjectData&) = delete;
    GdiObjectData& operator=(const GdiObjectData&) = delete;

    const GdiKind kind;
    std::atomic<int> refs{1};
    bool stock = false;
    bool deleted = false;
    // The object of the program that holds this handle (FromHandle hands it out), if any.
    CGdiObject* owner = nullptr;
    // Otherwise FromHandle hands out this wrapper; it lives as long as the record.
    std::unique_ptr<CGdiObject> wrapper;
};

struct PenData : GdiObjectData {
    PenData() : GdiObjectData(GdiKind::Pen) {}
    int style = 0;
    int width = 1;
    COLORREF colour = 0;
};

struct BrushData : GdiObjectData {
    BrushData() : GdiObjectData(GdiKind::Brush) {}
    bool hollow = false;
    COLORREF colour = 0;
};

struct FontData : GdiObjectData {
    FontData() : GdiObjectData(GdiKind::Font) {}
    LOGFONT logFont;
    // Built from logFont on first use (fonts may be described before the application exists).
    QFont font;
    bool built = false;
};

struct BitmapData : GdiObjectData {
    BitmapData() : GdiObjectData(GdiKind::Bitmap) {}
    QImage image;
};

struct RgnData : GdiObjectData {
    RgnData() : GdiObjectData(GdiKind::Rgn) {}
    QPainterPath path;
};

// Icons and cursors are not drawing objects: LoadIcon gives shared icons that are never
// destroyed; icons made from images are destroyed by DestroyIcon.
struct IconData {
    QImage image;
    bool shared = false;
};

struct CursorData {
    Qt::CursorShape shape = Qt::ArrowCursor;
};

// Adds a user to a handle (no-op for null).
void RetainGdi(HGDIOBJ handle);
// Drops a user; the record is freed when the last user is gone.
void ReleaseGdi(HGDIOBJ handle);

}  // namespace korvane::detail
