#pragma once
// DeskEngine's end of the console link for tests of what DeskScreen's windows send: it keeps, in
// order, every message sent, under the same rules as the socket (nothing taken while closed,
// nor an empty or oversized message). Header only, so every DeskScreen test program can use it.

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "common/wire/DataPacket.h"
#include "deskscreen/pages/PageSink.h"

namespace korvane::test {

class CMemoryPageSink : public CPageSink {
public:
    enum State { Open, Closed };
    CMemoryPageSink() = default;
    // A link with no engine on it until SetOpen(true).
    explicit CMemoryPageSink(State state) : m_bOpen(state == Open) {}

    bool Send(std::span<const std::uint8_t> payload) override {
        std::lock_guard lock(m_Lock);
        if (!m_bOpen || payload.empty() || payload.size() > static_cast<std::size_t>(CDataPacket::kMaxLength))
            return false;
        m_Sent.emplace_back(payload.begin(), payload.end());
        return true;
    }
    bool IsOpen() const override {
        std::lock_guard lock(m_Lock);
        return m_bOpen;
    }

    // Closed: every send fails and keeps nothing, as on a link with no DeskEngine.
    void SetOpen(bool open) {
        std::lock_guard lock(m_Lock);
        m_bOpen = open;
    }
    // The oldest message not yet taken; empty when none waits.
    std::vector<std::uint8_t> Next() {
        std::lock_guard lock(m_Lock);
        if (m_Sent.empty()) return {};
        std::vector<std::uint8_t> bytes = std::move(m_Sent.front());
        m_Sent.pop_front();
        return bytes;
    }
    bool Empty() const {
        std::lock_guard lock(m_Lock);
        return m_Sent.empty();
    }

private:
    mutable std::mutex m_Lock;
    std::deque<std::vector<std::uint8_t>> m_Sent;
    bool m_bOpen = true;
};

}  // namespace korvane::test
