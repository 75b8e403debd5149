#pragma once
// What a link handler refused from its peer (a packet too short, of the wrong length, or with a
// port, unit or slot out of range), as an event-log warning naming the link and the reason. A
// peer that sends nothing but refused packets is seen without flooding the log: after one
// warning the next comes at the earliest kQuietMs later and says how many went unlogged.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

class CRefusedPacketLog {
public:
    static constexpr std::uint64_t kQuietMs = 1000;

    explicit CRefusedPacketLog(std::string link) : m_strLink(std::move(link)) {}

    // Reports one refused packet at suite-clock time nowMs; true when it was logged.
    bool Report(std::string_view reason, std::uint64_t nowMs);
    std::uint64_t GetRefusedCount() const { return m_nRefused; }

private:
    std::string m_strLink;
    std::uint64_t m_nRefused = 0;
    std::uint64_t m_nUnlogged = 0;
    bool m_bLogged = false;
    std::uint64_t m_qwLastLogged = 0;
};

}  // namespace korvane
