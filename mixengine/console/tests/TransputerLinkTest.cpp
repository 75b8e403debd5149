/*
 * Checks how link objects in one process share a transport, how a process-wide marker keeps a
 * second process off the console link, and how typed values travel over it. Most tests write the
 * link settings, start a simulator that plays the console's end, and then construct a link object,
 * whose constructor does the attaching. The typed-data test skips all this and hands the link a
 * scripted device. User counts and devices are kept per link number rather than per object, so the
 * tests use inner scopes to let destructors detach before the counts are checked.
 */
#include "mixengine/console/TransputerLink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "framework/dialogs/MessageBox.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/sync/NamedLock.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/consolelink/ScriptedLinkDevice.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::ConsoleLinkSimulator;
using testkit::ManualTime;
using testkit::ScopedSuite;
using testkit::ScriptedLinkDevice;
using testkit::thrownCode;
using Code = CGenericCommunicationsDeviceError::ErrorCode;
using State = ConsoleLinkSimulator::State;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr auto kWait = 20s;

// Entry 0 (the file server) on link 0 and entry 1 (automation) on link 1, both over TCP.
void WriteLinkSettings(int type0 = ServerSettings::SocketLinkType, bool loopback0 = false) {
    ServerSettings settings;
    // The settings are read first and written back whole, so fields not assigned below keep their
    // values; entry 1's loopback flag is one of them.
    ReadServerSettings(settings);
    settings.LinkType[0] = type0;
    settings.LinkType[1] = ServerSettings::SocketLinkType;
    settings.LinkLoopback[0] = loopback0;
    WriteServerSettings(settings);
}

// A missing value and a recorded 0 both come back as 0, so a caller that must tell them apart
// cannot use this helper.
std::uint32_t RecordedOwner() {
    std::uint32_t owner = 0;
    CLocalMachineRegistryObject().ReadDword(CTransputerLink::kOwnerKey, CTransputerLink::kOwnerValue, owner, 0);
    return owner;
}

// Puts the process's own refusal in place for one test.
struct RecordedRefusals {
    // Holds one entry per refusal, in call order, so a comparison with the whole vector also
    // checks how often the handler ran.
    std::vector<std::uint32_t> owners;
    RecordedRefusals() {
        // The lambda captures this, so the object has to stay where it was built for as long as
        // the handler is installed.
        CTransputerLink::SetLinkTakenHandler([this](std::uint32_t owner) { owners.push_back(owner); });
    }
    // Taking the handler out here keeps a later attach from calling a lambda whose vector is
    // already gone.
    ~RecordedRefusals() { CTransputerLink::SetLinkTakenHandler(nullptr); }
};

TEST(TransputerLinkTest, LinkObjectsOfOneProcessShareOneTransportUntilTheLastDetaches) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    WriteLinkSettings();
    ConsoleLinkSimulator server(0);
    {
        CTransputerLink first(0);
        ASSERT_TRUE(first.IsOpen());
        CTransputerLink second(0);
        EXPECT_EQ(CTransputerLink::UsersOf(0), 2);
        // The simulator answers tag 65 with 24. Writing through one object and reading the answer
        // through the other works only if both sit on the same connection.
        first.WriteTag(65);
        std::uint8_t answer = 0;
        second.ReadTag(answer);
        EXPECT_EQ(answer, 24) << "what one object sends, the other reads: one connection";
        EXPECT_EQ(server.state().dataConnections, 1u);

        // Detaching by hand takes the count from 2 to 1. The destructor of first still runs at the
        // end of the scope and must not count down again, or the transport would be taken from
        // second too early.
        first.Detach();
        EXPECT_EQ(first.GetLinkNumber(), -1);
        EXPECT_TRUE(second.IsOpen()) << "the other object keeps the transport";
        EXPECT_EQ(CTransputerLink::UsersOf(0), 1);
    }
    // The end of the scope detached second, the last user, which is what removes the device.
    EXPECT_EQ(CTransputerLink::UsersOf(0), 0);
    EXPECT_FALSE(CTransputerLink::HasDevice(0));
    // The simulator sees the connection close on its own side, so the test waits for that state
    // instead of reading it once.
    EXPECT_TRUE(server.waitFor([](const State& s) { return !s.dataConnected; }, kWait));
}

TEST(TransputerLinkTest, TheTransportsCreatorHoldsTheMarkerUntilItDetaches) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    WriteLinkSettings();
    ConsoleLinkSimulator server(0);
    EXPECT_FALSE(platform::NamedLock::isHeld(CTransputerLink::kOwnershipLockName));
    // Construction order matters: the first object on the link makes the transport and with it
    // takes the marker, while user merely joins.
    CTransputerLink creator(0);
    CTransputerLink user(0);
    EXPECT_TRUE(platform::NamedLock::isHeld(CTransputerLink::kOwnershipLockName));
    EXPECT_EQ(RecordedOwner(), static_cast<std::uint32_t>(::getpid()));
    // One of two users leaves here. The marker is tied to the object that made the transport, not
    // to the user count, so it is released although the count is still 1.
    creator.Detach();
    EXPECT_FALSE(platform::NamedLock::isHeld(CTransputerLink::kOwnershipLockName))
        << "the marker goes with its creator, although the other object still talks on the link";
    EXPECT_TRUE(user.IsOpen());
    EXPECT_EQ(RecordedOwner(), static_cast<std::uint32_t>(::getpid())) << "the recorded owner stays";
}

