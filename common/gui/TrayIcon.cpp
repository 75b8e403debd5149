/*
 * Drives the notification area through one long-lived record, m_nid. Add fills it afresh; SetIcon
 * and SetTip then change only their own fields, set uFlags to match and send NIM_MODIFY, so they
 * act on the id last put in the record. An Add must come first, because only Add gives the record
 * its window. ReplaceIcon is the one place where the current icon handle changes, and ShowImage
 * feeds images from the list through the same SetIcon path.
 */
#include "common/gui/TrayIcon.h"

#include <algorithm>
#include <cstring>

#include "common/base/ProgramName.h"
#include "framework/windows/NotifyArea.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "platform/bus/MessageBus.h"

namespace korvane {

CTrayIcon::CTrayIcon() : m_strTip(ProgramName::current()) {}

CTrayIcon::~CTrayIcon() {
    DeleteImageList();
    ReplaceIcon(nullptr);
}

BOOL CTrayIcon::Add(HWND owner, HICON icon, UINT id, std::string_view tip) {
    m_strTip = std::string(tip);
    return Add(owner, icon, id);
}

BOOL CTrayIcon::Add(HWND owner, HICON icon, UINT id) {
    m_hWnd = owner;
    ReplaceIcon(icon);
    m_ids.push_back(id);
    m_nid = NOTIFYICONDATA{};
    m_nid.hWnd = owner;
    m_nid.uID = id;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // The message number is looked up by name at run time, so the owner has to compare against the
    // number registered for the same name, not a constant.
    m_nid.uCallbackMessage = platform::MessageBus::registerMessage(CallbackMessageName);
    m_nid.hIcon = icon;
    PutTip();
    return Notify(NIM_ADD);
}

BOOL CTrayIcon::Add(CWnd* owner, HICON icon, UINT id, std::string_view tip) {
    return Add(owner != nullptr ? owner->GetSafeHwnd() : nullptr, icon, id, tip);
}

BOOL CTrayIcon::Add(CWnd* owner, HICON icon, UINT id) {
    return Add(owner != nullptr ? owner->GetSafeHwnd() : nullptr, icon, id);
}

// Works on a record of its own: m_nid keeps its id, so later SetIcon or SetTip calls still go
// where they went before.
BOOL CTrayIcon::Remove(UINT id) {
    std::erase(m_ids, id);
    NOTIFYICONDATA record;
    record.hWnd = m_hWnd;
    record.uID = id;
    return Shell_NotifyIcon(NIM_DELETE, &record);
}

void CTrayIcon::RemoveAll(BOOL destroyIcon) {
    if (destroyIcon) ReplaceIcon(nullptr);
    for (UINT id : m_ids) {
        NOTIFYICONDATA record;
        record.hWnd = m_hWnd;
        record.uID = id;
        Shell_NotifyIcon(NIM_DELETE, &record);
    }
}

BOOL CTrayIcon::SetIcon(HICON icon, int id) {
    ReplaceIcon(icon);
    m_nid.hIcon = icon;
    // An id given here stays in the record, so following SetTip and ShowImage calls go to that
    // icon too.
    if (id >= 0) m_nid.uID = static_cast<UINT>(id);
    m_nid.uFlags = NIF_ICON;
    return Notify(NIM_MODIFY);
}

BOOL CTrayIcon::SetIcon(UINT resourceId, int id) { return SetIcon(LoadIcon(resourceId), id); }

BOOL CTrayIcon::SetStandardIcon(UINT standardId, int id) { return SetIcon(LoadStandardIcon(standardId), id); }

BOOL CTrayIcon::SetTip(std::string_view tip) {
    m_strTip = std::string(tip);
    PutTip();
    m_nid.uFlags = NIF_TIP;
    return Notify(NIM_MODIFY);
}

BOOL CTrayIcon::CreateImageList(UINT bitmapId) {
    DeleteImageList();
    auto list = std::make_unique<CImageList>();
    if (!list->Create(bitmapId, kImageSize, 0, kMaskColour)) return FALSE;
    m_pImageList = std::move(list);
    return TRUE;
}

BOOL CTrayIcon::LoadImageList(HBITMAP bitmap) {
    // The old list goes before the new one is tried; after a FALSE there is no list and ShowImage
    // does nothing.
    DeleteImageList();
    auto list = std::make_unique<CImageList>();
    if (!list->Create(kImageSize, kImageSize, ILC_MASK, 0, 100)) return FALSE;
    if (bitmap != nullptr) list->Add(CBitmap::FromHandle(bitmap), kMaskColour);
    if (list->GetImageCount() == 0) return FALSE;
    m_pImageList = std::move(list);
    return TRUE;
}

int CTrayIcon::GetImageCount() const { return m_pImageList ? m_pImageList->GetImageCount() : 0; }

void CTrayIcon::ShowImage(int index) {
    if (!m_pImageList) return;
    const int count = m_pImageList->GetImageCount();
    if (index >= count) index = count - 1;
    // A negative index names no image: the icon shown stays.
    HICON icon = m_pImageList->ExtractIcon(index);
    if (icon == nullptr) return;
    // The extracted icon passes to ReplaceIcon, which destroys the one shown before, so an
    // animation does not pile up handles.
    SetIcon(icon, -1);
}

BOOL CTrayIcon::Notify(DWORD message) { return Shell_NotifyIcon(message, &m_nid); }

void CTrayIcon::PutTip() {
    // Example: in a tip of 130 bytes where byte 127 continues a two-byte character, n steps back
    // from 127 to 126, the lead byte, and bytes 0 to 125 are copied.
    std::size_t n = std::min(m_strTip.size(), kMaxTipLength);
    // Never half a character: the tip is UTF-8.
    if (n < m_strTip.size())
        while (n > 0 && (static_cast<unsigned char>(m_strTip[n]) & 0xC0) == 0x80) --n;
    std::memcpy(m_nid.szTip, m_strTip.data(), n);
    m_nid.szTip[n] = '\0';
}

void CTrayIcon::ReplaceIcon(HICON icon) {
    // Setting the same handle again must not destroy it, since it stays in use.
    if (m_hIcon != nullptr && m_hIcon != icon) DestroyIcon(m_hIcon);
    m_hIcon = icon;
}

void CTrayIcon::DeleteImageList() { m_pImageList.reset(); }

}  // namespace korvane
