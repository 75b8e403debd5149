#pragma once
// DeskEngine's link to a control plug-in in a DAW (through the control interface, kcinterface/):
// the connection as the settings "PluginEnabled" and "DAWIP" ask, the record that describes the
// console to the host, the channel map the host sends and its application to the panels, the
// section modes; what goes to the host when the console changes; what the host's blocks do to
// the console.
//
// Only the "MainAss" thread enters it. What it uses of the engine goes through PluginLinkEngine.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "deskengine/links/PluginChannelMap.h"
#include "deskengine/links/RefusedPacketLog.h"

namespace korvane {

class PluginLinkEngine;
struct DynChannelMessage;
struct Eq4BandMessage;
struct EqChannelMessage;

class CPluginLink {
public:
    static constexpr std::uint32_t kSettingsPeriodMs = 1000;
    // The panels take the commands of an applied map in this time; the next map waits for it.
    static constexpr std::uint32_t kMapSettleMs = 150;
    // The host's refresh request opens a window in which the console's init states go to it.
    static constexpr std::uint32_t kRefreshWindowMs = 10000;
    static constexpr int kMasterChannel = 64;
    static constexpr int kNoChannel = -2;

    explicit CPluginLink(PluginLinkEngine* host);
    ~CPluginLink();

    bool IsConnected() const { return m_bConnected; }
    // One service pass: the settings check, the connection state, and while connected the
    // section modes and the host's blocks.
    void Service();
    // When the pass has something to do next without input: the settings check, or the end of
    // the settling of the map just applied (the loop's idle wait ends then).
    std::uint64_t NextDue() const;

    // --- connection (settings check, desk usage, channel map, section modes)
    void UpdateConnection();
    void SendDeskUsage();
    void ApplyChannelMap();
    // The map counts as not applied: the next service applies it to the panels whole, sends the
    // section mode and the mix-setup name again and tells DeskScreen the connection state (a
    // loaded mix setup wrote the panels over the plug-in's channels).
    // A map still waiting for the panels to settle is part of it.
    void ApplyMapAgain() {
        m_bMapSynced = false;
        m_bMapPending = false;
    }
    void SyncSectionModes();
    bool IsPluginChannel(int channel) const { return m_CurrentMap.IsSet(channel); }
    const CPluginChannelMap& GetCurrentMap() const { return m_CurrentMap; }
    int EqSectionMode() const { return m_nEqSectionMode; }
    int DynSectionMode() const { return m_nDynSectionMode; }
    void SetDynSectionMode(int mode) { m_nDynSectionMode = mode; }
    void SetTimecodeMode4(bool on) { m_bTimecodeMode4 = on; }
    bool IsKnobForwarding() const { return m_bKnobForwarding; }

    // --- console to host
    void SetParameter(int channel, int parameter, bool toggle, bool touchPulse);
    void SendEq4BandParameter(int channel, int parameter, bool toggle);
    void SendEqParameter(int channel, int parameter, bool toggle);
    void SendDynamicsParameter(int channel, int parameter, bool toggle);
    // The section record of the linked channel as it was before the change (the screen record's bytes).
    void SyncEqParameters(std::span<const std::int16_t, 7> before, std::uint8_t flagBefore);
    void SyncEq4BandParameters(std::span<const std::int16_t, 12> before, std::uint8_t flagBefore);
    void SyncDynamicsParameters(std::span<const std::int16_t, 12> before, std::uint8_t firstBefore,
                                std::uint8_t secondBefore);
    // The same from DeskScreen's records of the section before the change.
    void SyncEqParameters(const EqChannelMessage& before);
    void SyncEq4BandParameters(const Eq4BandMessage& before);
    void SyncDynamicsParameters(const DynChannelMessage& before);
    void OnStripTouch(int strip, int touchKind, int state);
    void SetTouch(int channel, int parameter, bool touched);
    void SetKnobTouch(int path, int kind, int index, bool pressed);
    void SendControl(int path, int kind, int index, bool toggle, bool pulse);
    void OnChannelControl(int channel, bool refresh);
    // The console's init-state record of a path (byte 2 path, 3 kind, int16 at 6, states from 8).
    void OnControlRecord(std::span<const std::uint8_t> record);
    bool OnConsoleButton(int button, int state);
    bool SendTransportButton(int button, bool state);
    void CycleSectionMode(bool eq);
    void SetActiveSection(int section, int previous);
    bool SendSectionMode(int channel, int mode);
    bool SendKnobMove(int knob, int action, int speed);
    bool SendChannelData(int channel);
    bool SendCommand6(int channel, std::uint8_t meter);
    bool SendTextCommand(std::span<const std::uint8_t> text);
    // Knob-move control 9 of a path: its button/fader swap state.
    void SendSwapState(int path, bool swapped);

