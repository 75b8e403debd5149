#pragma once
// What the console-message decoder hands each console message to. The engine's parts implement
// the handlers they own; a handler whose part is not built yet traces the message and does
// nothing else.

#include <span>
#include <cstdint>

namespace korvane {

class ConsoleMessage;

class ConsoleMessageHandlers {
public:
    virtual ~ConsoleMessageHandlers() = default;

    virtual void OnConsoleButton(const ConsoleMessage& message);
    virtual void OnFaderMessage(const ConsoleMessage& message);
    virtual void OnDawKnob(const ConsoleMessage& message);
    virtual void OnCommandsMessage(const ConsoleMessage& message);
    virtual void OnGenericCommandReply(const ConsoleMessage& message);
    virtual void OnInitStates(const ConsoleMessage& message);
    virtual void OnSnapshotData(const ConsoleMessage& message);
    virtual void OnSingleRecall(const ConsoleMessage& message);
    // The 12-byte FireWire audio status record for DeskScreen.
    virtual void SendFireWireStatus(std::span<const std::uint8_t> record);
    // Whether the FireWire audio status is logged ("bCC_FireWireDebug").
    virtual bool IsFireWireDebug() const { return false; }
};

}  // namespace korvane