TEST(TransputerLinkTest, AnotherLiveOwnerRefusesTheLinkAndAnUnrecordedOneDoesNot) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> recorded;  // nullopt: no value
        bool held;
        bool refused;
    };
    // The number only has to differ from this process's id. No such process needs to run, because
    // a live owner is represented by the held lock.
    const auto other = static_cast<std::uint32_t>(::getpid()) + 100000;
    // Refusal needs both conditions at once: the marker is held, and the recorded owner is neither
    // 0 nor this process. Each of the last four rows breaks one of them.
    const Case cases[] = {
        {"marker held, another process recorded", other, true, true},
        {"marker held, owner 0", 0u, true, false},
        {"marker held, no owner recorded", std::nullopt, true, false},
        {"marker held, this process recorded", static_cast<std::uint32_t>(::getpid()), true, false},
        {"no marker (the owner has ended), another process recorded", other, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        ManualTime time;
        WriteLinkSettings();
        ConsoleLinkSimulator server(0);
        // This tests whether a value is present, not whether it is nonzero: the owner 0 case does
        // write a 0, while the nullopt case writes nothing.
        if (c.recorded) {
            CLocalMachineRegistryObject().WriteDword(CTransputerLink::kOwnerKey, CTransputerLink::kOwnerValue,
                                                     *c.recorded);
        }
        // The lock object exists in each case but is locked only where the case asks for it. It is
        // declared before the link, so it outlives the attach it has to influence.
        platform::NamedLock held(CTransputerLink::kOwnershipLockName);
        if (c.held) {
            ASSERT_TRUE(held.tryLockShared());
        }
        // The refusal is raised from inside the link's constructor, so the handler has to be in
        // place before the next line.
        RecordedRefusals refusals;
        CTransputerLink link(0);
        // A refusal passes on the recorded owner's id exactly once; an accepted attach leaves the
        // vector empty.
        EXPECT_EQ(refusals.owners, c.refused ? std::vector<std::uint32_t>{other} : std::vector<std::uint32_t>{});
        if (!c.refused) {
            // An accepted attach overwrites whatever was recorded, including the other process's
            // id in the case without a marker.
            EXPECT_EQ(RecordedOwner(), static_cast<std::uint32_t>(::getpid())) << "now the owner";
        }
    }
}

KORVANE_CHILD_ROLE(attachConsoleLink) {
    // The refusal's box is answered; the process then ends with the refusal's exit code.
    CMessageBox::SetAnswerer([](const MessageBoxRequest& request) -> std::optional<int> {
        if (request.text != CTransputerLink::kLinkTakenText || request.caption != "Error") return 3;
        return IDOK;
    });
    CTransputerLink link(0);
    // Reached when the constructor returns, so exit code 0 stands for an attach that was not
    // refused.
    return 0;
}

TEST(TransputerLinkTest, ASecondProcessIsRefusedWhileTheOwnerLives) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    WriteLinkSettings();
    ConsoleLinkSimulator server(0);
    {
        CTransputerLink owner(0);
        ASSERT_TRUE(owner.IsOpen());
        // The child starts while owner is still in scope and holds the marker, and the recorded id
        // is the parent's, which to the child is another process.
        testkit::ChildProcess second("attachConsoleLink");
        EXPECT_EQ(second.wait(), 255);
    }
    // The parent's id is still recorded at this point, but the marker went with owner, so the
    // record alone does not refuse the child.
    testkit::ChildProcess later("attachConsoleLink");
    EXPECT_EQ(later.wait(), 0) << "once the owner let go, the next process takes the link";
    // The child has ended by now; its id stays recorded, just as the parent's did before.
    EXPECT_EQ(RecordedOwner(), static_cast<std::uint32_t>(later.pid()));
}

