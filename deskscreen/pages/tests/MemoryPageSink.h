#pragma once
// DeskEngine's end of the console link for page tests: it keeps, in order, every message a page
// sent, under the same rules as the socket (nothing taken while closed, nor an empty or
// oversized message).

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "deskscreen/pages/PageSink.h"

namespace korvane::test {

class CMemoryPageSink : public CPageSink {
public:
    bool Send(std::span<const std::uint8_t> payload) override;
    bool IsOpen() const override;

    // Closed: every send fails and keeps nothing, as on a link with no DeskEngine.
    void SetOpen(bool open);
    // The oldest message not yet taken; empty when none waits.
    std::vector<std::uint8_t> Next();
    bool Empty() const;

private:
    mutable std::mutex m_Lock;
    std::deque<std::vector<std::uint8_t>> m_Sent;
    bool m_bOpen = true;
};

}  // namespace korvane::test
