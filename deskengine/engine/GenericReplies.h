#pragma once
// The panels' generic-command replies (console message 0x74): results and events that have no
// message type of their own. The command number in byte 4 says what a reply is: a fader
// calibration result, the reverb returns, the Rev/Aux panel flags, the DAW banks, the master
// fader law, the monitor fader, a channel's routing hardware, the DAW meter key, a knob value, a
// processing-order report, a preamplifier key or encoder, dynamics meter values, a cut switch or
// the options a channel has. Each is logged and acted on.
//
// Checked before use: a reply whose channel lies outside 0-63, whose path is not one of the 76
// strips, whose Rev/Aux path is not 64-67, whose bank lies outside 0-7, or whose data is shorter
// than its command needs (by its data length byte or by the bytes it holds) is dropped and logged.
//
// Runs on the "MainAss" thread, called by the console-message decoder through the console input.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace korvane {

class CConsoleInput;
class CPluginLink;
class CDawKeys;
class CGenericCommunicationsDevice;
class CMdacData;
class CRevLink;
class CSelectionEvents;
class CSelectionModes;
class ConsoleMessage;
struct CPreampTables;
struct MdacEngineState;
struct MixSetupRecord;

class CGenericReplies {
public:
    static constexpr int kChannels = 64;
    static constexpr int kBanks = 8;
    static constexpr int kPaths = 76;
    static constexpr int kOrderSlots = 8;
    static constexpr int kOrdPageMode = 12;

    // What the replies act on; a part left null is not reached (its commands do nothing).
    struct Links {
        CConsoleInput* input = nullptr;
        // The DAW plug-in link the plug-in channels' meter readings go to.
        CPluginLink* pluginLink = nullptr;
        CGenericCommunicationsDevice* toConsole = nullptr;
        MixSetupRecord* mixSetup = nullptr;
        CMdacData* mdacData = nullptr;
        // The Rev/Aux override and, per bank, the channels that confirmed the bank's options
        // (options-present bits, which the engine timers' options check reads).
        MdacEngineState* mdacState = nullptr;
        CSelectionModes* modes = nullptr;
        CSelectionEvents* events = nullptr;
        CDawKeys* dawKeys = nullptr;
        CRevLink* revLink = nullptr;
        const std::array<std::uint8_t, 8>* bankOptions = nullptr;
        // Per bank, the channels whose eight-track routing is enabled, written from the routing
        // replies; null: not kept.
        std::array<std::uint8_t, kBanks>* eightTrackEnable = nullptr;
        CPreampTables* preamps = nullptr;
        std::function<void(std::span<const std::uint8_t>)> toScreen;
        // The preamplifier's slot to its Channel/BP panel and to PreampHuiLink; a record
        // (unit, control, channel, byte) to PreampLink.
        std::function<void(int unit, int slot)> sendPreampSelect;
        std::function<void(int unit, int slot)> sendPreampState;
        std::function<void(int unit, int control, int slot, int value)> sendPreampLinkRecord;
    };

    explicit CGenericReplies(Links links);

    void OnGenericCommandReply(const ConsoleMessage& message);

    // --- state (the names the engine's other parts know them by) ---
    // Per Rev/Aux path 64-67 the panel's flag byte.
    std::array<std::uint8_t, 4> m_RevAuxFlags{};
    // Processing-order edits per channel: held flag, the order before the edit and the order the
    // edit began with.
    std::array<std::uint8_t, kChannels> m_OrderHeld{};
    std::array<std::array<std::uint8_t, kOrderSlots>, kChannels> m_SavedOrder{};
    std::array<std::array<std::uint8_t, kOrderSlots>, kChannels> m_PendingOrder{};
    // Replies dropped by the checks, since the start.
    int GetDroppedCount() const { return m_nDropped; }

private:
    void Drop(const ConsoleMessage& message, const char* why);
    void LogCalibration(const ConsoleMessage& message);
    void OnRevAuxFlags(int path, std::uint8_t flags);
    void OnRoutingBits(int channel, std::uint8_t hw, std::uint8_t hwt);
    void OnOrderReport(int channel, std::uint8_t flags, std::span<const std::uint8_t, kOrderSlots> order);
    void OnPreampKey(int cardKey, int kind, std::uint8_t value);
    void OnDynamicsMeters(const ConsoleMessage& message, int dataLength);
    void OnCutSwitch(int path, std::uint8_t state);
    void OnOptionsPresent(int channel, std::uint8_t options);
    void SendMonitor(int command, std::span<const std::uint8_t> data);
    void SendEvent(int code, std::span<const std::uint8_t> data);
    bool OrdPageShows(int channel) const;

    Links m_Links;
    int m_nDropped = 0;
};

}  // namespace korvane
