#pragma once
// A program's icons in the desktop's notification area, for one owner window: icons added
// under numeric ids with a tip, the icon and the tip changed, icons removed, and a list of
// 16 x 16 images (cut from a strip bitmap) from which an image is shown by index, which is how
// a program animates its icon as its state changes. Clicks on an icon reach the owner window
// as the registered message "MsgTaskIconNotify" (wParam the id, lParam the mouse message).
// Where the desktop has no notification area the icons are invisible and the calls succeed.
//
// Used from the owner window's thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/controls/ImageList.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CWnd;

class CTrayIcon {
public:
    static constexpr std::string_view CallbackMessageName = "MsgTaskIconNotify";
    static constexpr std::size_t kMaxTipLength = 127;
    static constexpr int kImageSize = 16;
    // The colour of the strip bitmaps that stands for "no pixel".
    static constexpr COLORREF kMaskColour = RGB(0, 128, 128);

    CTrayIcon();
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Adds an icon for owner under id; the icon becomes the current one (this object destroys
    // it when it is replaced). Without a tip the current tip is shown.
    BOOL Add(HWND owner, HICON icon, UINT id, std::string_view tip);
    BOOL Add(HWND owner, HICON icon, UINT id);
    BOOL Add(CWnd* owner, HICON icon, UINT id, std::string_view tip);
    BOOL Add(CWnd* owner, HICON icon, UINT id);
    // Removes every entry of id from the id list and the icon from the notification area.
    BOOL Remove(UINT id);
    // Removes every listed icon from the notification area; the id list stays as it was.
    void RemoveAll(BOOL destroyIcon);

    // Shows icon under id (-1: the id of the last call).
    BOOL SetIcon(HICON icon, int id = -1);
    // The program's icon resource of that number.
    BOOL SetIcon(UINT resourceId, int id = -1);
    // One of the standard icons (IDI_...).
    BOOL SetStandardIcon(UINT standardId, int id = -1);
    BOOL SetTip(std::string_view tip);

    // The image list from the program's strip bitmap of that number.
    BOOL CreateImageList(UINT bitmapId);
    // The image list from a strip bitmap; FALSE when it yields no image.
    BOOL LoadImageList(HBITMAP bitmap);
    int GetImageCount() const;
    // Shows image index of the list (the last one for an index past the end); nothing without
    // an image list.
    void ShowImage(int index);

    const std::vector<UINT>& GetIds() const { return m_ids; }
    const std::string& GetTip() const { return m_strTip; }
    HICON GetIcon() const { return m_hIcon; }

private:
    BOOL Notify(DWORD message);
    void PutTip();
    void ReplaceIcon(HICON icon);
    void DeleteImageList();

    std::vector<UINT> m_ids;
    HICON m_hIcon = nullptr;
    HWND m_hWnd = nullptr;
    std::string m_strTip;
    NOTIFYICONDATA m_nid;
    std::unique_ptr<CImageList> m_pImageList;
};

}  // namespace korvane
