/*
 * Carries out GDI-style drawing with QPainter on a selected bitmap, a window that is painting, a
 * painter lent by the caller, or a one-pixel scratch image when a window is not painting. Drawing
 * methods call Prepare, which gets the painter from SurfacePainter and sets its transform, clip
 * and modes from m_state. Selected objects are reference counted through Select, SaveDC and
 * RestoreDC. Painters on bitmaps stay open between calls in a shared table, so FlushPainting has
 * to close them before pixels are read or replaced.
 */
#include "framework/drawing/DC.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/drawing/PaintSession.h"
#include "framework/drawing/Pen.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

namespace detail {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

namespace {

// One open painter per bitmap image, owned by the DC that drew last.
struct BitmapPainter {
    // Left open between calls, so a run of drawing on one bitmap does not begin and end a painter
    // each time. Destroying it ends the painting.
    std::unique_ptr<QPainter> painter;
    // Compared with the DC that asks, not followed as a pointer.
    const CDC* owner = nullptr;
};
// Guards lookups and changes in the table. The painter itself is used after the lock is released,
// so two threads must not draw on one bitmap together.
std::mutex g_bitmapMutex;
std::unordered_map<const QImage*, BitmapPainter>& BitmapPainters() {
    static std::unordered_map<const QImage*, BitmapPainter> painters;
    return painters;
}

// Gives the painter open on image, or opens one. If another DC drew last, its painter is ended
// first, since Qt allows one active painter per image. The pointer is good until FlushPainting or
// EndPaintersOf erases the entry or another DC takes it over, so it must be fetched again for each
// operation.
QPainter* BitmapPainterFor(QImage* image, const CDC* owner) {
    std::lock_guard lock(g_bitmapMutex);
    auto& entry = BitmapPainters()[image];
    if (entry.painter && entry.owner != owner) entry.painter.reset();
    if (!entry.painter) {
        entry.painter = std::make_unique<QPainter>();
        if (!entry.painter->begin(image)) {
            // Opening fails on a null image, such as that of a bitmap with zero width. The entry
            // is erased here directly because FlushPainting would lock the same mutex again. The
            // reference entry is dangling afterwards, hence the immediate return.
            BitmapPainters().erase(image);
            return nullptr;
        }
        entry.owner = owner;
    }
    return entry.painter.get();
}

void EndPaintersOf(const CDC* owner) {
    std::lock_guard lock(g_bitmapMutex);
    auto& painters = BitmapPainters();
    // Erasing already yields the next position, so the iterator is advanced by hand just when the
    // entry is kept.
    for (auto it = painters.begin(); it != painters.end();) {
        if (it->second.owner == owner)
            it = painters.erase(it);
        else
            ++it;
    }
}

Qt::PenStyle QtPenStyle(int style) {
    switch (style) {
        case PS_DASH: return Qt::DashLine;
        case PS_DOT: return Qt::DotLine;
        case PS_DASHDOT: return Qt::DashDotLine;
        case PS_NULL: return Qt::NoPen;
        default: return Qt::SolidLine;
    }
}

// SRCCOPY takes the default, which blends by alpha: an opaque picture overwrites the target, while
// one with alpha lets it show through.
QPainter::CompositionMode RopMode(DWORD rop) {
    switch (rop) {
        case SRCAND: return QPainter::RasterOp_SourceAndDestination;
        case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
        case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
        case NOTSRCCOPY: return QPainter::RasterOp_NotSource;
        default: return QPainter::CompositionMode_SourceOver;
    }
}

// DT_CENTER wins over DT_RIGHT when both are set. The vertical flags count only together with
// DT_SINGLELINE, so other text starts at the top. Unless DT_NOPREFIX is given, an ampersand marks
// a mnemonic: "&Open" shows as Open with its O underlined.
int QtTextFlags(UINT format) {
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        if (format & DT_VCENTER)
            flags |= Qt::AlignVCenter;
        else if (format & DT_BOTTOM)
            flags |= Qt::AlignBottom;
        else
            flags |= Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
    }
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
    return flags;
}

}  // namespace

// Ends the painter open on image, if there is one, by dropping its entry. It must run before the
// pixels are copied, written directly or replaced, and a painter fetched earlier is invalid
// afterwards.
void FlushPainting(const QImage* image) {
    std::lock_guard lock(g_bitmapMutex);
    BitmapPainters().erase(image);
}

