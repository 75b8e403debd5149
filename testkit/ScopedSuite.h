#pragma once
// A suite of its own for one test: a fresh KORVANE_ROOT in a temporary folder and, when the
// test opens ports, a port offset that no other test running at the same time holds.

#include <filesystem>
#include <optional>
#include <string>

#include "testkit/PortLease.h"

namespace korvane::testkit {

class ScopedSuite {
public:
    enum class Ports { None, Leased };

    explicit ScopedSuite(Ports ports = Ports::None);
    ~ScopedSuite();
    ScopedSuite(const ScopedSuite&) = delete;
    ScopedSuite& operator=(const ScopedSuite&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    int portOffset() const { return m_lease ? m_lease->offset() : 0; }

private:
    std::filesystem::path m_root;
    std::optional<std::string> m_previousRoot;
    std::optional<std::string> m_previousOffset;
    std::optional<PortLease> m_lease;
};

}  // namespace korvane::testkit
