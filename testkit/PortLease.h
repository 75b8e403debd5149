#pragma once
// A port offset held by this process alone while the lease lives. The offsets are chosen so
// that no port of one offset's suite equals a port of another's, and all stay below the
// kernel's ephemeral range. Holding is a bind of an abstract Unix socket named after the
// offset: atomic between processes and freed by the kernel when a test dies.

#include <vector>

namespace korvane::testkit {

class PortLease {
public:
    PortLease();  // takes the first free offset; throws when all are held
    ~PortLease();
    PortLease(PortLease&& other) noexcept;
    PortLease& operator=(PortLease&&) = delete;
    PortLease(const PortLease&) = delete;

    int offset() const { return m_offset; }

    // Every offset a lease can hand out, in order; the real suite's 0 is never among them.
    static const std::vector<int>& offsets();

private:
    int m_offset = 0;
    int m_fd = -1;
};

}  // namespace korvane::testkit