namespace {
// Borrows a painter for the life of the object. The destructor gives it back through
// ReleaseSurface; the base destructor comes there again through DeleteDC, finds m_external null
// and so does not restore twice.
class PainterDC final : public CDC {
public:
    PainterDC(QPainter* painter, HWND hwnd) { AttachPainter(painter, hwnd); }
    ~PainterDC() override { ReleaseSurface(); }
};
}  // namespace

std::unique_ptr<CDC> MakePainterDC(QPainter* painter, HWND hwnd) {
    return std::make_unique<PainterDC>(painter, hwnd);
}

namespace {
// Works from a window handle alone. It draws through the window's paint session while one is
// active and otherwise on the scratch image.
class WindowDC final : public CDC {
public:
    explicit WindowDC(HWND hwnd) { AttachWindow(hwnd); }
    ~WindowDC() override { ReleaseSurface(); }
};
}  // namespace

std::unique_ptr<CDC> MakeWindowDC(HWND hwnd) { return std::make_unique<WindowDC>(hwnd); }

}  // namespace detail

namespace {
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

// The slots start with the same three stock objects that DeleteDC puts back.
CDC::CDC() {
    m_state.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    m_state.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    m_state.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

CDC::~CDC() { DeleteDC(); }

// The argument is ignored, as bitmaps here have 32 bits whatever the other DC is. Drawing fails
// until a bitmap is selected, because SurfacePainter has no image to open.
BOOL CDC::CreateCompatibleDC(CDC*) {
    ReleaseSurface();
    m_surface = Surface::Bitmap;
    m_hDC = this;
    return TRUE;
}

// Records just the handle. Whether the window is painting is looked up at each drawing call, so a
// DC made before the paint starts draws properly once it is active.
void CDC::AttachWindow(HWND hwnd) {
    ReleaseSurface();
    m_surface = Surface::Window;
    m_hwnd = hwnd;
    m_hDC = this;
}

void CDC::AttachPainter(QPainter* painter, HWND hwnd) {
    ReleaseSurface();
    m_surface = Surface::External;
    m_external = painter;
    // The caller's transform is kept so that Prepare can put the logical origins on top of it
    // instead of replacing it.
    m_externalBase = painter->transform();
    // Paired with the restore in ReleaseSurface, which gives the caller back the pen, clip and
    // transform that drawing here changes. The painter must therefore outlive this attachment.
    painter->save();
    m_hwnd = hwnd;
    m_hDC = this;
}

// Detaches the DC from whatever it draws on and may be called repeatedly. The selected objects
// stay selected.
void CDC::ReleaseSurface() {
    if (m_surface == Surface::External && m_external != nullptr) m_external->restore();
    m_external = nullptr;
    detail::EndPaintersOf(this);
    // The painter goes before the image it paints on; the other order would destroy an image still
    // in use.
    m_scratchPainter.reset();
    m_scratch.reset();
    m_surface = Surface::None;
    m_hwnd = nullptr;
}

// Leaves the DC with stock objects and no surface, and tells whether it was valid before. A second
// call, such as the destructor's after an explicit one, finds nothing left to release.
BOOL CDC::DeleteDC() {
    const BOOL wasValid = m_hDC != nullptr ? TRUE : FALSE;
    // Comes before the bitmap is released, so no painter is still open on an image that may be
    // freed.
    ReleaseSurface();
    if (m_bitmap != nullptr) {
        detail::ReleaseGdi(m_bitmap);
        m_bitmap = nullptr;
    }
    // Each level left by an unmatched SaveDC holds its own references to three objects, which must
    // be given up here.
    for (auto& saved : m_saved) {
        detail::ReleaseGdi(saved.pen);
        detail::ReleaseGdi(saved.brush);
        detail::ReleaseGdi(saved.font);
    }
    m_saved.clear();
    Select(m_state.pen, static_cast<HPEN>(GetStockObject(BLACK_PEN)));
    Select(m_state.brush, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Select(m_state.font, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    m_hDC = nullptr;
    return wasValid;
}

int CDC::GetDeviceCaps(int index) const {
    switch (index) {
        case LOGPIXELSX:
        // A fixed 96 dots per inch, so sizes computed from it do not vary with the screen.
        case LOGPIXELSY: return 96;
        case BITSPIXEL: return 32;
        case HORZRES: return SurfaceSize().width();
        case VERTRES: return SurfaceSize().height();
        default: return 0;
    }
}

// --- Objects --------------------------------------------------------------------------------

template <class H>
void CDC::Select(H& slot, H object) {
    // Selecting the object already in the slot must leave its count unchanged.
    if (slot == object) return;
    // The slot holds one reference for as long as the object is selected. The new one is taken
    // before the old one is given up.
    detail::RetainGdi(object);
    H old = slot;
    slot = object;
    detail::ReleaseGdi(old);
}

// The previous object comes back as a handle; it stays valid as long as someone else holds
// it (its creator, or the stock table). A handle deleted while selected is freed here, and
// null comes back for it.
HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    if (object == nullptr) return nullptr;
    // The result carries an extra reference, so it can still be read although its slot has let it
    // go.
    HGDIOBJ previous = SelectKeeping(object);
    if (previous == nullptr) return nullptr;
    // Read before the release below, which may free an object that was deleted while selected.
    const bool deleted = previous->deleted;
    detail::ReleaseGdi(previous);
    return deleted ? nullptr : previous;
}

// Swaps object into the slot for its kind and returns the old one with a reference the caller must
// release. It is retained before Select runs, since Select drops the slot's reference, which may
// be the last. The object must not be null.
HGDIOBJ CDC::SelectKeeping(HGDIOBJ object) {
    HGDIOBJ previous = nullptr;
    switch (object->kind) {
        case detail::GdiKind::Pen:
            previous = m_state.pen;
            detail::RetainGdi(previous);
            Select(m_state.pen, static_cast<HPEN>(object));
            break;
        case detail::GdiKind::Brush:
            previous = m_state.brush;
            detail::RetainGdi(previous);
            Select(m_state.brush, static_cast<HBRUSH>(object));
            break;
        case detail::GdiKind::Font:
            previous = m_state.font;
            detail::RetainGdi(previous);
            Select(m_state.font, static_cast<HFONT>(object));
            break;
        case detail::GdiKind::Bitmap:
            // Only a memory DC can hold a bitmap. Null also comes back when the first bitmap is
            // selected, as there was none before it, so null alone does not mean that the
            // selection was refused.
            if (m_surface != Surface::Bitmap) return nullptr;
            previous = m_bitmap;
            detail::RetainGdi(previous);
            // Ends the painting on the outgoing bitmap while its image is certainly still alive.
            if (m_bitmap != nullptr) detail::FlushPainting(&m_bitmap->image);
            Select(m_bitmap, static_cast<HBITMAP>(object));
            break;
        case detail::GdiKind::Rgn:
            return nullptr;
    }
    return previous;
}

// The typed overloads pass through the handle version and turn the previous handle back into a
// wrapper, so they follow the same rules for deleted and null objects.
CPen* CDC::SelectObject(CPen* pen) {
    return pen == nullptr ? nullptr : CPen::FromHandle(static_cast<HPEN>(SelectObject(pen->m_hObject)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return brush == nullptr ? nullptr : CBrush::FromHandle(static_cast<HBRUSH>(SelectObject(brush->m_hObject)));
}
CFont* CDC::SelectObject(CFont* font) {
    return font == nullptr ? nullptr : CFont::FromHandle(static_cast<HFONT>(SelectObject(font->m_hObject)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return bitmap == nullptr ? nullptr
                             : CBitmap::FromHandle(static_cast<HBITMAP>(SelectObject(bitmap->m_hObject)));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
    return object == nullptr ? nullptr : CGdiObject::FromHandle(SelectObject(object->m_hObject));
}
CGdiObject* CDC::SelectStockObject(int index) { return CGdiObject::FromHandle(SelectObject(GetStockObject(index))); }

CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(m_state.pen); }
CBrush* CDC::GetCurrentBrush() const { return CBrush::FromHandle(m_state.brush); }
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(m_state.font); }
CBitmap* CDC::GetCurrentBitmap() const { return CBitmap::FromHandle(m_bitmap); }

// --- Attributes -----------------------------------------------------------------------------

COLORREF CDC::SetTextColor(COLORREF colour) {
    // Returns the colour that was set before, for the caller to put back later; the top byte of
    // the new one is dropped.
    return std::exchange(m_state.textColour, colour & 0x00FFFFFF);
}
COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(m_state.bkColour, colour & 0x00FFFFFF); }
int CDC::SetBkMode(int mode) {
    // An unknown mode is refused with 0 and the current one stays.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(m_state.bkMode, mode);
}
int CDC::SetStretchBltMode(int mode) { return std::exchange(m_state.stretchMode, mode); }

CPoint CDC::SetWindowOrg(int x, int y) { return std::exchange(m_state.windowOrg, CPoint(x, y)); }
CPoint CDC::SetViewportOrg(int x, int y) { return std::exchange(m_state.viewportOrg, CPoint(x, y)); }
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    const CPoint old = m_state.viewportOrg;
    m_state.viewportOrg.Offset(dx, dy);
    return old;
}

// Puts a copy of m_state on the stack and returns its level, counting from 1. The copy needs
// references of its own because the live slots may let their objects go later. The selected bitmap
// and the current position are not part of what is saved.
int CDC::SaveDC() {
    detail::RetainGdi(m_state.pen);
    detail::RetainGdi(m_state.brush);
    detail::RetainGdi(m_state.font);
    m_saved.push_back(m_state);
    return static_cast<int>(m_saved.size());
}

BOOL CDC::RestoreDC(int saved) {
    // Negative numbers count back from the newest level: with three saved, -1 becomes 3+1-1 = 3
    // and -3 becomes 1.
    if (saved < 0) saved = static_cast<int>(m_saved.size()) + 1 + saved;
    if (saved < 1 || saved > static_cast<int>(m_saved.size())) return FALSE;
    // Levels above the wanted one are discarded along with their references. RestoreDC(1) with
    // three saved drops levels 3 and 2, then restores level 1.
    while (static_cast<int>(m_saved.size()) > saved) {
        auto& s = m_saved.back();
        detail::ReleaseGdi(s.pen);
        detail::ReleaseGdi(s.brush);
        detail::ReleaseGdi(s.font);
        m_saved.pop_back();
    }
    State restored = m_saved.back();
    m_saved.pop_back();
    // The live objects are released before being overwritten, or their references would be lost.
    detail::ReleaseGdi(m_state.pen);
    detail::ReleaseGdi(m_state.brush);
    detail::ReleaseGdi(m_state.font);
    m_state = restored;  // takes over the references SaveDC added
    return TRUE;
}

// Moves by the viewport origin less the window origin. With a window origin of 10,0 and a viewport
// origin of 30,5 the logical point 12,3 lands on 32,8.
QTransform CDC::LogicalToDevice() const {
    return QTransform::fromTranslate(m_state.viewportOrg.x - m_state.windowOrg.x,
                                     m_state.viewportOrg.y - m_state.windowOrg.y);
}

// A memory DC without a bitmap, and a window outside its paint, count as one pixel; no surface at
// all counts as empty.
QSize CDC::SurfaceSize() const {
    switch (m_surface) {
        case Surface::Bitmap: return m_bitmap != nullptr ? m_bitmap->image.size() : QSize(1, 1);
        case Surface::Window:
        case Surface::Scratch: {
            if (auto* s = detail::PaintSession::Active(m_hwnd)) return s->Device()->size();
            return m_scratch ? m_scratch->size() : QSize(1, 1);
        }
        case Surface::External:
            return m_external != nullptr && m_external->device() != nullptr
                       ? QSize(m_external->device()->width(), m_external->device()->height())
                       : QSize(1, 1);
        case Surface::None: break;
    }
    return QSize(0, 0);
}

// Gives the drawable box in logical coordinates: the surface, or the region being painted, cut by
// the clip. The result is 1 for an empty box and 2 otherwise.
int CDC::GetClipBox(LPRECT rect) const {
    if (rect == nullptr) return 0;
    QRect box(QPoint(0, 0), SurfaceSize());
    if (m_surface == Surface::Window)
        if (auto* s = detail::PaintSession::Active(m_hwnd)) box = s->Region().boundingRect();
    if (m_state.clipped) box &= m_state.clip.boundingRect();
    // The box was found in device pixels. With a viewport origin of 10,5 a 100x50 surface becomes
    // -10,-5 to 90,45.
    box = LogicalToDevice().inverted().mapRect(box);
    *rect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    return box.isEmpty() ? 1 : 2;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
    // The clip is kept in device pixels, so moving the origins later does not move it. The first
    // call sets the clip and later ones can only shrink it; SaveDC and RestoreDC bring back a
    // larger one.
    const QRect device = LogicalToDevice().mapRect(QRect(left, top, right - left, bottom - top));
    m_state.clip = m_state.clipped ? m_state.clip.intersected(device) : QRegion(device);
    m_state.clipped = true;
    return m_state.clip.isEmpty() ? 1 : 2;
}

int CDC::IntersectClipRect(LPCRECT rect) {
    return rect == nullptr ? 0 : IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom);
}

// --- Painter --------------------------------------------------------------------------------

QPainter* CDC::SurfacePainter() {
    switch (m_surface) {
        case Surface::Bitmap:
            return m_bitmap != nullptr ? detail::BitmapPainterFor(&m_bitmap->image, this) : nullptr;
        case Surface::Window:
            if (auto* s = detail::PaintSession::Active(m_hwnd)) return s->Painter();
            [[fallthrough]];
        case Surface::Scratch:
            // Outside a paint a window DC can measure but its drawing goes nowhere.
            if (!m_scratch) {
                m_scratch = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
                m_scratchPainter = std::make_unique<QPainter>(m_scratch.get());
            }
            return m_scratchPainter.get();
        case Surface::External: return m_external;
        case Surface::None: break;
    }
    return nullptr;
}

// Brings the painter to a known state before each operation, since the last one may have left
// another mode or transform and, on a lent or window painter, others draw too. Pen, brush and font
// are not touched and are set by the method that needs them.
QPainter* CDC::Prepare() {
    QPainter* p = SurfacePainter();
    if (p == nullptr) return nullptr;
    const QTransform base = m_surface == Surface::External ? m_externalBase : QTransform();
    // The clip is stored in device pixels, so it is set while only the base transform is in force;
    // set after the logical one, it would be shifted by the origins as well.
    p->setTransform(base);
    if (m_state.clipped)
        p->setClipRegion(m_state.clip);
    else
        p->setClipping(false);
    // The logical origins apply first and the caller's own transform after them.
    p->setTransform(LogicalToDevice() * base);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->setOpacity(1.0);
    return p;
}

QPainter* CDC::GetPainter() { return Prepare(); }

// Returns a copy of part of the surface. Where nothing can be read, as with an external painter or
// a window outside its paint, black pixels of the requested size come back.
QImage CDC::ReadSurface(const QRect& deviceRect) const {
    switch (m_surface) {
        case Surface::Bitmap:
            if (m_bitmap != nullptr) {
                detail::FlushPainting(&m_bitmap->image);
                return m_bitmap->image.copy(deviceRect);
            }
            break;
        case Surface::Window:
            if (auto* s = detail::PaintSession::Active(m_hwnd)) return s->Read(deviceRect);
            break;
        default: break;
    }
    QImage empty(deviceRect.size(), QImage::Format_RGB32);
    empty.fill(Qt::black);
    return empty;
}

void CDC::ApplyPen(QPainter* p) const {
    const auto* pen = m_state.pen;
    if (pen == nullptr || pen->style == PS_NULL) {
        p->setPen(Qt::NoPen);
        return;
    }
    QPen qpen(detail::ToQColor(pen->colour));
    qpen.setStyle(detail::QtPenStyle(pen->style));
    // Width 0 is Qt's cosmetic pen, one pixel wide under whatever transform the painter carries.
    qpen.setWidth(pen->width <= 1 ? 0 : pen->width);
    qpen.setCapStyle(Qt::FlatCap);
    qpen.setJoinStyle(Qt::MiterJoin);
    p->setPen(qpen);
}

void CDC::ApplyBrush(QPainter* p) const {
    const auto* brush = m_state.brush;
    if (brush == nullptr || brush->hollow)
        p->setBrush(Qt::NoBrush);
    else
        p->setBrush(detail::ToQColor(brush->colour));
}

void CDC::FillDevice(QPainter* p, const QRect& logical, COLORREF colour) {
    p->fillRect(logical, detail::ToQColor(colour));
}

// --- Lines and shapes -----------------------------------------------------------------------

CPoint CDC::MoveTo(int x, int y) { return std::exchange(m_position, CPoint(x, y)); }

BOOL CDC::LineTo(int x, int y) {
    const CPoint from = m_position;
    // The position moves on even when there is no painter and the call returns FALSE.
    m_position = CPoint(x, y);
    QPainter* p = Prepare();
    if (p == nullptr) return FALSE;
    // A flat cap leaves out the last pixel: lines end one pixel short.
    ApplyPen(p);
    p->drawLine(from.x, from.y, x, y);
    return TRUE;
}

// Accepts its corners in either order. The brush is filled first and the outline drawn over its
// edge.
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    QPainter* p = Prepare();
    if (p == nullptr) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const bool noPen = m_state.pen == nullptr || m_state.pen->style == PS_NULL;
    if (m_state.brush != nullptr && !m_state.brush->hollow) {
        // Without a pen the area is one pixel smaller each way: 0,0 to 10,10 fills 9x9 pixels, but
        // 10x10 with a pen.
        const int shrink = noPen ? 1 : 0;
        p->fillRect(QRect(left, top, right - left - shrink, bottom - top - shrink),
                    detail::ToQColor(m_state.brush->colour));
    }
    if (!noPen && right - left > 0 && bottom - top > 0) {
        ApplyPen(p);
        p->setBrush(Qt::NoBrush);
        // Qt's outline reaches one pixel beyond the rectangle's width, so a width of 9 covers
        // pixels 0 to 9.
        p->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    }
    return TRUE;
}

BOOL CDC::Rectangle(LPCRECT r) { return r == nullptr ? FALSE : Rectangle(r->left, r->top, r->right, r->bottom); }

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
    QPainter* p = Prepare();
    if (p == nullptr) return FALSE;
    ApplyPen(p);
    ApplyBrush(p);
    p->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    return TRUE;
}

