#pragma once
// The engine as its link to DeskScreen sees it: the state the link changes in place and the
// operations of the engine and its parts that it calls. The engine object implements it; each
// operation has the meaning the engine part of the same name gives it. Everything runs on the
// engine's main-loop thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/wire/DeskRecords.h"
#include "common/devices/SocketComms.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/PreampTables.h"

namespace korvane {

class CScreenLinkEngine {
public:
    virtual ~CScreenLinkEngine() = default;

    // --- the links: DeskScreen (5501) and PreampLink (5509)
    virtual CSocketComms& GetScreenSocket() = 0;
    virtual CSocketComms& GetPreampSocket() = 0;

    // --- engine state
    virtual MixSetupRecord& GetMixSetup() = 0;
    virtual CPreampTables& GetPreamps() = 0;
    virtual int GetChannelCount() const = 0;    // the panel map's channel count (a multiple of 8)
    virtual int GetSelectedChannel() const = 0;  // 0..75
    virtual void SetMixSetupChanged() = 0;
    virtual void SetExitPending(bool on) = 0;
    virtual void SetRecallMode(bool on) = 0;
    virtual void SetPreampRefresh(bool on) = 0;
    virtual void SetDawKeyOption(bool on) = 0;
    virtual void SetDirectFaderMdac(bool on) = 0;
    virtual void SetAesPanelTime(std::uint32_t now) = 0;
    virtual void SetAesPanelHold(std::uint32_t now, std::uint32_t holdMs) = 0;

    // --- console tracing
    virtual bool IsConsoleTraceOn() const = 0;
    virtual void Trace(std::string_view text) = 0;

    // --- engine operations
    virtual void SetSelMode(int mode, int fromScreen, int flag) = 0;
    virtual void SendDeskMode() = 0;
    virtual void SetDawMode(bool on) = 0;
    virtual void SetNDawMode(bool on) = 0;
    virtual void ReplyEqState(int kind, int argument) = 0;
    virtual void ReplyDynState(int kind, int argument) = 0;
    virtual void SendPreampState(int unit, int slot) = 0;
    virtual void SendPreampSelect(int unit, int slot) = 0;
    // The 8T groups as the screen's settings page leaves them: enable, suspend, the exit choice
    // (bit 0: the 8T levels as the fader target says, bit 1: every gang and link cleared) and the
    // fader target (1: back to the 8T audio levels).
    virtual void Set8TGroups(std::span<const std::uint8_t, 4> groups) = 0;
    virtual void SendTag140(int flag) = 0;
    // The exit's save, written before the answer: true only when the file is whole.
    virtual bool SaveCurrentMixSetup() = 0;

    // --- section links (channel -1: the linked channel)
    virtual EqChannelMessage GetEqStateRecord(int channel) = 0;
    virtual Eq4BandMessage GetEq4StateRecord(int channel) = 0;
    virtual void SetEqValues(std::span<const std::uint8_t, 14> values, int channel, std::uint8_t flag) = 0;
    virtual void SetEq4Values(std::span<const std::uint8_t, 24> values, int channel, std::uint8_t flag) = 0;
    virtual void LinkEqChannel(int channel) = 0;
    virtual DynChannelMessage GetDynStateRecord(int channel) = 0;
    virtual void SetDynParams(std::span<const std::uint8_t, 24> values, int channel, std::int32_t mode,
                              std::uint8_t firstFlag, std::uint8_t secondFlag) = 0;
    virtual void ToggleGateCompressor() = 0;
    virtual int GetRevLinkedChannel() const = 0;
    virtual void LinkRevChannel(int channel) = 0;
    virtual void SetRevLinkSwitch(bool on) = 0;

    // --- the snapshot store's recall (its area is the mix setup's snapshot parts, after
    // snapshotHeader); the store's loads and saves reach it as ScreenFilingHandler
    virtual void SelectSnapshotPath(int path, bool on) = 0;

    // --- the console (the in-process link to the panels) and the panel map
    virtual bool IsPanelPresent(int panelId, int panelType) const = 0;
    virtual void SendPanelLed(int panelId, int panelType, std::uint8_t lamp, std::uint8_t state) = 0;
    virtual void SendGenericCommand(int panelId, int panelType, std::uint8_t command,
                                    std::span<const std::uint8_t> data) = 0;
    virtual void SendAudioCal(int panelId, int panelType, std::uint8_t kind, std::uint8_t mask,
                              std::span<const std::uint8_t> data) = 0;
    virtual void SendConsoleMessage(std::span<const std::uint8_t> message) = 0;

    // --- what the panels still have to be sent
    virtual void SetPendingUpdate(int update) = 0;  // a PendingUpdate
    virtual void MarkChanged(int changeSet, int channel) = 0;
    virtual void MarkAllChanged(int changeSet) = 0;
    virtual void MarkBankChanged(int changeSet, int bank) = 0;

    // --- the plug-in link, the DAW bridge link and the timecode receiver
    virtual void SyncEqParameters(const EqChannelMessage& before) = 0;
    virtual void SyncEq4BandParameters(const Eq4BandMessage& before) = 0;
    virtual void SyncDynamicsParameters(const DynChannelMessage& before) = 0;
    virtual void SendPluginTextCommand(const std::string& textWithNul) = 0;
    virtual void SetPluginTimecodeMode4(bool on) = 0;
    virtual void SendDawPageCommand(int command) = 0;
    virtual void SetTimecodeLockedMode(int mode) = 0;
};

}  // namespace korvane
