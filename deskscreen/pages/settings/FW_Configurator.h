#pragma once
// The converter configurator: the screen program's model and editor of the digital converter
// system (four channel converter cards and the monitor converter, reaching the DAW over FireWire
// or MADI). Per card it keeps the routing to and from the DAW, the AES receivers' sample-rate
// converters, the MADI channels of each route, the sample rate and the clock source; it stores
// everything through ConverterConfigStore, sends each card's record to DeskEngine (type 27) and
// follows the cards' statuses (type 28). Where the boards sit and what their routing takes of the
// channels is ConverterBoardModel's; the routing boxes and their rules are ConverterRoutingState's,
// which the dialog shows. One hidden modeless dialog, shown by the operator.
//
// The timed progress waits (start-up 15 s, change of system 20 s, each card send 0.6 to 3 s) are
// steps of their own (ConverterStepMachine): a wait shows the progress window and ends on a timer;
// statuses and the phase invert event that arrive meanwhile are queued and handled after it, in
// order, and what a step still has to do after its wait runs before them. Nothing re-enters the
// model while it waits.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deskscreen/pages/PageSink.h"
#include "common/gui/BGKorvaneDialog.h"
#include "common/gui/ProgressWnd.h"
#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/settings/ConverterBoardModel.h"
#include "deskscreen/pages/settings/ConverterCardConfig.h"
#include "deskscreen/pages/settings/ConverterConfigStore.h"
#include "deskscreen/pages/settings/ConverterConfiguratorTarget.h"
#include "deskscreen/pages/settings/ConverterRoutingState.h"
#include "deskscreen/pages/settings/ConverterSlot.h"
#include "deskscreen/pages/settings/ConverterStepMachine.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/controls/ComboBox.h"
#include "framework/controls/ProgressCtrl.h"

namespace korvane {

class CDlg_ReAssign;

// What the board mapping edits: the slot table and each bucket's MADI port (buckets 0-4, 4 the
// monitor), with what the dialog needs to show (channel strips, cards with MADI).
struct ConverterBoardMapping {
    ConverterSlotTable slotTable{};
    int channelStrips = 64;
    std::array<std::uint8_t, 5> hasMadi{};
    std::array<int, 5> madiPort{};
};

class CFW_Configurator : public CBGKorvaneDialog, public CConverterConfiguratorTarget {
public:
    static constexpr UINT IDD = 135;
    static constexpr int kCards = 5, kSlots = 9, kBlocks = 9, kPorts = 4, kMonitorCard = 4, kMonitorSlot = 8;
    static constexpr int kSlotRows = 7, kMonitorRows = 18, kNoCard = 255;
    static constexpr std::uint32_t kMasterBits = 0x155;  // slots 0, 2, 4, 6, 8
    static constexpr UINT_PTR kWaitTimer = 1240;
    static constexpr UINT kWaitTickMs = 50;
    static constexpr int kStartupWaitMs = 15000, kSystemWaitMs = 20000, kCardWaitMs = 3000, kShortCardWaitMs = 600;
    static constexpr const char* kCaption = "Korvane Digital Converter System Configurator";
    static constexpr const char* kTestModeSuffix = "   [TEST MODE]";
    static constexpr const char* kBoxCaption = "Korvane Digital Converter System";
    static constexpr const char* kClearText = "This will clear all routing. Are you sure?";
    static constexpr const char* kDuplicateCaption = "MADI Channel Selection";
    static constexpr const char* kDuplicateText =
        "MADI channels cannot be duplicated on the output 'To DAW via MADI' selections.\nPlease assign unique "
        "channels to the selection(s).";
    static constexpr const char* kRestartCaption = "Board Mapping Update";
    static constexpr const char* kRestartText =
        "Korvane software needs to be restarted to apply any new changes. Do you want to restart now?";
    static constexpr COLORREF kBarBack = RGB(49, 56, 57), kBarPlain = RGB(181, 199, 214), kBarOver = RGB(128, 0, 0),
                              kBarNone = RGB(198, 224, 255);

