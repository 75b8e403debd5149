#pragma once
// Reads the console's messages from the from-console device, at most a pass's worth at a time,
// checks each message's length against the largest its type may have, gives the Rev/Aux panels'
// strips their path numbers and hands each message to its handler (ConsoleMessageHandlers).
// Messages of types the engine does not take, and over-long ones, are dropped. From the
// from-console queue (DeskEngine's own panel link) a pass's messages are taken at once.

#include <atomic>
#include <cstdint>
#include <span>

namespace korvane {

class CFromConsoleQueue;
class CGenericCommunicationsDevice;
class ConsoleMessage;
class ConsoleMessageHandlers;

class CConsoleMessageDecoder {
public:
    static constexpr int kMaxMessagesPerPass = 50;

    // Over the console's from-console channel (null: nothing to read), handing each message to the
    // handlers (null: messages are read and dropped).
    CConsoleMessageDecoder(CGenericCommunicationsDevice* fromConsole, ConsoleMessageHandlers* handlers);

    // Reads while messages wait, up to maxMessages; never waits for one. True when at least one
    // was read. A link failure is thrown as CGenericCommunicationsDeviceError.
    bool DecodeMessages(int maxMessages = kMaxMessagesPerPass);
    // One message as read. False when the message ends the call (a Rev/Aux ID beyond the
    // panels): nothing after it is read in this call.
    bool Decode(ConsoleMessage& message);
    // Whether the message, as read, ends the call.
    static bool EndsCall(std::span<const std::uint8_t> message);

    std::uint64_t GetMessageCount() const { return m_nMessages.load(); }

private:
    bool DecodeQueued(int maxMessages);

    CGenericCommunicationsDevice* m_pFromConsole;
    CFromConsoleQueue* m_pQueue;  // the from-console device when it is the queue
    ConsoleMessageHandlers* m_pHandlers = nullptr;
    std::atomic<std::uint64_t> m_nMessages{0};
};

}  // namespace korvane