BOOL CDC::Ellipse(LPCRECT r) { return r == nullptr ? FALSE : Ellipse(r->left, r->top, r->right, r->bottom); }

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    QPainter* p = Prepare();
    if (p == nullptr) return FALSE;
    ApplyPen(p);
    ApplyBrush(p);
    // The width and height describe the whole corner ellipse, while Qt wants radii, hence the
    // halves.
    p->drawRoundedRect(QRect(left, top, right - left - 1, bottom - top - 1), width / 2.0, height / 2.0);
    return TRUE;
}

BOOL CDC::RoundRect(LPCRECT r, POINT corner) {
    return r == nullptr ? FALSE : RoundRect(r->left, r->top, r->right, r->bottom, corner.x, corner.y);
}

BOOL CDC::Polygon(const POINT* points, int count) {
    QPainter* p = Prepare();
    if (p == nullptr || points == nullptr || count < 2) return FALSE;
    QPolygon polygon;
    for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
    ApplyPen(p);
    ApplyBrush(p);
    // With the odd-even rule, parts where the outline overlaps itself an even number of times stay
    // unfilled.
    p->drawPolygon(polygon, Qt::OddEvenFill);
    return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count) {
    if (points == nullptr || count < 2) return FALSE;
    // The lines are drawn with MoveTo and LineTo, which move the current position, so it is put
    // back at the end.
    const CPoint saved = m_position;
    MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
    m_position = saved;
    return TRUE;
}