    enum Id : int {
        FireWireRadio = 3750, MadiRadio = 3751, SystemLabel = 3808, StatusText = 1134, LockText = 1136,
        SyncMasterText = 1182, RateGroup = 1181, RateList = 1074,
        ClockInternal = 1157, ClockWordclock = 1158, ClockAesSync = 1159, ClockAesCh12 = 1160,
        ChannelGroup = 1117, MonitorGroup = 1088, MonitorRadio = 1156,
        ToDawDirect = 1021, ToDawDline = 1022, ToDawDmon = 1053,
        DlineFromDaw = 1072, DlineFromAes = 1073, DmonFromDaw = 1067, DmonFromAes = 1068,
        AesTxDirect = 1054, AesTxDline = 1069, AesTxDmon = 1070,
        SrcDline1 = 1056, SrcDmon1 = 1060, SrcDmon4 = 1516,
        Mon8T = 1110, MonAux = 1098, MonMix = 1106, MonAesToDaw = 1183, MonDextFromDaw = 1200, MonDextFromAes = 1201,
        MonDextInput = 1202,
        FwCount = 1161, FwBar = 1085, MadiTxCount = 3811, MadiTxBar = 3809, MadiRxCount = 3812, MadiRxBar = 3810,
        StreamsFree = 1208, StreamsLabel = 1209,
        InfoShow = 3458,
        BoardMappingTemplate = 1165, ApplyTemplate = 3061, RescanTemplate = 3058, CloseTemplate = 3062,
        BoardMappingButton = 3065, ApplyButton = 3063, RescanButton = 3066, CloseButton = 3064,
        SlotSelector0 = 3814, MonitorSelector0 = 3821, MonitorLabel0 = 3840,
    };
    static constexpr std::array<int, 9> kBlockRadios{1146, 1147, 1148, 1151, 1152, 1153, 1154, 1155, 1156};

    // Sends go to console (it outlives the configurator); the Re-Scan USB button runs
    // usbSerialOptions over the configurator (the USB serial options dialog in its FireWire mode;
    // one not given: the button does nothing).
    CFW_Configurator(CPageSink& console, std::function<void(CWnd* parent)> usbSerialOptions, CWnd* parent = nullptr);
    ~CFW_Configurator() override;

    // CConverterConfiguratorTarget.
    BOOL Create(UINT templateId, CWnd* parent) override;
    using CDialog::Create;
    void OnCardStatus(const ConverterStatusMessage& record) override;
    void SetMonitorPhaseInvert(bool on) override;
    bool IsStatusShownOnDesktop() const override;
    int GetMadiSelected() const override { return m_nSystem; }
    int GetExternalSyncSource() const override { return m_nClock; }
    int GetSampleRateIndex() const override;
    bool IsLocked() const override;
    void ShowConfigurator() override;

    // The model's operations (each queued behind a running wait).
    void SendConfiguration(bool force, int card);
    void SendCardConfiguration(bool showProgress);
    void SelectConverterSystem(int system, bool quiet);
    // The stored text of card (0-4) for the current system and rate family, parsed into record
    // (the rate overlay applied); a card above 4 gives an empty text and leaves record alone.
    std::string ReadCardConfig(int card, ConverterCardConfig& record);
    void WriteCardConfig(int card, const ConverterCardConfig& record, int family);
    void InitFromRegistry();
    void ChooseSyncMaster();
    int CountUsedChannels();
    void UpdateStreamUsage();
    // The board mapping's result, applied: ports, chains with event 36, start channels, sync
    // master; then the restart question. Run after the board mapping dialog closes with OK
    // (Cancel applies nothing).
    void ApplyBoardMapping(const ConverterBoardMapping& mapping);
    ConverterBoardMapping BoardMappingData() const;

    // How the board mapping dialog runs (its DoModal unless a test answers for the operator).
    std::function<INT_PTR(CDlg_ReAssign&)> m_RunBoardMapping;

