#pragma once
// DeskEngine's console diagnostics dialog (template 134): meter-panel tests, the console debug
// log switch, the snapshot debugger (open a "*.rcl" file into the live mix setup record, print
// its 64 channels, and in the expanded form edit one channel and write it back to the file, to
// that channel or to every valid one) and the export of its log (clipboard, a UTF-16 text file
// opened in the desktop's text viewer).
//
// The front panel makes it once, hidden, and shows it collapsed or expanded:
//     m_Diagnostics.Create(CDiagnostics::IDD, this); m_Diagnostics.SetEngineRoot(root);
//     m_Diagnostics.Show(engineerMode);
// It is modeless, lives as long as the front panel and closes (hides) only from its close box.
//
// Everything here runs on the GUI thread; what it reads and writes of the engine goes through
// DialogEngineHost, which holds the engine lock for each call. The shown channel's bytes are
// copies taken under the lock, never pointers into the live record.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "deskengine/shell/DialogEngineHost.h"
#include "framework/controls/Button.h"
#include "framework/controls/ComboBox.h"
#include "framework/controls/ListCtrl.h"
#include "framework/controls/Static.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CEngineRoot;

class CDiagnostics : public CDialog {
public:
    static constexpr UINT IDD = 134;
    static constexpr int kChannels = 64;
    // Control ids.
    enum : int {
        IDC_DIAG_LOG = 1509,
        IDC_DAW_METERS = 1510,
        IDC_ANALOG_METERS = 1511,
        IDC_GET_METERS_MODE = 1512,
        IDC_METERS_MODE_TEST = 1513,
        IDC_CONSOLE_DEBUG_LOG = 1514,
        IDC_CLEAR_LOG = 1515,
        IDC_EXPORT_LOG = 1517,
        IDC_CHANNEL_LIST = 1520,
        IDC_SELECT_SNAPSHOT = 1521,
        IDC_SAVE = 1522,
        IDC_SAVE_COPY_ALL = 1523,
        IDC_EDIT = 1524,
        IDC_MIC_LEVEL = 1525,
        IDC_FIRST_SELECTOR = 1526,  // 1526-1536 the two-bit selectors, 1537 "DIR Sel"
        IDC_DIR_SEL = 1537,
        IDC_FIRST_ORDER = 1538,     // 1538-1541 channel order, 1542-1545 monitor order
        IDC_LAST_ORDER = 1545,
        IDC_FIRST_POT = 1551,       // 1551-1561
        IDC_LAST_POT = 1561,
        IDC_FIRST_SWITCH = 1562,    // 1562-1584
        IDC_LAST_SWITCH = 1584,
        IDC_FIRST_MIX = 1585,       // 1585-1588 "Ch Mix L" .. "Mon Mix R"
        IDC_FIRST_CH_8T = 1589,     // 1589-1596
        IDC_CH_LCR = 1597,
        IDC_MON_LCR = 1598,
        IDC_FIRST_MON_8T = 1599,    // 1599-1606
        IDC_FADER = 1607,
        IDC_ALLOW_FADER = 1608,
        IDC_LAST_EDIT_CONTROL = 1608,
        // The lasting warning while the console runs on an opened snapshot with saves held.
        IDC_LIVE_WARNING = 1609,
    };
    // Window sizes in pixels.
    static constexpr int kCollapsedWidth = 637;
    static constexpr int kCollapsedHeight = 470;
    static constexpr int kExpandedWidth = 1400;
    static constexpr int kExpandedHeight = 715;
    static constexpr int kLogX = 7;
    static constexpr int kLogY = 167;
    static constexpr int kLogWidth = 618;
    static constexpr int kCollapsedLogHeight = 270;
    static constexpr int kExpandedLogHeight = 512;
    static constexpr std::uint8_t kMeterFullScale = 22;
    static constexpr UINT_PTR kWarningTimer = 1;
    static constexpr UINT kWarningPeriodMs = 250;

    // The fader combo's items and their levels in 1/80 dB.
    static constexpr std::array<std::int16_t, 9> kFaderLevels = {800, 400, 0, -400, -800, -1600, -2400, -3200, -8192};

