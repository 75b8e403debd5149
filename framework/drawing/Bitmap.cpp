/*
 * Bitmaps are kept as a QImage inside a BitmapData, with four bytes to a pixel whichever way they
 * were made. The creating functions build the data and hand it to Attach or return it as a handle,
 * while the Get and Set methods copy pixels between that image and the caller's memory. A DC may
 * still hold an open painter on the image, so both pixel copies flush it first.
 */
#include "framework/drawing/Bitmap.h"

#include <cstring>

#include "framework/drawing/DC.h"
#include "framework/drawing/Resources.h"

namespace korvane {

HBITMAP CreateBitmapFromImage(const QImage& image) {
    if (image.isNull()) return nullptr;
    auto* data = new detail::BitmapData;
    // Two formats are kept, both of 32 bits: premultiplied where the picture has alpha, so that it
    // can be blended, and RGB32 where it has none. GetBitmap relies on this when it reports four
    // bytes per pixel.
    data->image = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                          : image.convertToFormat(QImage::Format_RGB32);
    return data;
}

HBITMAP LoadBitmap(UINT id) {
    const auto image = CResources::Bitmap(id);
    return image ? CreateBitmapFromImage(*image) : nullptr;
}

HBITMAP LoadBitmapFromFile(std::string_view path) {
    QImage image;
    if (!image.load(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())))) return nullptr;
    return CreateBitmapFromImage(image);
}

BOOL CBitmap::LoadBitmap(UINT id) { return Attach(korvane::LoadBitmap(id)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    // Zero passes this test and gives a null QImage, on which no painter can be opened.
    if (width < 0 || height < 0) return FALSE;
    auto* data = new detail::BitmapData;
    data->image = QImage(width, height, QImage::Format_RGB32);
    data->image.fill(Qt::black);
    return Attach(data);
}

// Rows in bits are packed without padding, width pixels each, and planes is ignored.
BOOL CBitmap::CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || bitsPerPixel != 32) return FALSE;
    auto* data = new detail::BitmapData;
    data->image = QImage(width, height, QImage::Format_RGB32);
    data->image.fill(Qt::black);
    if (bits != nullptr) {
        const auto* src = static_cast<const std::uint32_t*>(bits);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(data->image.scanLine(y));
            // The fourth byte of the source is unused and may hold anything, while RGB32 wants
            // 0xFF there: 0x00123456 becomes 0xFF123456.
            for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | (src[y * width + x] & 0x00FFFFFFu);
        }
    }
    return Attach(data);
}

// Returns the size of the structure on success and 0 without a bitmap or a target. A width of 10
// pixels gives a bmWidthBytes of 40.
int CBitmap::GetBitmap(BITMAP* bitmap) const {
    auto* data = static_cast<detail::BitmapData*>(m_hObject);
    if (data == nullptr || bitmap == nullptr) return 0;
    *bitmap = BITMAP{};
    bitmap->bmWidth = data->image.width();
    bitmap->bmHeight = data->image.height();
    bitmap->bmWidthBytes = data->image.width() * 4;
    bitmap->bmPlanes = 1;
    bitmap->bmBitsPixel = 32;
    return sizeof(BITMAP);
}

LONG CBitmap::GetBitmapBits(LONG count, void* bits) const {
    auto* data = static_cast<detail::BitmapData*>(m_hObject);
    if (data == nullptr || bits == nullptr || count <= 0) return 0;
    detail::FlushPainting(&data->image);
    // Works on a converted copy, so reading a picture with alpha leaves the stored one as it was.
    const QImage image = data->image.convertToFormat(QImage::Format_RGB32);
    const LONG total = image.width() * image.height() * 4;
    const LONG n = count < total ? count : total;
    auto* out = static_cast<unsigned char*>(bits);
    LONG done = 0;
    for (int y = 0; y < image.height() && done < n; ++y) {
        // The last row may be cut short. A 3x2 picture has 24 bytes; with a count of 20 the first
        // pass copies 12, the second 8, and 20 is returned.
        const auto rowBytes = std::min<LONG>(image.width() * 4, n - done);
        std::memcpy(out + done, image.constScanLine(y), static_cast<std::size_t>(rowBytes));
        done += rowBytes;
    }
    return done;
}

LONG CBitmap::SetBitmapBits(LONG count, const void* bits) {
    auto* data = static_cast<detail::BitmapData*>(m_hObject);
    if (data == nullptr || bits == nullptr || count <= 0) return 0;
    detail::FlushPainting(&data->image);
    // Unlike reading, this changes the stored picture for good: its alpha is dropped.
    if (data->image.format() != QImage::Format_RGB32)
        data->image = data->image.convertToFormat(QImage::Format_RGB32);
    const auto* in = static_cast<const unsigned char*>(bits);
    const LONG total = data->image.width() * data->image.height() * 4;
    const LONG n = count < total ? count : total;
    LONG done = 0;
    for (int y = 0; y < data->image.height() && done < n; ++y) {
        const auto rowBytes = std::min<LONG>(data->image.width() * 4, n - done);
        auto* row = data->image.scanLine(y);
        std::memcpy(row, in + done, static_cast<std::size_t>(rowBytes));
        // Forces the unused fourth byte of each pixel to 0xFF, as RGB32 requires, whatever the
        // caller supplied. Rows beyond count keep their old pixels.
        for (LONG i = 3; i < rowBytes; i += 4) row[i] = 0xFF;
        done += rowBytes;
    }
    return done;
}

CBitmap* CBitmap::FromHandle(HBITMAP handle) { return static_cast<CBitmap*>(WrapperFor(handle)); }

}  // namespace korvane