    // For the tests and the status strip.
    bool IsWaiting() const { return m_Steps.IsWaiting(); }
    std::size_t QueuedSteps() const { return m_Steps.QueuedSteps(); }
    CProgressWnd* GetProgress() const { return m_pProgress.get(); }
    int GetCurrentCard() const { return m_nCard; }
    int GetCurrentSlot() const { return m_nSlot; }
    int GetCurrentBlock() const { return m_nBlock; }
    int GetRateIndex() const { return m_nRate; }
    int GetSyncMaster() const { return m_nSyncMaster; }
    bool IsDetected(int card) const { return card >= 0 && card < kCards && m_bDetected[card] != 0; }
    bool RateFollowsCard() const { return m_bRateFollows; }
    std::uint32_t PendingMask() const { return m_dwPending; }
    std::int64_t SecondPendingMask() const { return m_nPending2; }
    const ConverterCardConfig& WorkingRecord() const { return m_Work; }
    int SlotStart(int slot) const { return slot >= 0 && slot < kSlots ? m_Board.SlotAt(slot).startChannel : 0; }
    bool SlotPresent(int slot) const { return slot >= 0 && slot < kSlots && m_Board.SlotAt(slot).present != 0; }
    int BlockSlot(int block) const {
        return block >= 0 && block < kBlocks && m_Board.BlockAt(block).occupied ? m_Board.BlockAt(block).slot : -1;
    }
    int BucketId(int port, int bucket) const { return m_Board.BucketId(port, bucket); }
    int ChainPosition(int port, int bucket) const { return m_Board.ChainPosition(port, bucket); }
    int MadiPort(int card) const { return m_Board.MadiPort(card); }
    int Streams(int slot) const { return m_Routing.Streams(slot); }
    int MadiSelection(int slot, int family, int row) const { return m_nSlotSel[slot][family][row]; }
    void SetMadiSelection(int slot, int family, int row, int value) { m_nSlotSel[slot][family][row] = value; }
    // Free and total channels of the current view (as the counts show them).
    int FreeChannels() const { return m_nFree; }
    int TotalChannels() const { return m_nTotal; }
    bool IsMonitorShown() const { return m_bMonitorShown; }
    CStaticBitmapButton& Button(int id);