    explicit CDiagnostics(CWnd* parent = nullptr);
    ~CDiagnostics() override;

    // The engine through the root (the front panel's call), or any host (tests). Not owned.
    void SetEngineRoot(CEngineRoot* root);
    void SetEngineHost(DialogEngineHost* host) { m_pHost = host; }
    // The front panel's steps before each showing: the form, the layout, centring, the meter
    // test value back to 0, shown.
    void Show(bool engineerMode);

    void ApplyLayout();
    void AddLogLine(const std::string& text, bool addTime = false, bool replaceLast = false);
    void ShowChannel();
    void SaveChannel(int target);
    void NormaliseOrder(int changedSlot);
    // The eight order order (0-3 channel, 4-7 monitor; 0 "None", 1-4 "DYN", "EQ", "INS1", "INS2")
    // after slot k took the item it shows.
    static std::array<int, 8> NormaliseOrderItems(std::array<int, 8> order, int changedSlot);

    // The window title for the live record's version.
    static std::string TitleFor(std::int32_t mixVersion);

    // What the tests look at.
    std::vector<std::string> LogLines() const;
    bool IsEngineerMode() const { return m_bEngineerMode; }
    void SetEngineerMode(bool on) { m_bEngineerMode = on; }
    bool IsEditMode() const { return m_bEditMode; }
    bool IsChannelValid(int channel) const { return m_ChannelValid.at(static_cast<std::size_t>(channel)) != 0; }
    const std::string& GetSnapshotPath() const { return m_strSnapshotPath; }
    std::uint8_t GetMeterTestValue() const { return static_cast<std::uint8_t>(m_nMeterTestValue); }
    bool IsLiveWarningShown() const;

    // The log's export file.
    static constexpr const char* kExportFile = "C:\\Korvane\\\\DiagnosticsLog.txt";

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    void OnDawMeters();
    void OnAnalogMeters();
    void OnGetMetersMode();
    void OnMetersModeTest();
    void OnConsoleDebugLog();
    void OnClearLog();
    void OnExportLog();
    void OnSelectSnapshot();
    void OnChannelChange();
    void OnSave();
    void OnSaveCopyAll();
    void OnEdit();
    void OnOrderChange(UINT id);
    void OnClose();
    void OnTimer(UINT_PTR id);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

    DECLARE_MESSAGE_MAP()

private:
    // One channel's bytes as the snapshot debugger reads and writes them.
    struct ChannelData {
        std::array<std::uint8_t, 58> part0{};  // the 57 data bytes and the length byte
        std::array<std::uint8_t, 58> part1{};
        std::int16_t faderLevel = 0;
        std::array<std::uint8_t, 4> routing{};
        std::int32_t version = 0;
    };
    ChannelData ReadChannel(int channel);
    void AddPresenceLines();
    void SetMeterMode(bool daw);
    void SendMeterValues(std::uint8_t value);
    void EnableEditControls(bool enable);
    void ReloadChannels(bool all);
    bool AskClearLog();
    int SelectedChannel() const;
    int Item(int id) const;
    void Select(int id, int item);
    bool Checked(int id) const;
    void Check(int id, bool on);
    void UpdateLiveWarning();
    void ClearLog();

    std::unique_ptr<DialogEngineHost> m_pOwnedHost;
    DialogEngineHost* m_pHost = nullptr;
    bool m_bEngineerMode = false;
    CListCtrl m_LogList;
    int m_nLogColumnWidth = 1;
    std::int32_t m_nMeterTestValue = 0;
    std::string m_strSnapshotPath;
    CComboBox m_ChannelList;
    std::array<std::uint8_t, 5> m_SwitchCache{};
    ChannelData m_Shown;
    std::array<std::uint8_t, kChannels> m_ChannelValid{};
    bool m_bEditMode = false;
    bool m_bSavedAll = false;
    bool m_bSaved = false;
    CButton m_SaveButton;
    CButton m_SaveCopyAllButton;
    CButton m_EditButton;
    CButton m_SelectSnapshotButton;
    // A snapshot was loaded into the live record by this dialog.
    bool m_bLoadedIntoLive = false;
    bool m_bWarningShown = false;
};

}  // namespace korvane