void CDC::FillRect(LPCRECT r, CBrush* brush) {
    if (r == nullptr || brush == nullptr) return;
    auto* data = static_cast<HBRUSH>(brush->m_hObject);
    if (data == nullptr || data->hollow) return;
    QPainter* p = Prepare();
    if (p == nullptr) return;
    FillDevice(p, QRect(r->left, r->top, r->right - r->left, r->bottom - r->top), data->colour);
}

void CDC::FillSolidRect(LPCRECT r, COLORREF colour) {
    if (r == nullptr) return;
    FillSolidRect(r->left, r->top, r->right - r->left, r->bottom - r->top, colour);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    // Filling changes the background colour as well, and later opaque text uses it. Draw3dRect
    // comes through here and so leaves bottomRight as the background.
    SetBkColor(colour);
    QPainter* p = Prepare();
    if (p == nullptr) return;
    QRect rect(x, y, cx, cy);
    FillDevice(p, rect.normalized(), colour);
}

void CDC::FrameRect(LPCRECT r, CBrush* brush) {
    if (r == nullptr || brush == nullptr) return;
    auto* data = static_cast<HBRUSH>(brush->m_hObject);
    if (data == nullptr || data->hollow) return;
    QPainter* p = Prepare();
    if (p == nullptr) return;
    const QColor c = detail::ToQColor(data->colour);
    const int w = r->right - r->left;
    const int h = r->bottom - r->top;
    if (w <= 0 || h <= 0) return;
    // Four strips one pixel thick, drawn inside the rectangle in the brush's colour; the pen plays
    // no part.
    p->fillRect(QRect(r->left, r->top, w, 1), c);
    p->fillRect(QRect(r->left, r->bottom - 1, w, 1), c);
    p->fillRect(QRect(r->left, r->top, 1, h), c);
    p->fillRect(QRect(r->right - 1, r->top, 1, h), c);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
    if (r == nullptr) return;
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

// The top and left strips stop one pixel short, so the corners at top right and bottom left take
// bottomRight. For a 10x6 box at 0,0 the top covers x 0 to 8 and the right column stands at x 9.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

void CDC::DrawFocusRect(LPCRECT r) {
    if (r == nullptr || r->right <= r->left || r->bottom <= r->top) return;
    QPainter* p = Prepare();
    if (p == nullptr) return;
    // White combined by exclusive-or inverts what lies beneath, so drawing the same rectangle a
    // second time removes it.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setWidth(0);
    pen.setStyle(Qt::DotLine);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRect(r->left, r->top, r->right - r->left - 1, r->bottom - r->top - 1));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
    SetPixelV(x, y, colour);
    return colour & 0x00FFFFFF;
}

