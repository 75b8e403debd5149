#pragma once
// The engine as its link to DeskScreen sees it, made of the engine's real parts: its sockets to
// DeskScreen and PreampLink, its live mix setup and its store, the panel map and the channel to
// the panels, the periodic-save flag and the console trace. It is also the handler the engine's
// screen link hands each drained frame to, so every message DeskScreen sends goes through
// CScreenMessageHandler on the engine's thread, inside the main loop's pass (under the engine
// lock).
//
// The section links and their requests are the engine's sections (CEngineSections); the
// selection modes, the DAW and plug-in switches, the recall mode and the panels' pending updates
// go to the engine's parts that own them; the filing page's loads and saves go to the snapshot
// store itself (ScreenFilingHandler). The AES panels' command time and hold are only kept.

#include <cstdint>

#include "deskengine/links/PreampTables.h"
#include "deskengine/links/ScreenLinkEngine.h"
#include "deskengine/links/ScreenLinkHandler.h"
#include "deskengine/links/ScreenMessageHandler.h"

namespace korvane {

class CAutomationControl;
class CConsoleInput;
class CConsolePanelMap;
class CDawBridgeLink;
class CEngineSections;
class CEngineSends;
class CMdacData;
class CMixSetupStore;
class CPluginLink;
class CSelectionParts;
class CSnapshotStore;
class CTimecodeReceiver;
struct EngineState;

class CEngineScreenLink : public CScreenLinkEngine, public ScreenLinkHandler {
public:
    // engine: the engine's own switches, which the screen sets. The parts from sections on are
    // made after this link (the screen and preamplifier links are made over it): it is given
    // them by reference and reaches none of them before the parts owner has made them all.
    // timecode may be null.
    CEngineScreenLink(EngineState& engine, CEngineSends& sends, MixSetupRecord& mixSetup, CMixSetupStore& store,
                      CMdacData& mdacData, CConsolePanelMap& panelMap, CConsoleInput& input,
                      CTimecodeReceiver* timecode, CEngineSections& sections, CSelectionParts& selection,
                      CSnapshotStore& snapshots, CPluginLink& pluginLink, CDawBridgeLink& dawBridge,
                      CAutomationControl& automationControl);

    // ScreenLinkHandler: one drained frame, handled whole.
    void OnScreenPacket(const CDataPacket& packet) override;
    // ScreenLinkHandler: a screen connected again is sent what the engine's start sends a screen,
    // in that order: the engine's start (event 1), the panels found, the NDAW mode (event 38),
    // the timecode lock mode (event 0), whether converter cards were found (event 14) and the
    // store status "no load under way" (3).
    void OnScreenConnected() override;

    // The records of a screen's greeting, each also sent by the engine's start where it is due.
    void SendEngineStarted();
    void SendPanelList();
    void SendTimecodeLockMode();
    void SendCardsFound();

    // What DeskScreen has switched, for the parts that will act on it.
    bool IsExitPending() const { return m_bExitPending; }
    // While the exit is pending, whether the mix setup file on the disk is the one to keep: the
    // screen's own copy (it copies the file while the flag is set), or the exit's save when that
    // wrote it whole. False after an exit save that failed.
    bool IsExitSaveWritten() const { return m_bExitSaveWritten; }

    // --- CScreenLinkEngine
    CSocketComms& GetScreenSocket() override;
    CSocketComms& GetPreampSocket() override;
    MixSetupRecord& GetMixSetup() override;
    CPreampTables& GetPreamps() override { return m_Preamps; }
    int GetChannelCount() const override;
    int GetSelectedChannel() const override;
    void SetMixSetupChanged() override;
    // DeskScreen is about to end the software, or to copy the default mix setup file (a settings
    // backup or restore, event 34): the engine's own saves of it are held off (`m_bMixSaveHold`)
    // and, when set, the writes already asked for are waited for, so the file stays as it is on
    // disk until DeskScreen clears the flag again or the software restarts.
    void SetExitPending(bool on) override;
    void SetRecallMode(bool on) override;
    void SetPreampRefresh(bool on) override { m_Preamps.refresh = on; }
    void SetDawKeyOption(bool on) override;
    void SetDirectFaderMdac(bool on) override;
    // The AES panel's last command time and how long it is held, kept for the engine.
    void SetAesPanelTime(std::uint32_t now) override { m_dwAesPanelTime = now; }
    void SetAesPanelHold(std::uint32_t now, std::uint32_t holdMs) override {
        m_dwAesPanelTime = now;
        m_dwAesPanelHold = holdMs;
    }
    std::uint32_t GetAesPanelTime() const { return m_dwAesPanelTime; }
    std::uint32_t GetAesPanelHold() const { return m_dwAesPanelHold; }
    bool IsConsoleTraceOn() const override;
    void Trace(std::string_view text) override;

