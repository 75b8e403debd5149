#pragma once
// Reads the console's messages from the from-console device, at most a pass's worth at a time,
// and hands each to the engine's handlers. Until the handlers are built a message is counted
// and traced, and nothing else happens to it.

#include <atomic>
#include <cstdint>

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class ConsoleMessage;

class CConsoleMessageDecoder : public CEngineContext {
public:
    static constexpr int kMaxMessagesPerPass = 50;

    explicit CConsoleMessageDecoder(CMainAss* engine) : CEngineContext(engine) {}

    // Reads while messages wait, up to maxMessages; never waits for one. True when at least one
    // was read. A link failure is thrown as CGenericCommunicationsDeviceError.
    bool DecodeMessages(int maxMessages = kMaxMessagesPerPass);

    std::uint64_t GetMessageCount() const { return m_nMessages.load(); }

private:
    void Decode(const ConsoleMessage& message);

    std::atomic<std::uint64_t> m_nMessages{0};
};

}  // namespace korvane
