/*
 * Keeps equal-sized images in a heap-allocated ImageListData that CImageList owns through its
 * handle. Bitmaps enter through AddStrip, which cuts them into cells and clears the mask colour;
 * icons are scaled to the cell size instead. Create has to come before Add, since without a list
 * Add returns -1. Creating again, deleting or destroying the object frees the images, and handles
 * taken from it earlier then dangle.
 */
#include "framework/controls/ImageList.h"

#include <QImage>
#include <QPainter>

#include <vector>

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

namespace detail {
struct ImageListData {
    int cx = 16;
    int cy = 16;
    bool masked = false;
    std::vector<QImage> images;
};
}  // namespace detail

namespace {

int AddStrip(HIMAGELIST list, const QImage& strip, COLORREF mask, bool useMask) {
    if (list == nullptr || strip.isNull() || list->cx <= 0) return -1;
    // Only whole cells count: a strip 50 pixels wide with cx 16 gives 3 images, and the last 2
    // columns are dropped. A strip narrower than one cell is refused.
    const int count = strip.width() / list->cx;
    if (count <= 0) return -1;
    const int first = static_cast<int>(list->images.size());
    // Plain ARGB32 keeps the colours unscaled by alpha, so they can be compared with the mask; the
    // cells become premultiplied only when they are stored.
    QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    if (useMask) {
        // Alpha is left out of the comparison, and a matching pixel becomes 0, which is fully
        // transparent.
        const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
        for (int y = 0; y < source.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < source.width(); ++x)
                if ((row[x] & 0x00FFFFFFu) == (key & 0x00FFFFFFu)) row[x] = 0;
        }
    }
    for (int i = 0; i < count; ++i)
        list->images.push_back(source.copy(i * list->cx, 0, list->cx, list->cy).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return first;
}

}  // namespace

CImageList::CImageList() = default;
CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT flags, int, int) {
    // Bad sizes are refused before the old list is deleted, so that failure leaves it intact.
    if (cx <= 0 || cy <= 0) return FALSE;
    DeleteImageList();
    m_hImageList = new detail::ImageListData;
    m_hImageList->cx = cx;
    m_hImageList->cy = cy;
    m_hImageList->masked = (flags & ILC_MASK) != 0;
    return TRUE;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int, COLORREF mask) {
    const auto strip = CResources::Bitmap(bitmapId);
    if (!strip || !Create(cx, strip->height(), ILC_MASK, 0, 0)) return FALSE;
    // The new list already exists here, so a failed cut, for example with cx wider than the
    // bitmap, must delete it again.
    if (AddStrip(m_hImageList, *strip, mask, true) < 0) {
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    if (bitmap == nullptr || bitmap->m_hObject == nullptr) return -1;
    auto* data = static_cast<HBITMAP>(bitmap->m_hObject);
    detail::FlushPainting(&data->image);
    // A missing list is passed on as null and refused by AddStrip; the mask colour counts only for
    // lists created with ILC_MASK.
    return AddStrip(m_hImageList, data->image, mask, m_hImageList != nullptr && m_hImageList->masked);
}

int CImageList::Add(HICON icon) {
    if (m_hImageList == nullptr || icon == nullptr) return -1;
    m_hImageList->images.push_back(icon->image.scaled(m_hImageList->cx, m_hImageList->cy));
    return static_cast<int>(m_hImageList->images.size()) - 1;
}

int CImageList::GetImageCount() const { return m_hImageList == nullptr ? 0 : static_cast<int>(m_hImageList->images.size()); }

HICON CImageList::ExtractIcon(int index) const {
    if (index < 0 || index >= GetImageCount()) return nullptr;
    return CreateIconFromImage(m_hImageList->images[static_cast<std::size_t>(index)]);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT at, UINT) const {
    if (dc == nullptr || index < 0 || index >= GetImageCount()) return FALSE;
    QPainter* p = dc->GetPainter();
    if (p == nullptr) return FALSE;
    p->drawImage(QPoint(at.x, at.y), m_hImageList->images[static_cast<std::size_t>(index)]);
    return TRUE;
}

BOOL CImageList::DeleteImageList() {
    if (m_hImageList == nullptr) return FALSE;
    delete m_hImageList;
    m_hImageList = nullptr;
    return TRUE;
}

}  // namespace korvane
