/*
 * Keeps one record per owner window and id in a map and mirrors it to a Qt tray icon where the
 * desktop has one. The public calls go through OnGui, which runs them on the GUI thread, so the
 * map needs no lock. Shell_NotifyIcon hands a copy of the caller's record to NotifyNow, which
 * adds, changes or removes the entry and leaves the visible part to Show. A click travels the
 * other way, from Qt's activated signal or from Clicked, through PostClick to the owner's message
 * queue.
 */
#include "common/gui/NotifyArea.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cstring>
#include <map>
#include <utility>

#include "framework/GdiHandles.h"
#include "framework/GuiThread.h"
#include "framework/WinConstants.h"
#include "framework/Wnd.h"

namespace korvane {

namespace {

struct TrayEntry {
    // Zero means that no callback message was given; clicks are then dropped.
    UINT callback = 0;
    QImage image;
    std::string tip;
    // Only where the desktop has a tray; the application owns it (it may go first).
    QPointer<QSystemTrayIcon> shown;
};

using EntryKey = std::pair<HwndNumber, UINT>;

// Touched only on the GUI thread.
std::map<EntryKey, TrayEntry>& Entries() {
    static std::map<EntryKey, TrayEntry> entries;
    return entries;
}

EntryKey KeyOf(HWND owner, UINT id) { return {HwndToNumber(owner), id}; }

TrayEntry* Find(HWND owner, UINT id) {
    auto it = Entries().find(KeyOf(owner, id));
    return it == Entries().end() ? nullptr : &it->second;
}

std::string TipText(const NOTIFYICONDATA& data) {
    // The limit of one less than the buffer bounds the tip even when szTip has no terminator.
    return std::string(data.szTip, strnlen(data.szTip, sizeof data.szTip - 1));
}

// The entry is looked up at click time, so a click for a deleted icon posts nothing. The messages
// are posted, not sent: the owner's handler runs after the tray's signal has returned and may
// delete the icon there.
void PostClick(HWND owner, UINT id, CNotifyArea::Click click) {
    const TrayEntry* entry = Find(owner, id);
    if (entry == nullptr || entry->callback == 0) return;
    const auto post = [&](UINT mouseMessage) { PostMessage(owner, entry->callback, id, static_cast<LPARAM>(mouseMessage)); };
    switch (click) {
        case CNotifyArea::Click::Left: post(WM_LBUTTONDOWN); post(WM_LBUTTONUP); break;
        case CNotifyArea::Click::Right: post(WM_RBUTTONDOWN); post(WM_RBUTTONUP); break;
        case CNotifyArea::Click::Middle: post(WM_MBUTTONDOWN); post(WM_MBUTTONUP); break;
        case CNotifyArea::Click::Double: post(WM_LBUTTONDBLCLK); break;
    }
}

void Show(HWND owner, UINT id, TrayEntry& entry) {
    if (!CNotifyArea::Available()) return;
    // The icon is made once and updated in place afterwards.
    if (!entry.shown) {
        entry.shown = new QSystemTrayIcon(QCoreApplication::instance());
        // The handler captures the key, not the entry, so a callback changed by NIM_MODIFY applies
        // from the next click.
        QObject::connect(entry.shown, &QSystemTrayIcon::activated, entry.shown,
                         [owner, id](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                                 case QSystemTrayIcon::Trigger: PostClick(owner, id, CNotifyArea::Click::Left); break;
                                 case QSystemTrayIcon::Context: PostClick(owner, id, CNotifyArea::Click::Right); break;
                                 case QSystemTrayIcon::MiddleClick: PostClick(owner, id, CNotifyArea::Click::Middle); break;
                                 case QSystemTrayIcon::DoubleClick: PostClick(owner, id, CNotifyArea::Click::Double); break;
                                 default: break;
                             }
                         });
    }
    entry.shown->setIcon(entry.image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(entry.image)));
    entry.shown->setToolTip(QString::fromStdString(entry.tip));
    entry.shown->show();
}

// A field whose flag is missing keeps its earlier value: a modify with NIF_TIP alone leaves the
// picture and the callback as they were. NIF_ICON with a null icon clears the picture.
void Take(TrayEntry& entry, const NOTIFYICONDATA& data) {
    if (data.uFlags & NIF_MESSAGE) entry.callback = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) entry.image = data.hIcon != nullptr ? data.hIcon->image : QImage();
    if (data.uFlags & NIF_TIP) entry.tip = TipText(data);
}

BOOL NotifyNow(DWORD message, const NOTIFYICONDATA& data) {
    auto& entries = Entries();
    const EntryKey key = KeyOf(data.hWnd, data.uID);
    auto it = entries.find(key);
    switch (message) {
        case NIM_ADD: {
            if (it != entries.end()) return FALSE;
            TrayEntry& entry = entries[key];
            Take(entry, data);
            Show(data.hWnd, data.uID, entry);
            return TRUE;
        }
        case NIM_MODIFY:
            if (it == entries.end()) return FALSE;
            Take(it->second, data);
            // An entry that has no tray icon only gets its record updated.
            if (it->second.shown) Show(data.hWnd, data.uID, it->second);
            return TRUE;
        case NIM_DELETE:
            if (it == entries.end()) return FALSE;
            if (it->second.shown) {
                // The entry's QPointer does not own the icon, so erasing the entry alone would
                // leave it on the tray.
                it->second.shown->hide();
                delete it->second.shown.data();
            }
            entries.erase(it);
            return TRUE;
        default: return FALSE;
    }
}

// The fallback fixes the return type and is the answer without a GUI thread. Calls can nest: Show
// asks Available while it already runs inside OnGui.
template <class R, class F>
R OnGui(R fallback, F&& fn) {
    if (!CGuiThread::Available()) return fallback;
    return CGuiThread::Call(std::forward<F>(fn));
}

}  // namespace

bool CNotifyArea::Available() {
    return OnGui(false, [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

bool CNotifyArea::Exists(HWND owner, UINT id) {
    return OnGui(false, [&] { return Find(owner, id) != nullptr; });
}

bool CNotifyArea::IsShown(HWND owner, UINT id) {
    return OnGui(false, [&] {
        const TrayEntry* entry = Find(owner, id);
        return entry != nullptr && entry->shown && entry->shown->isVisible();
    });
}

std::string CNotifyArea::TipOf(HWND owner, UINT id) {
    return OnGui(std::string(), [&] {
        const TrayEntry* entry = Find(owner, id);
        return entry != nullptr ? entry->tip : std::string();
    });
}

QImage CNotifyArea::ImageOf(HWND owner, UINT id) {
    return OnGui(QImage(), [&] {
        const TrayEntry* entry = Find(owner, id);
        return entry != nullptr ? entry->image : QImage();
    });
}

UINT CNotifyArea::CallbackOf(HWND owner, UINT id) {
    return OnGui(UINT{0}, [&] {
        const TrayEntry* entry = Find(owner, id);
        return entry != nullptr ? entry->callback : UINT{0};
    });
}

bool CNotifyArea::Clicked(HWND owner, UINT id, Click click) {
    return OnGui(false, [&] {
        if (Find(owner, id) == nullptr) return false;
        PostClick(owner, id, click);
        // True means that the icon exists, even when it has no callback and nothing was posted.
        return true;
    });
}

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data) {
    if (data == nullptr) return FALSE;
    // The copied record still points to the caller's icon; Take copies the picture out of it
    // before this call returns.
    const NOTIFYICONDATA copy = *data;
    return OnGui(BOOL{FALSE}, [&] { return NotifyNow(message, copy); });
}

}  // namespace korvane