    // Control handlers, public so a test can press them as the message map does.
    void OnSystemFireWire() { OnSystemRadio(0); }
    void OnSystemMadi() { OnSystemRadio(1); }
    void OnRateChanged();
    void OnClockInternal() { OnClockSource(1); }
    void OnClockWordclock() { OnClockSource(0); }
    void OnClockAesSync() { OnClockSource(2); }
    void OnClockAesCh12() { OnClockSource(3); }
    void OnBlockRadio(UINT id);
    void OnMonitorRadio();
    void OnToDawBox(UINT id);
    void OnInputBox(UINT id);
    void OnSrcBox(UINT id);
    void OnMonitorBox(UINT id);
    void OnMadiSelection(UINT id);
    void OnApply();
    void OnClose();
    void OnBoardMapping();
    void OnRescanUsb();
    void OnInfoShow();
    void OnClearAllRouting();
    // Asks the clear question (Yes clears).
    void OnClearAllRoutingCommand();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id);
    void OnContextMenu(CWnd* wnd, CPoint point);
    LRESULT OnBitmapButton(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    using Step = ConverterStepMachine::Step;

    // The step queue: Post queues an input behind what is waiting; Then, inside a step, queues
    // what that step still has to do (in order, before anything queued earlier).
    void Post(Step step) { m_Steps.Post(std::move(step)); }
    void Then(Step step) { m_Steps.Then(std::move(step)); }
    void Wait(int durationMs, const std::string& text) { m_Steps.Wait(durationMs, text); }
    bool StartWait(int durationMs, const std::string& text);
    void EndWait();

    void StartUp();
    void ProductionTestStart();
    void HandleCardStatus(const ConverterStatusMessage& s);
    void HandleCardStatusRest(const ConverterStatusMessage& s);
    void SendCardStep(int block, bool force, int card);
    void SendEvent(std::int32_t code, std::int32_t argument, std::span<const std::uint8_t> data);
    void SendEvent35();
    void SendEvent36(int card, int bucketId);
    void ReSelectCurrentBlock();
    void ShowChannelBlock(int block);
    void ShowMonitor();
    void ShowSection(bool monitor);
    void SetSlotTitles();
    void UpdateStatusText();
    void EnableBlockRadios();
    void LoadWorkingRecord();
    void StoreAndRefresh();
    void ReStoreAllCards();
    void RateChangeFromCard(int rateIndex);
    void ClockSourceChange(int source);
    void OnSystemRadio(int system);
    void OnClockSource(int source);
    void RetitleForSystem();
    void FillRateList();
    void FillMadiSelectors();
    void LoadMadiSelections();

    // The routing boxes: the working record into their state, the state's rules, and back; each
    // shows the state.
    void UnpackChannelBoxes();
    void ApplyChannelRules(bool store);
    void ApplyConverterBoxRules();
    void ApplyMonitorRules();
    void RefreshChannelCounts();
    void ShowRoutingBoxes();
    void SetBar(int id, int lower, int upper, COLORREF colour, int position);
    bool MadiDuplicateOnApply();
    bool SelectorsDuplicate(const std::vector<int>& ids);

    int CapacityPerPort() const;
    int CapacityFireWire() const;
    static int SlotCard(int slot) { return ConverterBoardModel::SlotCard(slot); }
    static int MasterSlot(int card) { return ConverterBoardModel::MasterSlot(card); }
    int Family() const { return ConverterRateFamily(m_nRate); }
    int MonitorChannels(const ConverterCardConfig& monitor) const;
    bool Checked(int id) const;
    void SetChecked(int id, bool on);
    void Enable(int id, bool on);
    void Show(int id, bool on);
    void SetText(int id, const std::string& text);
    // The "... from DAW via" boxes: the group's width, or over MADI up to their selectors.
    void FitViaBoxes();

    CPageSink& m_Console;
    std::function<void(CWnd* parent)> m_UsbSerialOptions;
    ConverterConfigStore m_Store;

    ConverterBoardModel m_Board;
    std::array<std::uint8_t, kCards> m_bDetected{}, m_bShownDetected{}, m_bSentDetected{}, m_bHasMadi{},
        m_bFwDetected{}, m_nLock{}, m_nMadiRx{}, m_nShownMadiRx{}, m_bResend{};
    std::array<std::string, kCards> m_strSent, m_strName;
    int m_nCard = 0, m_nSlot = 0, m_nBlock = 0, m_nOperatorBlock = 0;
    ConverterCardConfig m_Work;
    int m_nSystem = 0, m_nRate = 0, m_nClock = 0, m_nSyncMaster = -1, m_nStrips = 64;
    bool m_bRateFollows = false, m_bAnyDetected = false, m_bMonPhaseInv = true, m_bProdTest = false,
         m_bSlaveSync = false, m_bBusy = false, m_bMonitorShown = false, m_bInfoShow = false;
    int m_nSlotSel[8][3][kSlotRows]{};
    int m_nMonSel[3][kMonitorRows]{};
    ConverterRoutingState m_Routing;
    bool m_bFirstStatusSeen = false;
    std::uint32_t m_dwPending = 0;
    std::int64_t m_nPending2 = -1;
    int m_nFree = 0, m_nTotal = 0;
    std::string m_strLock = "NOT Locked";

    ConverterStepMachine m_Steps;
    std::unique_ptr<CProgressWnd> m_pProgress;

    CComboBox m_RateList;
    std::array<CProgressCtrl, 3> m_Bars;
    std::array<CStaticBitmapButton, 4> m_Buttons;
};

}  // namespace korvane
