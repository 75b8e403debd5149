/*
 * Manages the life of drawing handles by counting their users. A new record starts with one user,
 * its maker; RetainGdi adds one and DeleteObject gives up the maker's share, so the record goes
 * when the last user lets go. CGdiObject ties a handle to an object, and the owner field in the
 * record leads back to it. Stock objects are made on first request, shared and exempt from
 * deletion.
 */
#include "framework/drawing/GdiObject.h"

#include <array>
#include <cstring>
#include <mutex>

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Pen.h"
#include "framework/drawing/Rgn.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

namespace detail {

GdiObjectData::GdiObjectData(GdiKind k) : kind(k) {}
GdiObjectData::~GdiObjectData() = default;

void RetainGdi(HGDIOBJ handle) {
    // Relaxed order is enough: the caller already holds a valid handle, and only the final release
    // has to see the other threads' work.
    if (handle != nullptr) handle->refs.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseGdi(HGDIOBJ handle) {
    if (handle == nullptr || handle->stock) return;
    if (handle->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // The image is a member of the record, so FlushPainting has to get it before the delete.
        if (handle->kind == GdiKind::Bitmap) FlushPainting(&static_cast<BitmapData*>(handle)->image);
        delete handle;
    }
}

}  // namespace detail

namespace {

// A wrapper handed out by FromHandle: it never deletes the handle it shows.
template <class T>
class Wrapper final : public T {
public:
    explicit Wrapper(HGDIOBJ handle) { this->m_hObject = handle; }
    // Clearing the handle turns the base destructor's DeleteObject into a no-op. The wrapper
    // belongs to the record and dies during the record's own deletion, which must not start again
    // from here.
    ~Wrapper() override { this->m_hObject = nullptr; }
};

std::mutex g_wrapperMutex;

HGDIOBJ MakeStock(int index) {
    LOGFONT lf;
    switch (index) {
        case WHITE_BRUSH:
        case LTGRAY_BRUSH:
        case GRAY_BRUSH:
        case DKGRAY_BRUSH:
        case BLACK_BRUSH: {
            // The index is the position in this table, so the five brush constants must run from 0
            // to 4 in this order; index 1 gives grey 192.
            static constexpr int kGrey[] = {255, 192, 128, 64, 0};
            auto* b = new detail::BrushData;
            const int g = kGrey[index];
            b->colour = RGB(g, g, g);
            return b;
        }
        case NULL_BRUSH: {
            auto* b = new detail::BrushData;
            b->hollow = true;
            return b;
        }
        case WHITE_PEN:
        case BLACK_PEN:
        case NULL_PEN: {
            auto* p = new detail::PenData;
            p->colour = index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
            p->style = index == NULL_PEN ? PS_NULL : PS_SOLID;
            return p;
        }
        case SYSTEM_FONT:
            lf.lfHeight = 16;
            lf.lfWeight = FW_BOLD;
            std::strcpy(lf.lfFaceName, "System");
            return CreateFontIndirect(&lf);
        case DEFAULT_GUI_FONT:
            lf.lfHeight = -11;
            lf.lfWeight = FW_NORMAL;
            std::strcpy(lf.lfFaceName, "MS Shell Dlg");
            return CreateFontIndirect(&lf);
        default:
            return nullptr;
    }
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
    static std::array<HGDIOBJ, 20> stock{};
    static std::mutex mutex;
    if (index < 0 || index >= static_cast<int>(stock.size())) return nullptr;
    std::lock_guard lock(mutex);
    auto& slot = stock[static_cast<std::size_t>(index)];
    if (slot == nullptr) {
        slot = MakeStock(index);
        if (slot != nullptr) slot->stock = true;
    }
    return slot;
}

BOOL DeleteObject(HGDIOBJ handle) {
    if (handle == nullptr) return FALSE;
    if (handle->stock) return TRUE;
    // Only the first call may drop the maker's share. For a pen selected into one device context
    // the count goes from 2 to 1 here, and the release on deselection frees it.
    if (handle->deleted) return FALSE;
    handle->deleted = true;
    detail::ReleaseGdi(handle);
    return TRUE;
}

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ handle) {
    if (handle == nullptr) return FALSE;
    if (m_hObject != nullptr) DeleteObject();
    m_hObject = handle;
    // The first object to attach becomes the owner and a later one leaves that link alone. Stock
    // objects get no owner because they are shared.
    if (!handle->stock && handle->owner == nullptr) handle->owner = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ handle = m_hObject;
    if (handle != nullptr && handle->owner == this) handle->owner = nullptr;
    m_hObject = nullptr;
    return handle;
}

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr) return FALSE;
    // Detach comes first, so that the owner link is cleared before the record can be freed.
    HGDIOBJ handle = Detach();
    return korvane::DeleteObject(handle);
}

BOOL CGdiObject::CreateStockObject(int index) {
    HGDIOBJ handle = GetStockObject(index);
    if (handle == nullptr) return FALSE;
    return Attach(handle);
}

CGdiObject* CGdiObject::WrapperFor(HGDIOBJ handle) {
    if (handle == nullptr) return nullptr;
    std::lock_guard lock(g_wrapperMutex);
    if (handle->owner != nullptr) return handle->owner;
    if (!handle->wrapper) {
        // The kind decides the wrapper's class, which is what lets a derived FromHandle, such as
        // the one in CPen, cast the result down.
        switch (handle->kind) {
            case detail::GdiKind::Pen: handle->wrapper = std::make_unique<Wrapper<CPen>>(handle); break;
            case detail::GdiKind::Brush: handle->wrapper = std::make_unique<Wrapper<CBrush>>(handle); break;
            case detail::GdiKind::Font: handle->wrapper = std::make_unique<Wrapper<CFont>>(handle); break;
            case detail::GdiKind::Bitmap: handle->wrapper = std::make_unique<Wrapper<CBitmap>>(handle); break;
            case detail::GdiKind::Rgn: handle->wrapper = std::make_unique<Wrapper<CRgn>>(handle); break;
        }
    }
    return handle->wrapper.get();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ handle) { return WrapperFor(handle); }

}  // namespace korvane
