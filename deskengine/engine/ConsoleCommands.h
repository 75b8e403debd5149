#pragma once
// The commands message (console message 0x73) from the monitor section's processors: their
// settings bits, trims and option values (each as a single-value update or a full report), the
// master select switches, the talkback command, the selection mode and the external monitors.
// Each is stored in the live mix setup record, echoed to DeskScreen, and marks the record as
// changed so that the periodic save takes it. The first full report of settings, trims and
// options after a desk reset is passed over, so that the values restored from the mix setup win
// over the panels' power-up state.
//
// Every index a message names is checked before use (settings bits 0-23, trims 0-23, options
// 0-7), a message is read only as far as it goes, and the external monitors' remembered source
// lights again only when it names a source.
//
// Runs on the "MainAss" thread.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace korvane {

class ConsoleMessage;
struct MdacEngineState;
struct MixSetupRecord;

class CConsoleCommands {
public:
    enum SubType : std::uint8_t {
        kSettings = 0,
        kTrims = 1,
        kOptions = 2,
        kMasterSelect = 7,
        kTalkback = 8,
        kSelectionMode = 9,
        kExternalMonitors = 17,
    };
    static constexpr std::uint8_t kSingleUpdate = 2;
    static constexpr int kSettingsBits = 24;
    static constexpr int kTrimCount = 24;
    static constexpr int kOptionCount = 8;
    static constexpr std::size_t kTalkbackBytes = 12;
    // Commands block offsets.
    static constexpr std::size_t kOptionsAt = 8;
    static constexpr std::size_t kSettingsAt = 16;
    static constexpr std::size_t kTrimsAt = 19;
    // Master refresh flags raised: the external-monitor state, the talkback command and the
    // external-monitor sources.
    static constexpr int kExtMonStateUpdate = 1;
    static constexpr int kTalkbackUpdate = 3;
    static constexpr int kExtMonSourcesUpdate = 11;

    struct Links {
        MixSetupRecord* mixSetup = nullptr;
        // One DeskMessage to the screen; empty: nothing is sent.
        std::function<void(std::span<const std::uint8_t>)> toScreen;
        // Raises one master refresh flag of the periodic panel refresh.
        std::function<void(int)> setPending;
        // The refresh's engine state, which takes the talkback command's 12 bytes (its Rev/Aux bytes).
        MdacEngineState* talkback = nullptr;
        // The master select switches from byte 6 on, applied.
        std::function<void(const ConsoleMessage&)> sendButtonStates;
        std::function<int()> getSelMode;
        // Selects a mode as the console asks (not from the screen, quietly).
        std::function<void(int)> setSelMode;
        // Told when the record changed.
        std::function<void()> markMixChanged;
    };

    explicit CConsoleCommands(Links links) : m_Links(std::move(links)) {}

    // The first full report of settings, trims and options is passed over again.
    void ResetDesk() { m_bSkipFull.fill(1); }
    // False (nothing done) for a sub-type this does not take.
    bool OnCommandsMessage(const ConsoleMessage& message);

    std::array<std::int32_t, 3> m_bSkipFull{1, 1, 1};

private:
    bool OnBlockUpdate(const ConsoleMessage& message, int subType);
    void OnExternalMonitors(std::uint8_t bits);
    void SendCommandsRecord();
    void SendSingleValue(int subType, int index, int value);
    void Pending(int update);
    void Refuse(const ConsoleMessage& message, const char* why);

    Links m_Links;
};

}  // namespace korvane
