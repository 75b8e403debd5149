/*
 * Checks how the allow list is read from its setting, which peers it admits, and which of those it
 * counts as this computer. Tests of the configured list run inside a ScopedSuite: they write
 * machine settings through the registry store and only then build the list from them. Lists made
 * by parse() or only() need no settings, so those tests go without a suite.
 */
#include "platform/net/PeerAllowList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/net/TcpServer.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/LinuxSettings.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::PeerAllowList;
using korvane::platform::SocketAddress;

namespace {

// The port is arbitrary, since a list goes by address alone. The parse result is dereferenced
// unchecked, so pass only text that is a valid dotted address.
SocketAddress at(const char* dotted) { return *SocketAddress::parse(dotted, 4000); }

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test runs on without the setting.
void setMachineSetting(std::string_view name, const std::string& text) {
    using namespace korvane::platform;
    const auto created = RegistryStore::instance().createKey(Hive::LocalMachine, LinuxSettings::kKey);
    ASSERT_TRUE(created.key);
    created.key->setValue(std::string(name), RegistryValue::string(text));
}

void setAllowList(const std::string& text) { setMachineSetting(PeerAllowList::kSettingValue, text); }

}  // namespace

TEST(PeerAllowListTest, TheSettingNamesComputersByDottedAddressOnly) {
    struct Case {
        const char* text;
        std::vector<std::string> allowed;
        std::vector<std::string> rejected;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"10.0.0.7", {"10.0.0.7"}, {}},
        {" 10.0.0.7,10.0.0.8 ;\t192.168.1.2\n", {"10.0.0.7", "10.0.0.8", "192.168.1.2"}, {}},
        // A name would need a resolver the peer's owner controls; a net or a wildcard lets in
        // more than the owner wrote down. Each is refused as an entry.
        {"desk-pc,10.0.0.0/8,*,LocalHost,10.0.0.300,0x0a000001", {}, {"desk-pc", "10.0.0.0/8", "*", "LocalHost", "10.0.0.300", "0x0a000001"}},
        {",,10.1.2.3,,", {"10.1.2.3"}, {}},
    };
    for (const Case& c : cases) {
        const PeerAllowList::Parsed parsed = PeerAllowList::parse(c.text);
        std::vector<std::string> allowed;
        for (const std::uint32_t address : parsed.addresses) allowed.push_back(SocketAddress(address, 0).addressText());
        // Sorted as text, so the expected addresses above must be in text order too. Rejected
        // entries are compared unsorted, in the order the setting names them.
        std::sort(allowed.begin(), allowed.end());
        EXPECT_EQ(allowed, c.allowed) << c.text;
        EXPECT_EQ(parsed.rejected, c.rejected) << c.text;
    }
}

TEST(PeerAllowListTest, ThisComputerIsAlwaysServedAndTheSettingAddsComputers) {
    korvane::testkit::ScopedSuite suite;
    // Captures from before the lists are built, because building one is what logs a bad entry.
    korvane::testkit::EventLogCapture log;
    const PeerAllowList byDefault = PeerAllowList::thisComputerAndConfigured();
    EXPECT_TRUE(byDefault.allows(at("127.0.0.1")));
    EXPECT_FALSE(byDefault.allows(at("127.0.0.2"))) << "another loopback address is not where the suite's programs are";
    EXPECT_FALSE(byDefault.allows(at("10.0.0.7")));
    EXPECT_FALSE(byDefault.allows(at("0.0.0.0")));

    setAllowList("10.0.0.7, front-end");
    const PeerAllowList widened = PeerAllowList::thisComputerAndConfigured();
    EXPECT_TRUE(widened.allows(at("127.0.0.1")));
    EXPECT_TRUE(widened.allows(at("10.0.0.7")));
    EXPECT_FALSE(widened.allows(at("10.0.0.8")));
    // This computer's addresses come in their own order, which this machine's interfaces decide.
    EXPECT_TRUE(widened.describe().starts_with("10.0.0.7 and this computer (")) << widened.describe();
    EXPECT_NE(widened.describe().find("127.0.0.1"), std::string::npos) << widened.describe();
    EXPECT_TRUE(log.contains("\"front-end\", which is no IPv4 address")) << "a mistyped entry is told, not ignored";
}

// Which peer is this computer: the reserved places of a server and its log lines go by it.
TEST(PeerAllowListTest, ThisComputerIsItsOwnAddressesAndTheAddressTheServersAreBoundTo) {
    using korvane::platform::TcpServer;
    struct Case {
        const char* bindAddress;  // nullptr: not set
        const char* allowList;
        std::vector<const char*> own;
        std::vector<const char*> others;  // allowed, yet not this computer
        std::vector<const char*> refused;
    };
    const Case cases[] = {
        {nullptr, "", {"127.0.0.1"}, {}, {"127.0.0.2", "0.0.0.0"}},
        {nullptr, "127.0.0.2", {"127.0.0.1"}, {"127.0.0.2"}, {"127.0.0.3"}},
        {"127.0.0.2", "", {"127.0.0.1", "127.0.0.2"}, {}, {"127.0.0.3"}},
        {"127.0.0.2", "127.0.0.2, 127.0.0.3", {"127.0.0.1", "127.0.0.2"}, {"127.0.0.3"}, {"127.0.0.4"}},
        {"0.0.0.0", "", {"127.0.0.1"}, {}, {"0.0.0.0", "127.0.0.2"}},
        {"LocalHost", "", {"127.0.0.1"}, {}, {"127.0.0.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bindAddress ? c.bindAddress : "(not set)") + " / " + c.allowList);
        // Made anew for each case and before its settings are written, so that a null bindAddress
        // can mean a setting that is not there.
        korvane::testkit::ScopedSuite suite;
        if (c.bindAddress) setMachineSetting(TcpServer::kPeerBindAddressValue, c.bindAddress);
        setAllowList(c.allowList);
        const PeerAllowList list = PeerAllowList::thisComputerAndConfigured();
        for (const char* own : c.own) {
            EXPECT_TRUE(list.allows(at(own))) << own;
            EXPECT_TRUE(list.isThisComputer(at(own))) << own;
            EXPECT_TRUE(PeerAllowList::thisComputersAddresses().contains(at(own).address())) << own;
        }
        for (const char* other : c.others) {
            EXPECT_TRUE(list.allows(at(other))) << other;
            EXPECT_FALSE(list.isThisComputer(at(other))) << other;
        }
        for (const char* refused : c.refused) {
            EXPECT_FALSE(list.allows(at(refused))) << refused;
            EXPECT_FALSE(list.isThisComputer(at(refused))) << refused;
        }
        // Every address an interface of this computer has is this computer's.
        for (const std::uint32_t own : PeerAllowList::thisComputersAddresses())
            EXPECT_TRUE(list.isThisComputer(SocketAddress(own, 1))) << SocketAddress(own, 1).addressText();
    }
    EXPECT_FALSE(PeerAllowList::only(at("127.0.0.1")).isThisComputer(at("127.0.0.1")))
        << "a list of exact addresses serves those, with no share of this computer's";
}

TEST(PeerAllowListTest, OnlyOnePeerMeansThatAddressAlone) {
    const PeerAllowList host = PeerAllowList::only(at("10.0.0.9"));
    // The list was made from port 4000 and still admits port 1.
    EXPECT_TRUE(host.allows(*SocketAddress::parse("10.0.0.9", 1)));
    // Unlike the configured list, only() does not add loopback by itself.
    EXPECT_FALSE(host.allows(at("127.0.0.1")));
    EXPECT_EQ(PeerAllowList(std::set<std::uint32_t>{}).describe(), "nobody");
}
