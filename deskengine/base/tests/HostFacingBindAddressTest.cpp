// Which address the engine's server for the embedded console host binds: the interface towards
// the host, and loopback whenever the host is on this computer or cannot be reached.

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskengine/base/EngineSettings.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

TEST(HostFacingBindAddressTest, TheHostIsThisComputerUntilAnOperatorSetsItsAddress) {
    testkit::ScopedSuite suite;  // no ports: nothing points the peers at this computer
    EXPECT_EQ(ReadEmbeddedHostAddress(), "127.0.0.1");
    CLocalMachineRegistryObject().WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "");
    EXPECT_EQ(ReadEmbeddedHostAddress(), "127.0.0.1");
    CLocalMachineRegistryObject().WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "10.1.2.3");
    EXPECT_EQ(ReadEmbeddedHostAddress(), "10.1.2.3");
}

TEST(HostFacingBindAddressTest, HostsOnThisComputerOrNowhereGetLoopback) {
    for (const char* host : {"LocalHost", "localhost", "", "127.0.0.1", "127.4.5.6", "0.0.0.0", "224.0.0.1"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(HostFacingBindAddress(host), "127.0.0.1");
    }
}

TEST(HostFacingBindAddressTest, AHostAtOneOfThisComputersAddressesIsReachedThroughThatAddress) {
    std::vector<std::string> own;
    ifaddrs* list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        own.emplace_back(text);
    }
    ::freeifaddrs(list);
    if (own.empty()) GTEST_SKIP() << "this computer has no address beside loopback";
    for (const std::string& address : own) {
        SCOPED_TRACE(address);
        EXPECT_EQ(HostFacingBindAddress(address), address);
    }
}

}  // namespace
}  // namespace korvane
