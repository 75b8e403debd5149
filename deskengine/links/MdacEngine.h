#pragma once
// The engine as the MDAC change sets and the periodic panel refresh see it: the settings, strip
// queries, section entries, DAW strip records and engine bytes the refresh reads while it builds
// a bank's panel message, and the few things it hands back (front-panel updates, the screen,
// the window title). The engine implements it over its real parts (CEngineMdacLink).
//
// Everything is called on the "MainAss" thread.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "deskengine/base/ChannelBits.h"

namespace korvane {

struct MixSetupRecord;

// One DAW strip as the DAW bridge reported it: state bytes 0-9 (0 mute, 1 and 2 further switch
// states, 3 solo, 4-5 int16 fader position, 6 and 7 meter levels, 8 V-pot value, 9 V-pot mode)
// and a name of at most ten 16-bit characters.
struct DawStripRecord {
    std::array<std::uint8_t, 10> state{};
    std::array<char16_t, 10> name{u' ', u' ', u' ', u' ', u' ', u' ', u' ', u' ', u' ', u' '};

    std::int16_t FaderPosition() const { return static_cast<std::int16_t>(state[4] | state[5] << 8); }
    void SetFaderPosition(std::int16_t position) {
        state[4] = static_cast<std::uint8_t>(position & 0xFF);
        state[5] = static_cast<std::uint8_t>((position >> 8) & 0xFF);
    }
};

// The engine's DAW state as the DAW bridges report it: one strip record per console channel
// 0-75 and one byte per DAW port 0-5 (the channel the bridge last reported for the port, 255 none).
struct DawState {
    static constexpr int kStrips = 76;
    static constexpr int kPorts = 6;
    static constexpr std::uint8_t kNoChannel = 255;

    std::array<DawStripRecord, kStrips> strips{};
    std::array<std::uint8_t, kPorts> portBytes{kNoChannel, kNoChannel, kNoChannel, kNoChannel, kNoChannel, kNoChannel};
};

// Engine bytes the refresh reads and writes that belong to no other built part: solo and mute
// bookkeeping, per-bank option and dynamics-mode bytes, the strips' monitor-path flags and the
// MDAC builder's per-strip selections.
struct MdacEngineState {
    static constexpr int kStrips = 76;
    static constexpr int kSoloBits = 73;  // strips 0-72

    ChannelBits soloBits{kSoloBits};
    std::int32_t anySolo = 0;
    ChannelBits resendBits{kSoloBits};
    // Tick of the next ask for the DAW's mutes; empty while idle.
    std::uint64_t dawMutesTimer = kNoTimer;
    static constexpr std::uint64_t kNoTimer = ~std::uint64_t{0};
    std::array<std::uint8_t, kStrips> monitorPath{};
    std::array<std::uint8_t, 8> routingSelect{};
    std::array<std::uint8_t, 8> optionsPresent{};
    std::array<std::uint8_t, 8> optionsRequest{};
    std::array<std::uint8_t, 8> dynModeSent{};
    std::array<std::uint8_t, 8> dynModeForce{1, 1, 1, 1, 1, 1, 1, 1};
    // DataMdac: hold and release flags per strip and pass, the fader-assignment byte per strip,
    // the direct-group flag per strip, the mix-fader flag, the special levels of strips 64-71.
    std::array<std::array<std::uint8_t, 2>, kStrips> hold{};
    std::array<std::array<std::uint8_t, 2>, kStrips> release{};
    std::array<std::uint8_t, kStrips> faderAssign{};
    std::array<std::uint8_t, kStrips> directGroup{};
    std::uint8_t mixFader = 0;
    std::uint8_t specialLevelFlag = 0;
    std::array<std::uint8_t, 8> specialLevelSecond{};
    std::array<std::int16_t, 8> specialLevels{};
    // Per strip, the engine's two level bytes and which of them is current (the level-select
    // flag): the direct-fader control takes a strip whose current byte is at or below 0.
    std::array<std::array<std::int8_t, 2>, kStrips> levelBytes{};
    std::array<std::uint8_t, kStrips> levelSelect{};
    // The DAW-all flag: the direct-fader control and the second level set serve every channel
    // bank, not only the DAW banks and the plug-in's strips.
    std::uint8_t dawAll = 0;
    // The direct-fader state byte per channel panel and its copy.
    std::array<std::uint8_t, 8> directFaderState{};
    std::array<std::uint8_t, 8> directFaderStateCopy{};
    // Pending-update sources: the monitor buffers, the Rev/Aux buffer with its override and the
    // last state bit sent.
    std::array<std::uint8_t, 64> monitorBuffer1{};
    int monitorBuffer1Length = 0;
    std::array<std::uint8_t, 64> monitorBuffer2{};
    int monitorBuffer2Length = 0;
    std::array<std::uint8_t, 64> revAuxBuffer{};
    int revAuxLength = 0;
    std::uint8_t revAuxOverride = 0;
    std::uint8_t revAuxStateSent = 0;