BOOL CDC::SetPixelV(int x, int y, COLORREF colour) {
    QPainter* p = Prepare();
    if (p == nullptr) return FALSE;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(QRect(x, y, 1, 1), detail::ToQColor(colour));
    return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const {
    const QPoint device = LogicalToDevice().map(QPoint(x, y));
    // Tested in device pixels before the image is touched, because QImage must not be asked for a
    // pixel outside itself.
    if (!QRect(QPoint(0, 0), SurfaceSize()).contains(device)) return CLR_INVALID;
    if (m_surface == Surface::Bitmap && m_bitmap != nullptr) {
        detail::FlushPainting(&m_bitmap->image);
        return detail::FromQColor(QColor::fromRgb(m_bitmap->image.pixel(device)));
    }
    const QImage pixel = ReadSurface(QRect(device, QSize(1, 1)));
    return detail::FromQColor(QColor::fromRgb(pixel.pixel(0, 0)));
}

// --- Text -----------------------------------------------------------------------------------

CSize CDC::GetTextExtent(std::string_view text) const {
    const QFont& font = detail::QtFontOf(m_state.font);
    return CSize(QFontMetrics(font).horizontalAdvance(ToQString(text)), detail::LineHeight(font));
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC tm) const {
    if (tm == nullptr) return FALSE;
    const QFont& font = detail::QtFontOf(m_state.font);
    const QFontMetrics fm(font);
    *tm = TEXTMETRIC{};
    tm->tmHeight = detail::LineHeight(font);
    tm->tmAscent = fm.ascent();
    // Derived by subtraction so that ascent and descent add up to the height: 16 with an ascent of
    // 13 gives 3.
    tm->tmDescent = tm->tmHeight - tm->tmAscent;
    tm->tmInternalLeading = std::max(0, tm->tmHeight - font.pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = font.weight();
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, std::string_view text) {
    QPainter* p = Prepare();
    if (p == nullptr) return FALSE;
    const QFont& font = detail::QtFontOf(m_state.font);
    p->setFont(font);
    const QFontMetrics fm(font);
    const QString s = ToQString(text);
    if (m_state.bkMode == OPAQUE)
        p->fillRect(QRect(x, y, fm.horizontalAdvance(s), detail::LineHeight(font)), detail::ToQColor(m_state.bkColour));
    p->setPen(detail::ToQColor(m_state.textColour));
    // Qt places text by its baseline, while y is the top of the line, so the ascent is added.
    p->drawText(QPoint(x, y + fm.ascent()), s);
    return TRUE;
}

// Draws text in a rectangle, or with DT_CALCRECT draws nothing and fits the rectangle's right and
// bottom to the text, leaving its top left corner in place.
int CDC::DrawText(std::string_view text, LPRECT rect, UINT format) {
    if (rect == nullptr) return 0;
    const QFont& font = detail::QtFontOf(m_state.font);
    const QFontMetrics fm(font);
    QString s = ToQString(text);
    // Line breaks become spaces and carriage returns vanish, so "a\r\nb" is drawn as "a b".
    if (format & DT_SINGLELINE) s.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    const int flags = detail::QtTextFlags(format);
    const QRect area(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if ((format & DT_END_ELLIPSIS) && (format & DT_SINGLELINE))
        s = fm.elidedText(s, Qt::ElideRight, std::max(0, area.width()));
    if (format & DT_CALCRECT) {
        // Without word breaking the width is practically unlimited, so lines end only at their own
        // breaks. A given width is kept to at least 1.
        const int wrapWidth = (format & DT_WORDBREAK) ? std::max(1, area.width()) : 1 << 20;
        const QRect bound = fm.boundingRect(QRect(0, 0, wrapWidth, 1 << 20), flags & ~Qt::AlignVertical_Mask, s);
        const int width = s.isEmpty() ? 0 : bound.width();
        const int line = detail::LineHeight(font);
        // Empty text has no height, except on a single line, where it still takes a full line.
        // Other text is at least one line high.
        const int height = s.isEmpty() && !(format & DT_SINGLELINE) ? 0 : std::max(bound.height(), line);
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
        return height;
    }
    QPainter* p = Prepare();
    if (p == nullptr) return 0;
    p->setFont(font);
    const QRect bound = p->boundingRect(area, flags, s);
    if (m_state.bkMode == OPAQUE) p->fillRect(bound & area, detail::ToQColor(m_state.bkColour));
    p->setPen(detail::ToQColor(m_state.textColour));
    p->drawText(area, flags, s);
    // For centred or bottom text the result runs from the top of the rectangle to the bottom of
    // the text: 16 pixels centred in 30 leave 7 above and give 23. Otherwise it is the text's own
    // height.
    return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? bound.bottom() + 1 - area.top()
                                                                          : bound.height();
}

// --- Pictures -------------------------------------------------------------------------------

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop) {
    // These four operations use no source picture, so they go to PatBlt and source may be null.
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT)
        return PatBlt(x, y, width, height, rop);
    if (source == nullptr) return FALSE;
    return StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh,
                     DWORD rop) {
    if (source == nullptr || width == 0 || height == 0 || sw == 0 || sh == 0) return FALSE;
    const QRect sourceDevice =
        source->LogicalToDevice().mapRect(QRect(sx, sy, sw, sh).normalized());
    // Read before Prepare, because reading flushes the painter on the source bitmap. If source and
    // target share a bitmap, a painter fetched earlier would be gone. The pixels are a copy, so
    // overlapping areas do not disturb each other.
    const QImage pixels = source->ReadSurface(sourceDevice);
    // A memory DC without a bitmap has nothing to copy; that counts as success and the target
    // stays unchanged.
    if (source->m_surface == Surface::Bitmap && source->m_bitmap == nullptr) return TRUE;
    QPainter* p = Prepare();
    if (p == nullptr) return FALSE;
    p->setCompositionMode(detail::RopMode(rop));
    p->setRenderHint(QPainter::SmoothPixmapTransform, m_state.stretchMode == HALFTONE);
    QImage drawn = pixels;
    if (width < 0 || sw < 0 || height < 0 || sh < 0)
        drawn = pixels.mirrored((width < 0) != (sw < 0), (height < 0) != (sh < 0));
    p->drawImage(QRect(x, y, width, height).normalized(), drawn);
    return TRUE;
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
    QPainter* p = Prepare();
    if (p == nullptr) return FALSE;
    const QRect rect = QRect(x, y, width, height).normalized();
    switch (rop) {
        case BLACKNESS: p->fillRect(rect, Qt::black); return TRUE;
        case WHITENESS: p->fillRect(rect, Qt::white); return TRUE;
        case DSTINVERT:
            // Exclusive-or with white flips each colour bit, which inverts the target.
            p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p->fillRect(rect, Qt::white);
            return TRUE;
        default:
            // Other codes, PATCOPY among them, fill with the selected brush; a hollow one paints
            // nothing and still succeeds.
            if (m_state.brush != nullptr && !m_state.brush->hollow)
                p->fillRect(rect, detail::ToQColor(m_state.brush->colour));
            return TRUE;
    }
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (icon == nullptr) return FALSE;
    QPainter* p = Prepare();
    if (p == nullptr) return FALSE;
    // Drawn at the picture's own size and blended by its alpha, as Prepare has set the normal
    // mode.
    p->drawImage(QPoint(x, y), icon->image);
    return TRUE;
}

}  // namespace korvane
