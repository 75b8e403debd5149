/*
 * Keeps tray icons in one map, keyed by owning window and id, and shows them through
 * QSystemTrayIcon where the platform has a tray. Shell_NotifyIcon changes the map: Apply copies
 * the caller's flagged fields into an entry, then Show brings the tray icon in line with it.
 * Clicks, from Qt or from CNotifyArea, pass through Deliver, which posts the entry's callback
 * message to the owner. The map has no lock, so the public calls reach it through
 * CGuiThread::Call.
 */
#include "framework/windows/NotifyArea.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <map>
#include <memory>

#include "framework/drawing/GdiHandles.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {

struct Entry {
    UINT callbackMessage = 0;
    QImage image;
    std::string tip;
    // Null until Show finds a tray. Destroying it takes the icon off the screen, so erasing the
    // entry is enough to remove it.
    std::unique_ptr<QSystemTrayIcon> tray;
};

// GUI thread only.
std::map<std::pair<HwndNumber, UINT>, Entry>& Entries() {
    static std::map<std::pair<HwndNumber, UINT>, Entry> entries;
    return entries;
}

// Looks the entry up at each call, so a callback message changed by NIM_MODIFY counts at once and
// a deleted icon posts nothing. A callback message of 0 posts nothing either.
void Deliver(HWND owner, UINT id, UINT mouseMessage) {
    auto& entries = Entries();
    auto it = entries.find({HwndToNumber(owner), id});
    if (it == entries.end() || it->second.callbackMessage == 0) return;
    PostMessage(owner, it->second.callbackMessage, id, static_cast<LPARAM>(mouseMessage));
}

void Show(HWND owner, UINT id, Entry& entry) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!entry.tray) {
        entry.tray = std::make_unique<QSystemTrayIcon>();
        // Connected only when the tray icon is made; connecting on every Show would post each
        // click several times. The handler holds the window and id rather than the entry, and the
        // connection ends with the tray icon.
        QObject::connect(entry.tray.get(), &QSystemTrayIcon::activated, entry.tray.get(),
                         [owner, id](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                                 case QSystemTrayIcon::Trigger:
                                     Deliver(owner, id, WM_LBUTTONDOWN);
                                     Deliver(owner, id, WM_LBUTTONUP);
                                     break;
                                 case QSystemTrayIcon::DoubleClick: Deliver(owner, id, WM_LBUTTONDBLCLK); break;
                                 case QSystemTrayIcon::Context:
                                     Deliver(owner, id, WM_RBUTTONDOWN);
                                     Deliver(owner, id, WM_RBUTTONUP);
                                     break;
                                 case QSystemTrayIcon::MiddleClick: Deliver(owner, id, WM_MBUTTONUP); break;
                                 default: break;
                             }
                         });
    }
    entry.tray->setToolTip(QString::fromStdString(entry.tip));
    // An icon added without a picture (MixEngine's, whose pictures come next) appears with its
    // first picture: the tray takes no empty icon.
    if (entry.image.isNull()) return;
    entry.tray->setIcon(QIcon(QPixmap::fromImage(entry.image)));
    entry.tray->show();
}

void Apply(Entry& entry, const NOTIFYICONDATA& data) {
    if (data.uFlags & NIF_MESSAGE) entry.callbackMessage = data.uCallbackMessage;
    // A null icon handle keeps the earlier picture instead of clearing it.
    if ((data.uFlags & NIF_ICON) && data.hIcon != nullptr) entry.image = data.hIcon->image;
    if (data.uFlags & NIF_TIP) {
        // Stops one byte short of the array's size, so a tip without an ending zero is not read
        // past its end.
        const std::size_t n = strnlen(data.szTip, sizeof data.szTip - 1);
        entry.tip.assign(data.szTip, n);
    }
}

}  // namespace

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data) {
    if (data == nullptr) return FALSE;
    return CGuiThread::Call([&]() -> BOOL {
        auto& entries = Entries();
        const std::pair<HwndNumber, UINT> key{HwndToNumber(data->hWnd), data->uID};
        auto it = entries.find(key);
        switch (message) {
            case NIM_ADD: {
                // A second add under the same window and id is refused and leaves the entry
                // unchanged. Only adding asks whether the window exists, so an icon can still be
                // removed after its window has gone.
                if (it != entries.end() || !IsWindow(data->hWnd)) return FALSE;
                Entry& entry = entries[key];
                Apply(entry, *data);
                Show(data->hWnd, data->uID, entry);
                return TRUE;
            }
            case NIM_MODIFY:
                if (it == entries.end()) return FALSE;
                Apply(it->second, *data);
                Show(data->hWnd, data->uID, it->second);
                return TRUE;
            case NIM_DELETE:
                if (it == entries.end()) return FALSE;
                entries.erase(it);
                return TRUE;
            default: return FALSE;
        }
    });
}

