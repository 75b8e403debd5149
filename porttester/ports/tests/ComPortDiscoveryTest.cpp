/*
 * Checks how port names are parsed and how the two lists are filled. Most cases hand
 * EnumerateComPortInterfaces a lambda as its source, so the ports, an empty result or a failure
 * are fixed by the test. The last case uses the platform's real port list with two simulated
 * ports, and so checks only what holds whatever else the machine has.
 */
#include "porttester/ports/ComPortDiscovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/SimulatedSerialPeer.h"

using namespace korvane;

TEST(ComPortDiscoveryTest, OnlyComFollowedByDigitsNamesAPort) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> number;
    };
    // 4294967299 is 2^32 + 3: it would wrap to 3 in 32 bits, so it shows that the range is checked
    // while the digits are read.
    const Case cases[] = {
        {"COM3", 3},     {"com7", 7},          {"Com12", 12},     {"COM255", 255}, {"COM", std::nullopt},
        {"COM3A", std::nullopt}, {"LPT1", std::nullopt}, {"COM 3", std::nullopt}, {"COM0", std::nullopt},
        {"COM256", std::nullopt}, {"COM4294967299", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ComPortNumberOf(c.name), c.number) << c.name;
}

TEST(ComPortDiscoveryTest, ListsThePresentPortsWithTheirDescriptionsInTheSystemsOrder) {
    // Both lists start with an entry that must be gone after the call.
    std::vector<std::uint32_t> numbers{99};
    std::vector<std::string> names{"stale"};
    const std::vector<platform::SerialPortInfo> present{
        {12, "COM12", "/dev/ttyS11", "/dev/ttyS11 (serial8250)"},
        {3, "COM3", "/r/dev/COM3", "simulated"},
        {5, "COM5", "/r/dev/COM5", ""},  // no description: listed with an empty name
        {9, "LPT1", "/dev/lp0", "printer"},
        {3, "COM3", "/dev/ttyUSB0", "second"},  // the same name twice: both listed
    };
    EXPECT_TRUE(EnumerateComPortInterfaces(numbers, names, [&] { return present; }));
    // LPT1 is dropped from both lists, so the descriptions after it still line up with their
    // numbers.
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{12, 3, 5, 3}));
    EXPECT_EQ(names, (std::vector<std::string>{"/dev/ttyS11 (serial8250)", "simulated", "", "second"}));

    // The lists still hold four ports from the call above; a search that finds none must clear
    // them and still return true.
    EXPECT_TRUE(EnumerateComPortInterfaces(numbers, names, [] { return std::vector<platform::SerialPortInfo>{}; }));
    EXPECT_TRUE(numbers.empty());
    EXPECT_TRUE(names.empty());
}

TEST(ComPortDiscoveryTest, ASearchThatCannotRunLeavesBothListsEmpty) {
    std::vector<std::uint32_t> numbers{3};
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(EnumerateComPortInterfaces(numbers, names, []() -> std::vector<platform::SerialPortInfo> {
        throw std::runtime_error("no port list");
    }));
    EXPECT_TRUE(numbers.empty());
    EXPECT_TRUE(names.empty());
}

TEST(ComPortDiscoveryTest, FindsTheSimulatedPortsOfTheSuiteRoot) {
    testkit::ScopedSuite suite;
    testkit::SimulatedSerialPeer com3(3);
    testkit::SimulatedSerialPeer com12(12);
    std::vector<std::uint32_t> numbers;
    std::vector<std::string> names;
    ASSERT_TRUE(EnumerateComPortInterfaces(numbers, names, [] { return platform::SerialPortList::ports(); }));
    // The machine's own serial devices may be listed as well; the suite's two are there.
    const auto at = [&](std::uint32_t n) { return std::find(numbers.begin(), numbers.end(), n) - numbers.begin(); };
    // at() gives numbers.size() for a number that is not listed. These must be ASSERTs, since the
    // index is used on names below.
    ASSERT_LT(at(3), static_cast<std::ptrdiff_t>(numbers.size()));
    ASSERT_LT(at(12), static_cast<std::ptrdiff_t>(numbers.size()));
    EXPECT_EQ(names[static_cast<std::size_t>(at(3))], "simulated");
    EXPECT_EQ(numbers.size(), names.size());
}
