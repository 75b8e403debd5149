#pragma once
// The "Console Services" dialog: how the console meets a DAW. The DAW type, which of six network
// MIDI ports drives which bucket of eight faders (or the master bucket), the MIDI timecode port,
// the preamplifiers' PRE port, the "As Was" snapshot interval and fader banking in Active Faders
// mode; two buttons show the engine's console and debug windows. Opened modally from the console
// settings page and the preamplifier page, which read the restart-needed and banking flags after
// the run.
//
// Stored values outside their ranges are repaired when the dialog opens and written back.
// Everything the operator chooses is written only at OK, after the checks (no shared port or
// bucket; on the "Korvane Black" console the two buckets below the screen assigned): Cancel
// leaves the registry as the opening left it, the DAW type and the interval included. Ports are
// -1 (none) or 0-19 ("1" to "20"), also for the MTC and PRE ports.

#include <array>
#include <cstdint>
#include <string>

#include "common/gui/BGKorvaneDialog.h"
#include "common/gui/ColourButton.h"
#include "framework/controls/Button.h"
#include "framework/controls/ComboBox.h"

namespace korvane {

class CConsoleSettings : public CBGKorvaneDialog {
public:
    static constexpr UINT IDD = 131;
    static constexpr int kRows = 6;
    static constexpr int kPorts = 20;  // "1" to "20": ports 0-19
    enum Id : int {
        ProTools = 1004,
        LogicPro = 1005,
        Nuendo = 1007,
        MtcList = 1001,
        PreList = 3386,
        IntervalList = 1042,
        BankingCheck = 3883,
        DefaultButton = 1026,
        ConsoleWindowButton = 1027,
        ConsoleDebugButton = 1028,
        MtcLabel = 3858,
    };
    static constexpr std::array<int, kRows> kPortLists{1014, 1015, 1016, 1017, 1018, 1020};
    static constexpr std::array<int, kRows> kBucketLists{1006, 1008, 1012, 1013, 1021, 1022};
    static constexpr std::array<int, kRows> kRowLabels{1009, 1010, 1011, 1019, 1023, 1024};
    static constexpr const char* kCaption = "Console Services";
    static constexpr const char* kErrorCaption = "DAW/MIDI Settings Error!";
    static constexpr const char* kShareText = "Check your settings. You cannot share Ports or Buckets!";
    static constexpr UINT kErrorIcon = 946;
    static constexpr COLORREF kButtonFace = RGB(181, 199, 214), kButtonText = RGB(49, 57, 57);
    // HKCU values of the dialog.
    static constexpr const char* kIntervalValue = "KeepInteval";
    static constexpr int kIntervalDefault = 1;
    static constexpr const char* kBankingValue = "DisableNDAWBanking";
    static constexpr const char* kDebugValue = "DebugON";

    explicit CConsoleSettings(CWnd* parent = nullptr);
    ~CConsoleSettings() override;

    // The number of fader buckets: the highest set bit of bits 0-7 of the fader-panel bits plus
    // one, 0 when none is set.
    static int BucketCount(std::int32_t faderPanelBits);
    // The "Korvane Black" refusal for the first DAW fader f.
    static std::string BlackFadersText(int firstFader);

    // After the run: 1 when the changes need a software restart; the banking tick at OK (else as
    // read at opening).
    bool m_bRestartNeeded = false;
    bool m_bBanking = true;

    int GetBucketCount() const { return m_nBuckets; }
    int GetDawType() const { return m_nDawType; }
    CComboBox& PortList(int row) { return m_PortLists[static_cast<std::size_t>(row)]; }
    CComboBox& BucketList(int row) { return m_BucketLists[static_cast<std::size_t>(row)]; }
    CComboBox& GetMtcList() { return m_MtcList; }
    CComboBox& GetPreList() { return m_PreList; }
    CComboBox& GetIntervalList() { return m_IntervalList; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnProTools() { OnDawType(0); }
    void OnLogicPro() { OnDawType(1); }
    void OnNuendo() { OnDawType(2); }
    void OnPortChanged();
    void OnDefault();
    void OnConsoleWindow();
    void OnConsoleDebug();

    DECLARE_MESSAGE_MAP()

private:
    void OnDawType(int type);
    void EnableRows();
    void EnableBucketsByPorts();
    // The list's port: item - 1 (-1 for "None" or no selection).
    static int PortOf(const CComboBox& list);
    // The bucket list's bucket: 8 for its last item ("Master"), -1 for no selection, else the index.
    static int BucketOf(const CComboBox& list);
    bool CheckShared();
    bool CheckBlackFaders();

    int m_nBuckets = 0;
    int m_nDawType = 0;
    bool m_bBlackConsole = false;
    std::array<CComboBox, kRows> m_PortLists;
    std::array<CComboBox, kRows> m_BucketLists;
    CComboBox m_MtcList;
    CComboBox m_PreList;
    CComboBox m_IntervalList;
    CButton m_Banking;
    std::array<CColourButton, 5> m_Buttons;
    // The selections when the dialog finished opening.
    struct Remembered {
        std::array<int, kRows> ports{};
        std::array<int, kRows> buckets{};
        int mtc = -1, pre = -1, interval = -1, dawType = 0;
    } m_Opened;
};

}  // namespace korvane