    // What the engine's other parts hand the refresh; the refresh itself works on the fields.
    // A DAW channel's mute the panels reported, sent again by the refresh.
    void MarkResend(int strip) { resendBits.SetBit(strip, true); }
    // The panels' reverb/aux flags override the Rev/Aux record while any is set.
    void SetRevAuxOverride(bool on) { revAuxOverride = on ? 1 : 0; }
    // A channel confirmed its bank's options; the channels the options check asks again.
    void MarkOptionsPresent(int bank, int strip) {
        optionsPresent[static_cast<std::size_t>(bank)] |= static_cast<std::uint8_t>(1u << strip);
    }
    void RequestOptions(int bank, std::uint8_t channels) { optionsRequest[static_cast<std::size_t>(bank)] = channels; }
    // True once when the ask for the DAW's mutes fell due at now (then it is idle again).
    bool TakeDawMutesDue(std::uint64_t now) {
        if (dawMutesTimer == kNoTimer || now <= dawMutesTimer) return false;
        dawMutesTimer = kNoTimer;
        return true;
    }
    // The bytes of the master (buffer 1) or section (buffer 2) lamps the refresh sends.
    void SetMonitorBuffer1(std::span<const std::uint8_t> bytes) { monitorBuffer1Length = CopyInto(bytes, monitorBuffer1); }
    void SetMonitorBuffer2(std::span<const std::uint8_t> bytes) { monitorBuffer2Length = CopyInto(bytes, monitorBuffer2); }
    // The talkback command's bytes: what bytes holds goes in (the rest of the buffer keeps its
    // bytes) and the refresh sends length bytes.
    void SetRevAuxBytes(std::span<const std::uint8_t> bytes, std::size_t length) {
        CopyInto(bytes, revAuxBuffer);
        revAuxLength = static_cast<int>(std::min(length, revAuxBuffer.size()));
    }

private:
    static int CopyInto(std::span<const std::uint8_t> bytes, std::array<std::uint8_t, 64>& buffer) {
        const std::size_t count = std::min(bytes.size(), buffer.size());
        std::copy_n(bytes.begin(), count, buffer.begin());
        return static_cast<int>(count);
    }
};

class CMdacEngine {
public:
    virtual ~CMdacEngine() = default;

    virtual MixSetupRecord& GetMixSetup() const = 0;
    virtual MdacEngineState& GetState() = 0;

    // --- settings
    virtual int ConsoleType() const = 0;
    virtual int FirstDawFader() const = 0;  // 0-based
    virtual int DawType() const = 0;       // 0 HUI bridge, 1 and 2 the Mackie Control bridges
    virtual bool DirectFaderMdac() const = 0;
    virtual bool ShowPluginChannel() const = 0;
    virtual bool IsNewComputer() const = 0;
    virtual std::uint32_t SerialDelay() const = 0;
    // The suite's per-user (HKCU) or machine (HKLM) integer setting, or def where it is absent.
    virtual int ReadUserSetting(std::string_view name, int def) const = 0;
    virtual int ReadMachineSetting(std::string_view name, int def) const = 0;

    // --- strips
    virtual bool IsDawFader(int) const = 0;
    virtual bool IsDawChannel(int) const = 0;
    virtual bool IsPathInDawMode(int) const = 0;
    virtual bool IsGangedPathSet(int, int) const = 0;
    virtual int GetPathSelState(int, bool) const = 0;
    virtual int IsPathFlag40(int) const = 0;
    // Whether the path's cut value (parameter 2) of the section, or the 8T on value, is 0.
    virtual bool IsPathValueZero(int path, int section, bool eightTrack) const = 0;
    // The channel name.
    virtual std::array<char, 12> GetPathNameSlot(int path) const = 0;
    virtual bool IsFaderTouched(int, int) const = 0;
    virtual bool IsFrontPanelTouch(int, int) const = 0;
    virtual std::uint8_t FaderLawBits(int) const = 0;  // per bank: bit i law column 8
    virtual bool MasterFaderLaw() const = 0;       // bank 8: column 18 instead of 17
    virtual std::uint16_t GetMasterFunctionBits() const = 0;
    virtual void ClearMasterFunctionBits(std::uint16_t) = 0;

    // --- sections: the values the section links keep
    virtual std::array<std::int16_t, 7> GetEqPanelEntry(int strip) const = 0;
    virtual std::array<std::int16_t, 12> GetEq4Entry(int strip) const = 0;
    virtual bool GetEqFlag(int strip) const = 0;
    virtual std::array<std::uint8_t, 10> GetDynPanelEntry(int) const = 0;
    virtual bool IsDynModeOne(int) const = 0;
    virtual bool IsDynAnyFlagSet(int) const = 0;
    virtual std::array<std::uint8_t, 4> GetPathLevelBytes(int strip) const = 0;
    virtual int GetRevLinkedChannel() const = 0;
    virtual std::uint16_t BuildMdacRecord(int, bool) const = 0;
    virtual void SetF1(int, bool) = 0;

    // --- plug-in link
    virtual bool IsPluginChannel(int) const = 0;
    virtual int PluginLookup(int strip) const = 0;

    // --- DAW bridge link
    virtual int MapChannelToBucket(int) const = 0;
    virtual bool IsDawBridgeConnected() const = 0;
    virtual std::uint8_t DawBucketByte(int) const = 0;
    virtual const DawStripRecord& GetDawStrip(int strip) const = 0;

    // --- what the refresh hands back
    virtual int FrontPanelBank() const = 0;
    virtual void PostFrontPanelUpdate(int, int) = 0;
    // The engine window's title; the engine hands it to the window's own thread.
    virtual void ShowWindowTitle(std::string_view) = 0;
    virtual bool IsConsoleTraceOn() const = 0;
    virtual void Trace(std::string_view) = 0;
};

}  // namespace korvane