bool CNotifyArea::Available() {
    return CGuiThread::Call([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

std::vector<CNotifyArea::Icon> CNotifyArea::Icons() {
    return CGuiThread::Call([] {
        std::vector<Icon> icons;
        for (const auto& [key, entry] : Entries())
            icons.push_back(Icon{HwndFromNumber(key.first), key.second, entry.callbackMessage, entry.tip,
                                 !entry.image.isNull(), entry.tray != nullptr && entry.tray->isVisible()});
        return icons;
    });
}

// True means the icon exists, not that a message was posted: its callback message may be 0.
bool CNotifyArea::MouseAction(HWND owner, UINT id, UINT mouseMessage) {
    return CGuiThread::Call([&] {
        if (Entries().count({HwndToNumber(owner), id}) == 0) return false;
        Deliver(owner, id, mouseMessage);
        return true;
    });
}

namespace {
// Runs read on the GUI thread and hands its result back by value, so nothing outside holds on to
// an entry that may be erased. R is taken from missing, which is why callers pass std::string() or
// UINT{0}.
template <class R, class F>
R FindEntry(HWND owner, UINT id, R missing, F&& read) {
    return CGuiThread::Call([&]() -> R {
        const auto it = Entries().find({HwndToNumber(owner), id});
        return it == Entries().end() ? missing : read(it->second);
    });
}
}  // namespace

bool CNotifyArea::Exists(HWND owner, UINT id) {
    return FindEntry(owner, id, false, [](const Entry&) { return true; });
}

bool CNotifyArea::IsShown(HWND owner, UINT id) {
    return FindEntry(owner, id, false, [](const Entry& e) { return e.tray != nullptr && e.tray->isVisible(); });
}

std::string CNotifyArea::TipOf(HWND owner, UINT id) {
    return FindEntry(owner, id, std::string(), [](const Entry& e) { return e.tip; });
}

// A null image comes back both without the icon and for an icon that has no picture yet; Exists
// tells them apart.
QImage CNotifyArea::ImageOf(HWND owner, UINT id) {
    return FindEntry(owner, id, QImage(), [](const Entry& e) { return e.image; });
}

UINT CNotifyArea::CallbackOf(HWND owner, UINT id) {
    return FindEntry(owner, id, UINT{0}, [](const Entry& e) { return e.callbackMessage; });
}

bool CNotifyArea::Clicked(HWND owner, UINT id, Click click) {
    return CGuiThread::Call([&] {
        // Checked here because Deliver does not report whether it found the icon.
        if (Entries().count({HwndToNumber(owner), id}) == 0) return false;
        switch (click) {
            case Click::Left: Deliver(owner, id, WM_LBUTTONDOWN); Deliver(owner, id, WM_LBUTTONUP); break;
            case Click::Right: Deliver(owner, id, WM_RBUTTONDOWN); Deliver(owner, id, WM_RBUTTONUP); break;
            case Click::Middle: Deliver(owner, id, WM_MBUTTONDOWN); Deliver(owner, id, WM_MBUTTONUP); break;
            case Click::Double: Deliver(owner, id, WM_LBUTTONDBLCLK); break;
        }
        return true;
    });
}

}  // namespace korvane
