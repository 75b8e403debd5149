/*
 * Runs power actions against harmless shell scripts and checks what was started and which outcome
 * came back. A test writes a script, stores its path in the machine's registry setting, performs
 * an action and then reads the record to which each run of the script appends one line. The record
 * thus shows whether a program ran, how often and with which arguments, while the outcome tells a
 * missing setting from a failed run. The setting and the record last for the whole test, so later
 * checks compare against everything recorded so far.
 */
#include "platform/system/PowerActions.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::platform;
namespace fs = std::filesystem;

namespace {

class PowerActionsTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    // Initialised from suite, so it has to be declared after it.
    fs::path record = suite.root() / "record";

    // A command that writes its argument count and arguments to the record, and exits with code.
    fs::path script(const std::string& fileName, int code = 0) {
        const fs::path path = suite.root() / fileName;
        // "$*" joins the arguments with spaces, so the count from "$#" is needed to tell one
        // argument from several: a single "reboot" gives "1|reboot". The stream closes at the end
        // of the statement; a script still open for writing could not be executed.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$*\" >> '" << record.string() << "'\nexit "
                            << code << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // Replaces the setting of an earlier call. A failed assertion here leaves only this function,
    // and the test goes on.
    void configure(const std::string& command) {
        const auto key = RegistryStore::instance().createKey(Hive::LocalMachine, PowerActions::kSettingKey).key;
        ASSERT_TRUE(key);
        ASSERT_EQ(key->setValue(PowerActions::kSettingValue, RegistryValue::string(command)), RegistryStatus::Ok);
    }

    // Gives an empty string while no script has run, as the record does not exist yet.
    std::string recorded() const {
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace

TEST_F(PowerActionsTest, WithoutTheSettingNothingIsPerformed) {
    EXPECT_EQ(PowerActions::reboot(), PowerActions::Outcome::NotConfigured);
    // A key without the value, or an empty value, is no setting either.
    RegistryStore::instance().createKey(Hive::LocalMachine, PowerActions::kSettingKey);
    EXPECT_EQ(PowerActions::powerOff(), PowerActions::Outcome::NotConfigured);
    configure("");
    EXPECT_EQ(PowerActions::powerOff(), PowerActions::Outcome::NotConfigured);
    // The setting belongs to the machine: HKCU does not count.
    RegistryStore::instance()
        .createKey(Hive::CurrentUser, PowerActions::kSettingKey)
        .key->setValue(PowerActions::kSettingValue, RegistryValue::string(script("power").string()));
    EXPECT_EQ(PowerActions::reboot(), PowerActions::Outcome::NotConfigured);
    // The script under HKCU would work if it were started, so the absent record proves that it was
    // not.
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(PowerActionsTest, TheCommandGetsTheActionAsItsOnlyArgument) {
    configure(script("power").string());
    const struct {
        PowerActions::Action action;
        const char* line;
    } cases[] = {
        {PowerActions::Action::Reboot, "1|reboot\n"},
        {PowerActions::Action::PowerOff, "1|poweroff\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_EQ(PowerActions::perform(c.action), PowerActions::Outcome::Performed) << c.line;
        expected += c.line;
        // Compared with the sum of all lines so far, which also shows that each action ran the
        // command exactly once.
        EXPECT_EQ(recorded(), expected);
    }
}

TEST_F(PowerActionsTest, ShellCharactersInTheSettingAreNotInterpreted) {
    // A shell would run "power" (which does not exist) and then the rest as commands.
    const fs::path odd = script("power; touch hacked $(touch hacked2) `touch hacked3` | x & y");
    configure(odd.string());
    EXPECT_EQ(PowerActions::reboot(), PowerActions::Outcome::Performed);
    EXPECT_EQ(recorded(), "1|reboot\n");

    // A shell would run the probe after the missing program; without one nothing runs.
    const fs::path probe = script("probe");
    // Each setting is taken whole as the path of one program, and no file has such a name. Split
    // at the space, the last one would run the probe.
    for (const std::string& setting : {(suite.root() / "missing").string() + "; " + probe.string(),
                                       (suite.root() / "missing").string() + " && " + probe.string(),
                                       probe.string() + " extra"}) {
        configure(setting);
        EXPECT_EQ(PowerActions::reboot(), PowerActions::Outcome::Failed) << setting;
    }
    EXPECT_EQ(recorded(), "1|reboot\n");
    // These names are relative, so a shell would have made the files in the working folder of the
    // test.
    for (const char* trace : {"hacked", "hacked2", "hacked3"}) EXPECT_FALSE(fs::exists(trace)) << trace;
}

TEST_F(PowerActionsTest, ACommandThatCannotRunOrFailsIsReportedAsFailed) {
    // A valid script that lacks only the execute permission, which a stream does not give to the
    // files it makes.
    const fs::path notExecutable = suite.root() / "plain";
    std::ofstream(notExecutable) << "#!/bin/sh\nexit 0\n";
    const struct {
        std::string setting;
        const char* why;
    } cases[] = {
        {script("refuses", 3).string(), "exits non-zero"},
        {(suite.root() / "absent").string(), "does not exist"},
        {notExecutable.string(), "is not executable"},
        {"power", "is not an absolute path"},
    };
    // The script that exits with 3 does run, so Performed needs an exit code of zero and not just
    // a successful start.
    for (const auto& c : cases) {
        configure(c.setting);
        EXPECT_EQ(PowerActions::powerOff(), PowerActions::Outcome::Failed) << c.why;
    }
}
