#include "platform/process/DesktopOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::DesktopOpener;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// PATH holds only the given folder while it lives.
class OnlyOnPath {
public:
    explicit OnlyOnPath(const fs::path& folder) {
        if (const char* path = std::getenv("PATH"); path != nullptr) m_old = path;
        setenv("PATH", folder.c_str(), 1);
    }
    ~OnlyOnPath() { setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

std::string textOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stand-in opener that writes each argument it was given on a line of its log.
fs::path installOpener(const fs::path& folder, const fs::path& log) {
    fs::create_directories(folder);
    const fs::path program = folder / "xdg-open";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

TEST(DesktopOpenerTest, TheOpenerGetsTheFileAsItsOnlyArgumentWithoutAShell) {
    ScopedSuite suite;
    const fs::path bin = suite.root() / "bin";
    const fs::path log = suite.root() / "opened.log";
    installOpener(bin, log);
    OnlyOnPath path(bin);
    // Nothing in the name is run or split.
    const fs::path file = suite.root() / "Diag log; $(touch pwned) 'x' `touch pwned2`.txt";
    std::ofstream(file) << "text";
    EXPECT_EQ(DesktopOpener::open(file), DesktopOpener::Outcome::Started);
    ASSERT_TRUE(korvane::testkit::eventually([&] { return textOf(log).find('\n') != std::string::npos; }, 20s));
    EXPECT_EQ(textOf(log), file.string() + "\n");
    EXPECT_FALSE(fs::exists(suite.root() / "pwned"));
    EXPECT_FALSE(fs::exists(bin / "pwned2"));
}

TEST(DesktopOpenerTest, AMissingFileOrOpenerStartsNothingAndSaysWhy) {
    ScopedSuite suite;
    const fs::path bin = suite.root() / "bin";
    fs::create_directories(bin);
    OnlyOnPath path(bin);
    const fs::path file = suite.root() / "log.txt";
    EXPECT_EQ(DesktopOpener::open(file), DesktopOpener::Outcome::NoFile);
    std::ofstream(file) << "text";
    EXPECT_EQ(DesktopOpener::open(file), DesktopOpener::Outcome::NoOpener) << "no xdg-open on PATH";
    // An opener that is not executable is none either.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(DesktopOpener::open(file), DesktopOpener::Outcome::NoOpener);
}

TEST(DesktopOpenerTest, AHookSeesTheRequestInsteadOfTheDesktop) {
    ScopedSuite suite;
    const fs::path file = suite.root() / "log.txt";
    std::ofstream(file) << "text";
    fs::path seen;
    DesktopOpener::setHook([&](const fs::path& f) {
        seen = f;
        return DesktopOpener::Outcome::Started;
    });
    EXPECT_EQ(DesktopOpener::open(file), DesktopOpener::Outcome::Started);
    DesktopOpener::setHook(nullptr);
    EXPECT_EQ(seen, file);
}

}  // namespace
