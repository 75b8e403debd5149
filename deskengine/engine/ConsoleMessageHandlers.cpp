/*
 * Supplies fallback bodies for the decoder's handler functions, tracing a message as not handled
 * while the console trace is on and dropping it otherwise.
 */
#include "deskengine/engine/ConsoleMessageHandlers.h"

#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/shell/EngineLog.h"

namespace korvane {

namespace {

void NotHandled(const ConsoleMessage& message) {
    if (IsConsoleTraceOn()) TraceLine("Not handled yet: " + message.describe());
}

}  // namespace

// These functions are pure virtual, so a concrete handler must still override each one; the bodies
// run only when called by their qualified name.
void ConsoleMessageHandlers::OnConsoleButton(const ConsoleMessage& message) { NotHandled(message); }
void ConsoleMessageHandlers::OnFaderMessage(const ConsoleMessage& message) { NotHandled(message); }
void ConsoleMessageHandlers::OnDawKnob(const ConsoleMessage& message) { NotHandled(message); }
void ConsoleMessageHandlers::OnCommandsMessage(const ConsoleMessage& message) { NotHandled(message); }
void ConsoleMessageHandlers::OnGenericCommandReply(const ConsoleMessage& message) { NotHandled(message); }
void ConsoleMessageHandlers::OnInitStates(const ConsoleMessage& message) { NotHandled(message); }
void ConsoleMessageHandlers::OnSnapshotData(const ConsoleMessage& message) { NotHandled(message); }
void ConsoleMessageHandlers::OnSingleRecall(const ConsoleMessage& message) { NotHandled(message); }
// Dropped without a trace.
void ConsoleMessageHandlers::SendFireWireStatus(std::span<const std::uint8_t>) {}

}  // namespace korvane
