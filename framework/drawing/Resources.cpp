/*
 * Holds the program's pictures, strings, dialogs and menus in one table keyed by number, filled by
 * the Add calls and read by the lookups and Load functions. Pictures may be given as drawing
 * functions, which run on first request and whose image is kept. Loaded icons are cached as
 * records owned by the table, while those from CreateIconFromImage belong to the caller until
 * DestroyIcon. The functions that use the table hold its lock meanwhile.
 */
#include "framework/drawing/Resources.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <map>
#include <memory>
#include <mutex>

#include "framework/drawing/GdiHandles.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

namespace {

// A picture registered either as a function or ready made; with a function, image stays empty
// until the first request.
struct Picture {
    CResources::Painter draw;
    std::optional<QImage> image;
};

struct Table {
    // Recursive: a drawing function may load other pictures.
    std::recursive_mutex mutex;
    std::map<UINT, Picture> bitmaps;
    std::map<UINT, Picture> icons;
    std::map<UINT, std::string> strings;
    // Dialogs and menus are kept by reference, not copied, so the registered data must outlive its
    // use through the table.
    std::map<UINT, const DialogTemplate*> dialogs;
    std::map<UINT, std::span<const MENUTEMPLATEITEM>> menus;
    std::map<UINT, std::unique_ptr<detail::IconData>> loadedIcons;
};

// Built on first use, so registrations from static initialisers work in whatever order those run.
Table& TheTable() {
    static Table table;
    return table;
}

std::optional<QImage> Draw(std::map<UINT, Picture>& pictures, UINT id) {
    auto it = pictures.find(id);
    if (it == pictures.end()) return std::nullopt;
    // Draws only when no image is kept yet. The iterator stays good if the drawing function adds
    // entries, as a std::map does not move its nodes.
    if (!it->second.image && it->second.draw) it->second.image = it->second.draw();
    if (!it->second.image || it->second.image->isNull()) return std::nullopt;
    return it->second.image;
}

}  // namespace

void CResources::AddBitmap(UINT id, Painter draw) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    t.bitmaps[id] = Picture{std::move(draw), std::nullopt};
}

void CResources::AddBitmap(UINT id, const QImage& image) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    t.bitmaps[id] = Picture{nullptr, image};
}

void CResources::AddIcon(UINT id, Painter draw) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    t.icons[id] = Picture{std::move(draw), std::nullopt};
    // Drops the converted icon too, so that the next LoadIcon uses the new painter.
    t.loadedIcons.erase(id);
}

void CResources::AddString(UINT id, std::string text) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    t.strings[id] = std::move(text);
}

void CResources::AddDialog(const DialogTemplate& dialog) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    t.dialogs[dialog.id] = &dialog;
}

void CResources::AddMenu(UINT id, std::span<const MENUTEMPLATEITEM> items) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    t.menus[id] = items;
}

std::optional<QImage> CResources::Bitmap(UINT id) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    return Draw(t.bitmaps, id);
}

std::optional<QImage> CResources::Icon(UINT id) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    return Draw(t.icons, id);
}

std::optional<std::string> CResources::String(UINT id) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    auto it = t.strings.find(id);
    if (it == t.strings.end()) return std::nullopt;
    return it->second;
}

const DialogTemplate* CResources::Dialog(UINT id) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    auto it = t.dialogs.find(id);
    return it == t.dialogs.end() ? nullptr : it->second;
}

std::span<const MENUTEMPLATEITEM> CResources::Menu(UINT id) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    auto it = t.menus.find(id);
    return it == t.menus.end() ? std::span<const MENUTEMPLATEITEM>() : it->second;
}

HICON LoadIcon(UINT id) {
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> lock(t.mutex);
    // An unseen id gets an empty slot here. The reference stays valid while Draw runs, even if a
    // drawing function loads other icons into the map.
    auto& slot = t.loadedIcons[id];
    if (!slot) {
        const auto image = Draw(t.icons, id);
        if (!image) {
            // Leaves no empty entry behind for an id that has no picture.
            t.loadedIcons.erase(id);
            return nullptr;
        }
        slot = std::make_unique<detail::IconData>();
        slot->image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        slot->shared = true;
    }
    return slot.get();
}

HICON LoadStandardIcon(UINT id) {
    static std::mutex mutex;
    static std::map<UINT, std::unique_ptr<detail::IconData>> icons;
    QStyle::StandardPixmap pixmap;
    switch (id) {
        case IDI_HAND: pixmap = QStyle::SP_MessageBoxCritical; break;
        case IDI_QUESTION: pixmap = QStyle::SP_MessageBoxQuestion; break;
        case IDI_EXCLAMATION: pixmap = QStyle::SP_MessageBoxWarning; break;
        case IDI_ASTERISK: pixmap = QStyle::SP_MessageBoxInformation; break;
        case IDI_APPLICATION: pixmap = QStyle::SP_DesktopIcon; break;
        default: return nullptr;
    }
    std::lock_guard lock(mutex);
    auto& slot = icons[id];
    if (!slot) {
        slot = std::make_unique<detail::IconData>();
        slot->shared = true;
        // The style can be asked only once an application exists. Otherwise, or when it yields no
        // picture, a transparent icon stands in, so a known id does not give null. Whichever is
        // made first is kept for later calls.
        if (QApplication::instance() != nullptr)
            slot->image = QApplication::style()->standardIcon(pixmap).pixmap(32, 32).toImage();
        if (slot->image.isNull()) {
            slot->image = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
            slot->image.fill(Qt::transparent);
        }
    }
    return slot.get();
}

HICON CreateIconFromImage(const QImage& image) {
    if (image.isNull()) return nullptr;
    auto* icon = new detail::IconData;
    icon->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // shared stays false, which is what lets DestroyIcon free this record.
    return icon;
}

BOOL DestroyIcon(HICON icon) {
    if (icon == nullptr) return FALSE;
    // Shared icons belong to the maps above, so the call succeeds without freeing them.
    if (!icon->shared) delete icon;
    return TRUE;
}

BOOL LoadString(UINT id, std::string& text) {
    auto s = CResources::String(id);
    // An unknown id clears text instead of leaving its old contents. The return value tells that
    // case from a registered string that is empty.
    text = s.value_or(std::string());
    return s ? TRUE : FALSE;
}

}  // namespace korvane