    void SetSelMode(int mode, int fromScreen, int quiet) override;
    void SendDeskMode() override;
    // DeskScreen's DAW page switches: the DAW meter mode and the DAW panel mode.
    void SetDawMode(bool on) override;
    void SetNDawMode(bool on) override;
    void ReplyEqState(int kind, int argument) override;
    void ReplyDynState(int kind, int argument) override;
    // The slot's state to PreampHuiLink (5511), only while DeskScreen wants it; the time is kept.
    void SendPreampState(int unit, int slot) override;
    // The slot's gain and switches to the Channel/BP panel the unit is assigned to, if present.
    void SendPreampSelect(int unit, int slot) override;
    void Set8TGroups(std::span<const std::uint8_t, 4> groups) override;
    void SendTag140(int flag) override;
    bool SaveCurrentMixSetup() override;

    EqChannelMessage GetEqStateRecord(int channel) override;
    Eq4BandMessage GetEq4StateRecord(int channel) override;
    void SetEqValues(std::span<const std::uint8_t, 14> values, int channel, std::uint8_t flag) override;
    void SetEq4Values(std::span<const std::uint8_t, 24> values, int channel, std::uint8_t flag) override;
    void LinkEqChannel(int channel) override;
    DynChannelMessage GetDynStateRecord(int channel) override;
    void SetDynParams(std::span<const std::uint8_t, 24> values, int channel, std::int32_t mode, std::uint8_t firstFlag,
                      std::uint8_t secondFlag) override;
    void ToggleGateCompressor() override;
    int GetRevLinkedChannel() const override;
    void LinkRevChannel(int channel) override;
    void SetRevLinkSwitch(bool on) override;

    // The engine's snapshot store's recall.
    void SelectSnapshotPath(int path, bool on) override;

    bool IsPanelPresent(int panelId, int panelType) const override;
    void SendPanelLed(int panelId, int panelType, std::uint8_t lamp, std::uint8_t state) override;
    void SendGenericCommand(int panelId, int panelType, std::uint8_t command,
                            std::span<const std::uint8_t> data) override;
    void SendAudioCal(int panelId, int panelType, std::uint8_t kind, std::uint8_t mask,
                      std::span<const std::uint8_t> data) override;
    void SendConsoleMessage(std::span<const std::uint8_t> message) override;

    void SetPendingUpdate(int update) override;
    void MarkChanged(int changeSet, int channel) override;
    void MarkAllChanged(int changeSet) override;
    void MarkBankChanged(int changeSet, int bank) override;

    void SyncEqParameters(const EqChannelMessage& before) override;
    void SyncEq4BandParameters(const Eq4BandMessage& before) override;
    void SyncDynamicsParameters(const DynChannelMessage& before) override;
    void SendPluginTextCommand(const std::string& textWithNul) override;
    void SetPluginTimecodeMode4(bool on) override;
    // The DAW page opened (1) or left (0), to the DAW through the DAW bridge link.
    void SendDawPageCommand(int command) override;
    void SetTimecodeLockedMode(int ltc) override;

private:
    EngineState& m_Engine;
    CEngineSends& m_Sends;
    MixSetupRecord& m_MixSetup;
    CMixSetupStore& m_Store;
    CMdacData& m_MdacData;
    CConsolePanelMap& m_PanelMap;
    CConsoleInput& m_Input;
    CTimecodeReceiver* m_pTimecode;
    CEngineSections& m_Sections;
    CSelectionParts& m_Selection;
    CSnapshotStore& m_Snapshots;
    CPluginLink& m_PluginLink;
    CDawBridgeLink& m_DawBridge;
    CAutomationControl& m_AutomationControl;
    CScreenMessageHandler m_Handler;
    CPreampTables m_Preamps;
    bool m_bExitPending = false;
    bool m_bExitSaveWritten = false;
    std::uint32_t m_dwAesPanelTime = 0;
    std::uint32_t m_dwAesPanelHold = 0;
};

}  // namespace korvane
