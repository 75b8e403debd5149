#pragma once
// The console-message dispatcher: the second base of DeskScreen's main dialog. It knows every
// page of the screen and turns each message that arrives on DeskScreen's four servers into calls
// on those pages: DeskEngine's DeskMessage records (5501), the DAW bridges' records (5502),
// PreampLink's records (5510) and the monitor selection (5503). Every message is decoded by
// common/'s catalogues first; what they refuse is dropped without a word and no page sees it.
// Only the EQ page in use follows the type byte alone: types 10 and 30 switch it even when the
// record that follows is refused. Everything here runs on the GUI thread.

#include <cstdint>
#include <limits>
#include <span>

#include "deskscreen/core/DispatchTargets.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

struct StoreMessage;
class C2TMixerWnd;
class CConsolePanelMap;
class CConsoleSettingsWnd;
class CDAWWnd;
class CDataPacket;
class CEQ4BandWnd;
class CFilingWnd;
class CConverterConfiguratorTarget;
class CKorDynModule;
class CKorEqModule;
class CLSKorExtMonModule;
class CORDWnd;
class CQ290Wnd;
class CRecallWnd;
class CSelRoutingWnd;
class CStatusDlg;
class CWnd;
struct EventMessage;
struct PanelListMessage;
struct RecallCommandMessage;

// Page numbers of ShowPage (the main dialog's).
namespace ScreenPageNumber {
inline constexpr int Home = 0;
inline constexpr int Eq = 1;
inline constexpr int Dynamics = 2;
inline constexpr int Daw = 3;
inline constexpr int TwoTrackExtended = 4;
inline constexpr int Settings = 5;
inline constexpr int Filing = 6;
inline constexpr int Routing = 7;
inline constexpr int Recall = 9;
inline constexpr int TwoTrackBasic = 10;
inline constexpr int ProcessingOrder = 12;
inline constexpr int Preamp = 13;
}  // namespace ScreenPageNumber

// What the dispatcher drives; the main dialog fills it in while it creates its pages. None is
// owned here; a page not given (null) is skipped.
struct CScreenPages {
    CKorEqModule* pEqModule = nullptr;
    CKorDynModule* pDynModule = nullptr;
    CEQ4BandWnd* pEq4Band = nullptr;
    CQ290Wnd* pPreamp = nullptr;
    CORDWnd* pOrd = nullptr;
    CDAWWnd* pDaw = nullptr;
    CConsoleSettingsWnd* pSettings = nullptr;
    CSelRoutingWnd* pRouting = nullptr;
    C2TMixerWnd* pTwoTrack = nullptr;
    CFilingWnd* pFiling = nullptr;
    CRecallWnd* pRecall = nullptr;
    CLSKorExtMonModule* pExtMon = nullptr;
    CConverterConfiguratorTarget* pConfigurator = nullptr;
    CTimecodeWindowTarget* pTimecodeWindow = nullptr;
    CConsoleKeyTarget* pKeypad = nullptr;
    CConsolePanelMap* pPanelMap = nullptr;
};

class CDlgPacketDataProcessing {
public:
    // The main window's deferred-exit timer and the delays the engine's messages arm it with.
    static constexpr UINT_PTR kDeferredExitTimer = 35;
    static constexpr UINT kUpdateExitDelayMs = 1000;  // store status 5: an update finished
    static constexpr UINT kEngineExitDelayMs = 5000;  // event 5
    // The last store-load time before the console has asked for one.
    static constexpr std::uint64_t kNoStoreLoad = std::numeric_limits<std::uint64_t>::max();

    static constexpr const char* kNoPanelsText = "WARNING: The console cannot be detected. No panels found!";
    static constexpr const char* kNoPanelsCaption = "Warning: No Panels Found!";
    static constexpr const char* kFaderSettingText =
        "Ch32/W81/W82 - Faders/Mon Level Pots Setting Complete.\n\nPlease Power the Console off/on.";
    static constexpr const char* kFaderSettingCaption = "Setting Complete";
    static constexpr const char* kUpdatedText = "Updated Successfully...Exiting";
    static constexpr UINT kWarningIcon = 946;
    static constexpr UINT kSettingCompleteIcon = 943;

    CDlgPacketDataProcessing() = default;
    virtual ~CDlgPacketDataProcessing() = default;
    CDlgPacketDataProcessing(const CDlgPacketDataProcessing&) = delete;
    CDlgPacketDataProcessing& operator=(const CDlgPacketDataProcessing&) = delete;

    // The main dialog's page switch (page 0-13, asked for by the engine or not): 0 when the
    // page was already the one shown, 1 after switching.
    virtual int ShowPage(int page, bool fromEngine) = 0;

    // One record from DeskEngine (5501); OnEnginePacket only wraps Dispatch.
    void Dispatch(std::span<const std::uint8_t> packet);
    void OnEnginePacket(const CDataPacket& packet);
    // One record from a DAW bridge (5502).
    void ParseDawMessage(std::span<const std::uint8_t> packet);
    void ParseDawMessage(const CDataPacket& packet);
    // One record from PreampLink (5510).
    void OnPreampPacket(std::span<const std::uint8_t> packet);
    void OnPreampPacket(const CDataPacket& packet);
    // One record on the monitor-select link (5503): type 13 selects the entry in bytes 1-4.
    void OnMonitorPacket(std::span<const std::uint8_t> packet);
    void OnMonitorPacket(const CDataPacket& packet);

    // Empties the panel table (no panel on any link, no channels) and reads the converter
    // cards' start channels.
    void ResetPanelTable(CConsolePanelMap& panelMap);

    int IsExtMonShown() const { return m_nExtMonShown; }
    // Which EQ page is in use: 1 the 4-band page (type 30), 0 the EQ module page (type 10).
    int GetFourBand() const { return m_nFourBand; }
    // When the console last asked for a store load (event 47), kNoStoreLoad before it did.
    std::uint64_t GetLastStoreLoadTime() const { return m_nLastStoreLoadTime; }

    // Brings the window's top-level window to the front; no window, nothing.
    static void ForceForegroundWindow(CWnd* window);

    CScreenPages m_Pages;
    // The status dialog the update message reports on, or none.
    CStatusDlg* m_pStatusDlg = nullptr;
    // Set while an exit waits for the engine to confirm that the "As Was" snapshot is stored.
    bool m_bExitStorePending = false;
    // Set while an exit waits for the engine's answer to the exit event (its mix setup saved).
    bool m_bExitSavePending = false;
    // The window whose deferred-exit timer the engine re-arms; none: the application's main window.
    CWnd* m_pMainWindow = nullptr;

protected:
    CWnd* GetMainWindow() const;

private:
    void ShowPageFromEngine(std::int32_t page);
    void StopRecall();
    void ApplyPanelList(const PanelListMessage& list);
    void SwitchToModuleEq();
    void SwitchToFourBandEq();
    void OnStoreStatus(const StoreMessage& record);
    void OnRecallBlock(std::span<const std::uint8_t> block);
    void OnRecallCommand(const RecallCommandMessage& command);
    void OnExtMon(std::span<const std::uint8_t> packet);
    void OnEvent(const EventMessage& event);
    void RearmDeferredExit(UINT delayMs);

    int m_nExtMonShown = 0;
    int m_nFourBand = 0;
    std::uint64_t m_nLastStoreLoadTime = kNoStoreLoad;
};

}  // namespace korvane
