#pragma once
// Stands in for the PC client: installs itself as the PC sender's sink and keeps every message,
// the tag number apart from its fields.

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "mixengine/events/PcSender.h"

namespace korvane::enginetest {

class PcCapture {
public:
    struct Message {
        std::uint8_t tag;
        std::vector<std::uint8_t> body;  // the bytes after the tag number
    };

    // onMessage, when given, sees each message as it comes (on the sender's thread), as a client
    // taking a piece from the block buffer would.
    explicit PcCapture(CPcSender& sender, std::function<void(const Message&)> onMessage = nullptr)
        : m_Sender(sender), m_OnMessage(std::move(onMessage)) {
        m_Sender.SetSink([this](std::span<const std::uint8_t> message) {
            Message m{message[0], std::vector<std::uint8_t>(message.begin() + 1, message.end())};
            if (m_OnMessage) m_OnMessage(m);
            std::lock_guard lock(m_Lock);
            m_Messages.push_back(std::move(m));
        });
    }
    ~PcCapture() { m_Sender.SetSink(nullptr); }
    PcCapture(const PcCapture&) = delete;
    PcCapture& operator=(const PcCapture&) = delete;

    std::vector<Message> Messages() const {
        std::lock_guard lock(m_Lock);
        return m_Messages;
    }
    void Clear() {
        std::lock_guard lock(m_Lock);
        m_Messages.clear();
    }

private:
    CPcSender& m_Sender;
    std::function<void(const Message&)> m_OnMessage;
    mutable std::mutex m_Lock;
    std::vector<Message> m_Messages;
};

}  // namespace korvane::enginetest
