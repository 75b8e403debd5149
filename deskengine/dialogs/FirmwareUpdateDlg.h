#pragma once
// DeskEngine's firmware window (template 129): updates the firmware of the console's panels,
// backplanes, mezzanines, meter, jog and converter boards over the panel links. Auto update and
// Get Versions scan every board (CFirmwareScan); the advanced controls pick one panel or group
// of channels from two lists (CFirmwarePanelSelect) to program, check or reset it. The log shows
// each step with an image; a hidden menu (right click on Auto Update with Ctrl held) offers the
// auto update and the forced update of every panel.
//
// One firmware exchange runs at a time: while a scan, download or check runs on the window's
// worker thread, every control that starts one (and Exit) is disabled. The worker reaches the
// controls only through the GUI thread. The desk mode is off while the window is open.
//
// Modal; DeskEngine's front panel opens it with RunFirmwareUpdateDialog.

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/gui/ColourButton.h"
#include "deskengine/dialogs/FirmwarePanelSelect.h"
#include "deskengine/firmware/FirmwareScanWindow.h"
#include "deskengine/firmware/FirmwareLinks.h"
#include "framework/controls/ComboBox.h"
#include "framework/controls/ImageList.h"
#include "framework/controls/ListCtrl.h"
#include "framework/controls/ProgressCtrl.h"
#include "framework/dialogs/Dialog.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CEngineRoot;
class CFirmwareUpdate;
class FirmwareEngineHost;

class CFirmwareUpdateDlg : public CDialog, public FirmwareScanWindow {
public:
    static constexpr UINT IDD = 129;
    static constexpr UINT kMenu = 135;
    static constexpr UINT kLogImages = 1507;
    enum : int {
        IDC_SELECTED_FILE = 1004,
        IDC_PROGRAM = 1002,
        IDC_EXIT = 1001,
        IDC_TIME = 1007,
        IDC_PANEL_LIST = 1008,
        IDC_RESET = 1009,
        IDC_PERCENT = 1012,
        IDC_ID_LIST = 1013,
        IDC_SHOW_ADVANCED = 1015,
        IDC_FORCE_CHECK = 1026,
        IDC_AUTO_UPDATE = 1052,
        IDC_CHECK_PANEL = 1056,
        IDC_EXIT_BOOT = 1057,
        IDC_GET_VERSIONS = 1058,
        IDC_UNUSED_LIST = 1109,
        IDC_ADVANCED_NOTE = 1501,
        IDC_LOG = 1506,
    };
    enum : UINT { ID_AUTO_UPDATE = 32771, ID_FORCE_UPDATE_ALL = 32772 };
    static constexpr COLORREF kBackground = RGB(49, 56, 57);
    static constexpr COLORREF kLogText = RGB(200, 200, 27);
    static constexpr COLORREF kStaticText = RGB(181, 200, 214);

    // The engine's own window: over the engine root.
    CFirmwareUpdateDlg(CEngineRoot* root, CWnd* parent = nullptr);
    // Tests give their own engine and links; both outlive the window.
    CFirmwareUpdateDlg(FirmwareEngineHost* host, FirmwareLinks* links, CWnd* parent = nullptr);
    ~CFirmwareUpdateDlg() override;

    // The log image of an image code (100 + a result code stands for the result's image).
    static int LogImageOf(int code);

    // --- what the exchanges and the scan show (any thread; handed to the GUI thread) ---
    void SetStatus(std::string_view text) override;
    void AddLogLine(std::string_view text, int image, bool replaceLast) override;
    void SetPanelProgress(int percent) override;
    void ShowTimeText(bool show) override;
    void SetTimeText(std::string_view text) override;
    void EnableWindow(bool enable) override;
    void EnableProgramAndReset(bool enable) override;
    void ShowSelectedFile(std::string_view path) override;
    void ClearLog() override;
    void ShowItem(int id, bool show) override;
    void SetItemText(int id, std::string_view text) override;
    void SetOverallRange(int lower, int upper) override;
    void SetOverallPos(int position) override;
    bool AskYesNo(std::string_view text, unsigned icon) override;
    void Tell(std::string_view text, unsigned icon) override;
    bool IsForceUpdate() const override { return m_bForce.load(); }
    void SetForceUpdate(bool on) override { m_bForce = on; }
    void SetUpdated() override { m_bUpdated = true; }

    bool IsUpdated() const { return m_bUpdated.load(); }
    bool IsExchangeRunning() const { return m_bExchange.load(); }
    bool IsCtrlHeld() const { return m_bCtrl; }
    const FirmwareSelection& GetSelection() const { return m_Selection; }
    bool HasSelection() const { return m_bHasSelection; }
    // The log's lines, top to bottom, and the image of each.
    std::vector<std::string> LogLines() const;
    std::vector<int> LogImages() const;

    // The commands (the window's buttons, lists and menu).
    void OnAutoUpdate();
    void OnForceUpdateAll();
    void OnGetVersions();
    void OnShowAdvanced();
    void OnPanelChange();
    void OnIdChange();
    void OnProgram();
    void OnCheckPanel();
    void OnReset();
    void OnExit();
    void OnForceCheckbox();
    void OnExitBootMode();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnContextMenu(CWnd* wnd, CPoint point);
    void OnSysCommand(UINT id, LPARAM lp);
    void OnClose() {}
    void OnDestroy();
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void OnSelectPanel(bool refill);
    // Runs work on the worker thread as the one firmware exchange; false when one runs already.
    bool StartExchange(std::function<void()> work);
    void EnableCommands(bool enable);
    // Runs fn on the GUI thread while the window exists (queued from another thread).
    void OnGui(std::function<void()> fn);
    void ProgramSelectedPanel();
    void CheckSelectedPanel();
    // Narrows a channel or mezzanine selection to the channels that answer; false (result 5)
    // when nothing is left to work on.
    bool NarrowChannelSelection(FirmwareSelection& s);
    int Message(std::string_view text, UINT style, UINT icon, std::string_view caption = {});

    std::unique_ptr<FirmwareEngineHost> m_pOwnedHost;
    std::unique_ptr<FirmwareLinks> m_pOwnedLinks;
    FirmwareEngineHost* m_pHost = nullptr;
    FirmwareLinks* m_pLinks = nullptr;
    std::unique_ptr<CFirmwareUpdate> m_pUpdate;

    CListCtrl m_Log;
    CComboBox m_PanelList;
    CComboBox m_IdList;
    CProgressCtrl m_CurrentBar;
    CProgressCtrl m_OverallBar;
    CColourButton m_AutoUpdate, m_Exit, m_ShowAdvanced, m_Reset, m_CheckPanel, m_GetVersions, m_Program;
    CImageList m_Images;
    CBrush m_Background;
    CFont m_LogFont;

    // The image of each log line (the GUI thread's).
    std::vector<int> m_LogImageList;
    std::vector<FirmwareIdEntry> m_IdEntries;
    FirmwareSelection m_Selection;
    bool m_bHasSelection = false;
    std::string m_strImagePath;
    bool m_bAdvancedShown = false;
    bool m_bCtrl = false;
    std::atomic<bool> m_bUpdated{false};
    std::atomic<bool> m_bForce{false};
    std::atomic<bool> m_bExchange{false};
    std::thread m_Worker;
    // Cleared when the window goes: queued work for it is dropped.
    std::shared_ptr<std::atomic<bool>> m_pAlive = std::make_shared<std::atomic<bool>>(true);
};

// Runs the engine's firmware window modally over the front panel.
void RunFirmwareUpdateDialog(CEngineRoot* root, CWnd& panel);

}  // namespace korvane
