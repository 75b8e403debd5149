/*
 * Works out, once per process, offsets that move the suite's ports without two suites sharing one,
 * then takes the first whose name can be bound. The bound socket is the lease: it is never
 * listened on, and closing it frees the offset for the next process.
 */
#include "testkit/PortLease.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

namespace korvane::testkit {

namespace {

// Every base port the suite opens, TCP or UDP.
std::set<int> suitePorts() {
    std::set<int> ports;
    for (int p = 1000; p < 1032; ++p) ports.insert(p);  // console-link data and service
    ports.insert({1911, 1912, 5100, 6050});
    for (int p = 5500; p < 5512; ++p) ports.insert(p);
    for (int p = 6020; p < 6040; ++p) ports.insert(p);   // PC clients
    for (int p = 21928; p < 21960; ++p) ports.insert(p); // network MIDI
    return ports;
}

// The highest suite port is 21959, and 21959 + 10807 = 32766 stays below 32768.
constexpr int kHighestOffset = 32768 - 21960 - 1;  // keep clear of the ephemeral range

}  // namespace

const std::vector<int>& PortLease::offsets() {
    static const std::vector<int> table = [] {
        const std::set<int> ports = suitePorts();
        std::set<int> differences;
        for (int a : ports)
            for (int b : ports) differences.insert(a - b);
        std::vector<int> chosen{0};
        for (int candidate = 1; candidate <= kHighestOffset; ++candidate) {
            // Offsets x and y clash when a + x = b + y for two suite ports, so when x - y is one
            // of the differences. Offset 1 is refused against 0, since 1911 + 1 = 1912.
            const bool clear = std::all_of(chosen.begin(), chosen.end(), [&](int taken) {
                return differences.count(candidate - taken) == 0;
            });
            if (clear) chosen.push_back(candidate);
        }
        chosen.erase(chosen.begin());  // 0 is the real suite
        return chosen;
    }();
    return table;
}

PortLease::PortLease() {
    for (int candidate : offsets()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "korvane-port-lease-" + std::to_string(candidate);
        std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract namespace
        // Counts only the bytes used: in an abstract name, trailing zeros would be part of the
        // name.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            m_fd = fd;
            m_offset = candidate;
            return;
        }
        ::close(fd);
    }
    throw std::runtime_error("no free port offset for this test");
}

PortLease::PortLease(PortLease&& other) noexcept : m_offset(other.m_offset), m_fd(other.m_fd) {
    // The moved-from lease must not close the socket.
    other.m_fd = -1;
}

PortLease::~PortLease() {
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace korvane::testkit
