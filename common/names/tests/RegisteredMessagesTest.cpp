/*
 * Checks which window messages each program registers and that the numbers agree between programs.
 * A RegisteredMessages object is built for a program, and each of its fields holds either the bus
 * number of a name or nothing. The kMembers table ties each name to its field, so the tests can
 * walk the fields in a loop. The last test starts a child process to show that two processes get
 * the same number for one name.
 */
#include "common/names/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/names/WindowMessageNames.h"
#include "platform/bus/MessageBus.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::RegisteredMessages;
using korvane::platform::MessageBus;
using korvane::testkit::ChildProcess;
using korvane::testkit::ScopedSuite;
using Program = RegisteredMessages::Program;
namespace MessageName = korvane::MessageName;

namespace {

struct Member {
    std::string_view name;
    // A pointer to member, so that one table row can read the same field from the objects of
    // different programs.
    RegisteredMessages::Number RegisteredMessages::*number;
};

// A new message needs a row here, because the loops below see only the fields in this table.
const std::vector<Member> kMembers = {
    {MessageName::msgServiceControl, &RegisteredMessages::msgServiceControl},
    {MessageName::msgShowHideAssign, &RegisteredMessages::msgShowHideAssign},
    {MessageName::msgToAssign, &RegisteredMessages::msgToAssign},
    {MessageName::msgShowHideHUI, &RegisteredMessages::msgShowHideHUI},
    {MessageName::msgShowHideQ290, &RegisteredMessages::msgShowHideQ290},
    {MessageName::msgShowHideQ290PRE, &RegisteredMessages::msgShowHideQ290PRE},
    {MessageName::msgKorvaneRKControl, &RegisteredMessages::msgKorvaneRKControl},
    {MessageName::msgHereAreThePmapMessages, &RegisteredMessages::msgHereAreThePmapMessages},
    {MessageName::msgZetConsoleLoopIsStrolling, &RegisteredMessages::msgZetConsoleLoopIsStrolling},
    {MessageName::msgZetShowTBIcons, &RegisteredMessages::msgZetShowTBIcons},
    {MessageName::TimecodeMessage, &RegisteredMessages::TimecodeMessage},
    {MessageName::FROMBravikMessage, &RegisteredMessages::FROMBravikMessage},
};

// Spelled out instead of taken from MessageName, so that a changed constant no longer matches its
// expected text. The texts are not always the field names: msgHereAreThePmapMessages is registered
// without its msg prefix.
constexpr std::string_view kShared[] = {"msgServiceControl",      "msgShowHideAssign",
                                        "msgToAssign",            "msgShowHideHUI",
                                        "msgShowHideQ290",        "msgShowHideQ290PRE",
                                        "msgKorvaneRKControl",    "HereAreThePmapMessages",
                                        "Zet Console Loop is strolling", "Zet Show TB Icons"};

// Returns the ten common names plus the extra ones. The set holds views, so the texts passed in
// must outlive it; string literals do.
std::set<std::string_view> shared(std::initializer_list<std::string_view> more = {}) {
    std::set<std::string_view> names(std::begin(kShared), std::end(kShared));
    names.insert(more.begin(), more.end());
    return names;
}

TEST(RegisteredMessages, EachProgramRegistersItsNamesAndNoOthers) {
    ScopedSuite suite;
    const struct {
        std::string_view program;
        Program which;
        std::set<std::string_view> names;
    } cases[] = {
        {"DeskScreen", Program::DeskScreen, shared({"TimecodeMessage", "FROMBravikMessage"})},
        {"DeskEngine", Program::DeskEngine, shared({"TimecodeMessage"})},
        {"SuiteLauncher", Program::SuiteLauncher, shared()},
        {"SuiteUpdater", Program::SuiteUpdater, shared()},
        {"HuiLink", Program::HuiLink, shared()},
        {"LogicLink", Program::LogicLink, shared()},
        {"NuendoLink", Program::NuendoLink, shared()},
        {"PreampLink", Program::PreampLink, shared()},
        {"PreampHuiLink", Program::PreampHuiLink, shared()},
        {"MixEngine", Program::MixEngine, {"Zet Show TB Icons", "Zet Console Loop is strolling"}},
        {"DeskLcd", Program::DeskLcd, {"Zet Show TB Icons", "Zet Console Loop is strolling"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const RegisteredMessages messages(c.which);
        for (const Member& member : kMembers) {
            const RegisteredMessages::Number& number = messages.*member.number;
            // Fails in both directions: when an expected name was not registered, and when a
            // program registered one it should not have.
            ASSERT_EQ(number.has_value(), c.names.count(member.name) == 1) << member.name;
            if (number) {
                // Registering a name again must give the number it already has, so this proves
                // that the field holds the number of its own name and not that of a neighbour.
                EXPECT_EQ(*number, MessageBus::registerMessage(member.name)) << member.name;
            }
        }
    }
}

TEST(RegisteredMessages, ANameNotRegisteredMatchesNoMessage) {
    ScopedSuite suite;
    const RegisteredMessages screen(Program::DeskScreen);
    const RegisteredMessages mixEngine(Program::MixEngine);
    for (const Member& member : kMembers) {
        const RegisteredMessages::Number& theirs = screen.*member.number;
        const RegisteredMessages::Number& mine = mixEngine.*member.number;
        // DeskScreen registers all twelve names, which makes it the source of real numbers to
        // compare with.
        ASSERT_TRUE(theirs.has_value()) << member.name;
        if (!mine) {
            // An empty optional is unequal to every number, so a handler can compare an incoming
            // message with the field without first checking whether it was registered.
            EXPECT_FALSE(mine == *theirs) << member.name;
            // Zero is tested on its own because a plain integer field left at zero would match it.
            EXPECT_FALSE(mine == 0u) << member.name;
        }
    }
}

// Names compare ignoring case when numbers are handed out, so two names that differ only in
// case would share a number.
TEST(RegisteredMessages, EveryMessageHasANumberOfItsOwn) {
    ScopedSuite suite;
    const RegisteredMessages screen(Program::DeskScreen);
    std::set<std::uint32_t> numbers;
    std::set<std::string> folded;
    for (const Member& member : kMembers) {
        numbers.insert((screen.*member.number).value());
        std::string name(member.name);
        // The parameter is unsigned char because tolower is undefined for negative values other
        // than EOF, which a plain char could hold.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        folded.insert(name);
    }
    // A set drops duplicates, so a size below the number of fields means that two messages share a
    // number or a folded name.
    EXPECT_EQ(numbers.size(), kMembers.size());
    EXPECT_EQ(folded.size(), kMembers.size());
}

// Runs in the child process as DeskEngine. The parent passes its number as decimal text in the
// first argument, and the exit code answers 0 for a match and 1 for a different or missing number.
KORVANE_CHILD_ROLE(engineTimecodeNumber) {
    const RegisteredMessages engine(Program::DeskEngine);
    return engine.TimecodeMessage && std::to_string(*engine.TimecodeMessage) == args.at(0) ? 0 : 1;
}

TEST(RegisteredMessages, DeskEngineAndDeskScreenMeetOnTheTimecodeMessage) {
    ScopedSuite suite;
    const RegisteredMessages screen(Program::DeskScreen);
    // The role name given here must be spelled like the one in KORVANE_CHILD_ROLE.
    ChildProcess engine("engineTimecodeNumber", {std::to_string(screen.TimecodeMessage.value())});
    EXPECT_EQ(engine.wait(), 0);
}

}  // namespace
