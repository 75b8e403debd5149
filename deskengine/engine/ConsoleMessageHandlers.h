#pragma once
// What the console-message decoder hands each console message to: the engine's console input
// (CConsoleInput), which passes each on to the part that owns it.

#include <span>
#include <cstdint>

namespace korvane {

class ConsoleMessage;

class ConsoleMessageHandlers {
public:
    virtual ~ConsoleMessageHandlers() = default;

    virtual void OnConsoleButton(const ConsoleMessage& message) = 0;
    virtual void OnFaderMessage(const ConsoleMessage& message) = 0;
    virtual void OnDawKnob(const ConsoleMessage& message) = 0;
    virtual void OnCommandsMessage(const ConsoleMessage& message) = 0;
    virtual void OnGenericCommandReply(const ConsoleMessage& message) = 0;
    virtual void OnInitStates(const ConsoleMessage& message) = 0;
    virtual void OnSnapshotData(const ConsoleMessage& message) = 0;
    virtual void OnSingleRecall(const ConsoleMessage& message) = 0;
    // The 12-byte FireWire audio status record for DeskScreen.
    virtual void SendFireWireStatus(std::span<const std::uint8_t> record) = 0;
    // Whether the FireWire audio status is logged ("bCC_FireWireDebug").
    virtual bool IsFireWireDebug() const = 0;
};

}  // namespace korvane
