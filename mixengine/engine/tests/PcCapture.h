#pragma once
// Stands in for the PC client: installs itself as the PC sender's sink and keeps every message,
// the tag number apart from its fields.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "mixengine/engine/PcSender.h"

namespace korvane::enginetest {

class PcCapture {
public:
    struct Message {
        std::uint8_t tag;
        std::vector<std::uint8_t> body;  // the bytes after the tag number
    };

    explicit PcCapture(CPcSender& sender) : m_Sender(sender) {
        m_Sender.SetSink([this](std::span<const std::uint8_t> message) {
            std::lock_guard lock(m_Lock);
            m_Messages.push_back({message[0], std::vector<std::uint8_t>(message.begin() + 1, message.end())});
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
    mutable std::mutex m_Lock;
    std::vector<Message> m_Messages;
};

}  // namespace korvane::enginetest