    // --- host to console
    void ReceiveData();
    // One block's payload as the host sent it; refused (and logged) when short or of no known type.
    void HandleBlock(std::span<const std::uint8_t> payload);
    void ApplyEq4BandValue(int channel, int parameter, float value);
    void ApplyEqValue(int channel, int parameter, float value);
    void ApplyDynamicsValue(int channel, int parameter, float value);
    void ApplyStripValue(int channel, int parameter, float value);
    void ApplyMasterValue(int offset, float value);
    void ApplyPathValue(int path, int kind, int index, float value);
    void HandleCommandBlock(int channel, int subCommand, std::int32_t textLength, std::span<const std::uint8_t> data);

    // --- the parameter numbers of strip controls
    // The parameter of a strip control (path, kind, index); 108 when it has none.
    static int ParameterForControl(int path, int kind, int index);
    // The master path 64-72 of master parameter 50 + offset (offset 0-57).
    static int MasterParameterPath(int offset);
    // Whether parameter 37 + offset is a switch.
    static bool IsSwitchParameter(int offset);
    // The stored range of a strip state word (kind 0-4, index 0-8).
    static std::pair<int, int> ControlRange(int kind, int index);

    std::uint64_t GetRefusedCount() const { return m_RefusedLog.GetRefusedCount(); }

private:
    bool IsValidPath(int c) const;
    std::int16_t& Word(int path, int kind, int index);
    void SendEvent(int code, std::uint8_t byte);
    // The channels of the group channel heads, clamped to 0-64.
    std::pair<int, int> Group(int channel) const;
    void Refuse(std::string_view why);
    void PulseParameter(int path, int parameter);

    PluginLinkEngine* m_pHost;
    bool m_bEnabled = false;
    bool m_bLastEnabled = false;
    bool m_bLastBootloading = false;
    CPluginChannelMap m_CurrentMap;
    CPluginChannelMap m_PreviousMap;
    std::int32_t m_nEqSectionMode = 1;
    std::int32_t m_nDynSectionMode = 4;
    std::int32_t m_nLastMode = 0;
    std::int32_t m_nLastModeChannel = 0;
    bool m_bConnected = false;
    std::array<std::uint8_t, 65> m_DynMeterHigh{};
    std::array<std::uint8_t, 65> m_DynMeterLow{};
    std::array<std::uint8_t, 65> m_LastMeterHighSent{};
    std::array<std::uint8_t, 65> m_LastMeterLowSent{};
    std::array<std::uint64_t, 73> m_RefreshTimes{};
    std::string m_strDawAddress = "127.0.0.1";
    std::string m_strLastSetupName;
    bool m_bMapSynced = false;
    bool m_bKnobForwarding = false;
    bool m_bTimecodeMode4 = false;
    std::uint64_t m_qwSettingsStart = 0;
    // A map applied: the next one waits until the panels have taken it.
    std::optional<std::uint64_t> m_qwMapSettleDue;
    bool m_bMapPending = false;
    CRefusedPacketLog m_RefusedLog{"Plug-in link"};
};

}  // namespace korvane