TEST(TransputerLinkTest, AnAttachThatMakesNoTransportReportsTheLinkClosed) {
    struct Case {
        const char* what;
        int type;
        bool loopback;
    };
    const Case cases[] = {{"entry looped back", ServerSettings::SocketLinkType, true},
                          {"link type neither 4 nor 8", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        WriteLinkSettings(c.type, c.loopback);
        {
            CTransputerLink link(0);
            // The constructor does not throw when it makes no transport. The failure shows in
            // IsOpen, and as a link error on the first read or write.
            EXPECT_FALSE(link.IsOpen());
            EXPECT_FALSE(CTransputerLink::HasDevice(0));
            std::uint8_t byte = 0;
            EXPECT_EQ(thrownCode([&] { link.ReadByte(byte); }), Code::GenericLinkError);
            EXPECT_EQ(thrownCode([&] { link.WriteTag(31); }), Code::GenericLinkError);
        }
        // An object without a transport must still be counted down when it goes; otherwise the
        // link would seem in use to later attaches.
        EXPECT_EQ(CTransputerLink::UsersOf(0), 0) << "the count comes back down";
    }
}

TEST(TransputerLinkTest, ALinkNoEntryNamesUsesTheFileServerType) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    WriteLinkSettings();
    ConsoleLinkSimulator server(14);
    // The helper sets up entries for links 0 and 1, so link 14 depends on entry 0's socket type to
    // reach its simulator.
    CTransputerLink link(14);
    EXPECT_TRUE(link.IsOpen());
    // The number is rejected by an exception from the constructor, so no object exists whose
    // destructor could correct a count afterwards.
    EXPECT_THROW(CTransputerLink(16), std::out_of_range);
    EXPECT_EQ(CTransputerLink::UsersOf(14), 1) << "the refused number counted nothing";
}

TEST(TransputerLinkTest, TypedReadsAndWritesAreLittleEndianAndShortReadsThrow) {
    // Traced in order: 1 and 2 are the bools, 34 12 is 0x1234, 78 56 34 12 is 0x12345678, FF FF is
    // -1, the next eight bytes are the ints 1 and 2, and a lone 9 is left for the read that must
    // fail.
    auto device = std::make_unique<ScriptedLinkDevice>(
        Bytes{1, 2, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0, 9});
    // The reference is taken before the pointer is moved away. The link owns the device from then
    // on, so script is valid as long as link lives.
    ScriptedLinkDevice& script = *device;
    CTransputerLink link(std::move(device));
    bool one = false;
    // Starts as true so that the false expected below has to come from the read.
    bool two = true;
    link.ReadBool(one);
    link.ReadBool(two);
    EXPECT_TRUE(one);
    EXPECT_FALSE(two) << "only the byte 1 is true";
    std::int16_t s = 0;
    link.ReadShort(s);
    EXPECT_EQ(s, 0x1234);
    std::int32_t i = 0;
    link.ReadInt(i);
    EXPECT_EQ(i, 0x12345678);
    link.ReadShort(s);
    EXPECT_EQ(s, -1);
    std::int32_t pair[2] = {};
    link.ReadInts(pair, 2);
    EXPECT_EQ(pair[0], 1);
    EXPECT_EQ(pair[1], 2);
    std::int32_t cut = 0;
    EXPECT_EQ(thrownCode([&] { link.ReadInt(cut); }), Code::GenericLinkError) << "one byte left of four";

    link.WriteBool(true);
    link.WriteBool(false);
    link.WriteShort(-2);
    link.WriteInt(0x01020304);
    const std::int32_t words[2] = {5, -1};
    link.WriteInts(words, 2);
    // The low byte goes first: -2 becomes FE FF, 0x01020304 becomes 4 3 2 1, and -1 becomes four
    // FF bytes. The array is written as its bare elements, with no count before them.
    EXPECT_EQ(script.Written(), (Bytes{1, 0, 0xFE, 0xFF, 4, 3, 2, 1, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(TransputerLinkTest, ResetAllLinksLeavesTheLinksAloneWhileAConsoleProgramsWindowExists) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    WriteLinkSettings();
    ConsoleLinkSimulator server0(0);
    ConsoleLinkSimulator server1(1);
    // Counts the clear requests a simulator has received, so that a link reset twice would not
    // pass for one reset once.
    const auto clears = [](const State& state) {
        unsigned n = 0;
        for (const auto& request : state.serviceRequests)
            if (request.code == ConsoleLinkSimulator::kLinkControl0) ++n;
        return n;
    };
    // While this window is registered, ResetAllLinks must return without opening a connection to
    // either simulator.
    const platform::WindowHandle window = platform::WindowDirectory::add("MixEngineUniqueClass", "MixEng Hidden Window");
    CTransputerLink::ResetAllLinks();
    EXPECT_EQ(server0.state().dataConnections + server1.state().dataConnections, 0u);
    platform::WindowDirectory::remove(window);

    std::uint64_t elapsed = 0;
    // The reset runs while the fixture moves the manual clock; elapsed is required by the call and
    // not examined here.
    time.runWhileTimeMoves(
        [] {
            CTransputerLink::ResetAllLinks();
            return 0;
        },
        elapsed);
    EXPECT_TRUE(server0.waitFor([&](const State& s) { return clears(s) == 1; }, kWait));
    EXPECT_TRUE(server1.waitFor([&](const State& s) { return clears(s) == 1; }, kWait));
    // The reset must not leave a user behind on either link, or a later attach would join a
    // transport instead of making its own.
    EXPECT_EQ(CTransputerLink::UsersOf(0) + CTransputerLink::UsersOf(1), 0);
}

}  // namespace
}  // namespace korvane
