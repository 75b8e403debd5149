#pragma once
// The filing page (page 6 of the main dialog): two browsers of five columns each, Client,
// Project, Title, Mix and Stores, one over the PC's folders (lower half, always shown) and one
// over the USB stick's "Korvane Files" folder (upper half, view 1); the upper half otherwise
// shows the console picture (view 0) or the network explorer (view 2). Selecting in a column
// fills the columns to its right and moves the browser's current folder, which for the PC is the
// folder snapshots are saved into. The page watches for the USB stick every second, and its
// buttons are Backup Settings, Refresh, Network, USB, Load and Save.

#include <array>
#include <string>
#include <string_view>

#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/pages/filing/NetworkExplorerWindow.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"

namespace korvane {

class CLSFilingWindow : public CFilingWnd {
public:
    // The browsers and their columns.
    enum Group { Local = 0, Usb = 1 };
    enum Column { Client = 0, Project = 1, Title = 2, Mix = 3, Stores = 4 };
    static constexpr UINT kLocalClientId = 1006;  // 1006-1009 local Client to Mix
    static constexpr UINT kUsbClientId = 1010;    // 1010-1013 USB Client to Mix
    static constexpr UINT kUsbStoresId = 1014, kLocalStoresId = 1015;
    static constexpr UINT kNetworkButtonId = 1018, kUsbButtonId = 1019, kLoadButtonId = 1020, kSaveButtonId = 1021;
    // Backup Settings and Refresh share one id: the page tells them apart by window.
    static constexpr UINT kBackupButtonId = 3749, kRefreshButtonId = 3749;
    static constexpr UINT kPagePictureId = 1022, kLowerPanelId = 1051, kUsbPanelId = 1053, kNetworkExplorerId = 1047;
    static constexpr UINT_PTR kUsbWatchTimer = 1;
    static constexpr UINT kUsbWatchMs = 1000;

    explicit CLSFilingWindow(CPageSink& console);
    ~CLSFilingWindow() override;

    void SetFilingState(FilingState* state) override;
    void ApplyFilingState() override;
    // Switches the upper half between the picture (0), the USB browser (1) and the network
    // explorer (2); 1 when the view changed.
    virtual int SelectView(int mode);
    // The network explorer's current folder.
    virtual std::string GetNetworkFolder() const;

    // Resets a browser and selects its columns along path (nothing without force when path is
    // empty or already the browser's current folder).
    void NavigateLocal(std::string_view path, bool force);
    void NavigateUsb(std::string_view path, bool force);
    // Opens (on) or closes the USB browser.
    void OnUsbButton(BOOL on);
    BOOL PreTranslateMessage(MSG* msg) override;

    CMacListBox& GetColumn(int group, int column);
    CStaticBitmapButton& GetBackupButton() { return m_btnBackup; }
    CStaticBitmapButton& GetRefreshButton() { return m_btnRefresh; }
    CStaticBitmapButton& GetNetworkButton() { return m_btnNetwork; }
    CStaticBitmapButton& GetUsbButton() { return m_btnUsb; }
    CDoubleBufferedStatic& GetPagePicture() { return m_PagePicture; }
    CDoubleBufferedStatic& GetUsbPanel() { return m_UsbPanel; }
    CDoubleBufferedStatic& GetLowerPanel() { return m_LowerPanel; }
    CNetworkExplorerWindow& GetNetworkExplorer() { return m_NetworkExplorer; }
    int GetViewMode() const { return m_nViewMode; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnTimer(UINT_PTR id);
    LRESULT OnPageButton(WPARAM wp, LPARAM lp);
    void OnColumnSelChange(UINT id);

    DECLARE_MESSAGE_MAP()

private:
    void OnClientSelChange(int group);
    void OnFolderColumnSelChange(int group, int column);
    void OnStoresSelChange(int group);
    // The column's own fills (and, for a changed selection, which columns to its right open).
    void FolderColumnSteps(int group, int column, const std::string& path, bool changed);
    void Navigate(int group, std::string_view path, bool force);
    void DisableWithDashes(CMacListBox& list);
    void ClearFollowing(int group, int column);
    void EnableLoadSave(bool enable);
    std::string& CurrentFolder(int group);
    std::string Base(int group) const;
    std::string ClientFolder(int group) const;
    // The group of one of the page's columns, or -1 for another list.
    int GroupOf(const CMacListBox* list) const;
    void BackupSettingsButton();
    static bool IsOn(const CStaticBitmapButton& button);

    CDoubleBufferedStatic m_PagePicture;
    CDoubleBufferedStatic m_LowerPanel;
    CDoubleBufferedStatic m_UsbPanel;
    CNetworkExplorerWindow m_NetworkExplorer;
    CStaticBitmapButton m_btnNetwork;
    CStaticBitmapButton m_btnUsb;
    CStaticBitmapButton m_btnBackup;
    CStaticBitmapButton m_btnRefresh;
    std::array<CMacListBox, 4> m_LocalColumns;
    std::array<CMacListBox, 4> m_UsbColumns;
    HBITMAP m_hPagePicture = nullptr;
    HBITMAP m_hLowerPanel = nullptr;
    HBITMAP m_hUsbPanel = nullptr;
};

}  // namespace korvane
