/*
 * Puts a recording shell script in the place of the desktop opener and checks that a file name
 * full of shell characters arrives as one argument, and that a missing file or opener makes open()
 * return false.
 */
#include "platform/process/DesktopOpener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::DesktopOpener;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A file that does not exist yet reads as empty, which lets the test poll the log.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(DesktopOpenerTest, TheFileIsTheOpenersOneArgumentWhateverItsName) {
    korvane::testkit::ScopedSuite suite;
    const fs::path log = suite.root() / "opened.txt";
    const fs::path recorder = suite.root() / "recorder";
    {
        // The block closes the script before it is run: the text is flushed, and Linux refuses to
        // execute a file still open for writing.
        std::ofstream script(recorder);
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
    }
    ::chmod(recorder.c_str(), 0755);
    DesktopOpener::setProgram(recorder.string());

    const fs::path file = suite.root() / "Diagnostics Log; rm -rf $HOME `x`.txt";
    std::ofstream(file) << "text";
    ASSERT_TRUE(DesktopOpener::open(file));
    EXPECT_TRUE(korvane::testkit::eventually([&] { return !ReadAll(log).empty(); }, 20s));
    EXPECT_EQ(ReadAll(log), "1|" + file.string() + "\n");

    EXPECT_FALSE(DesktopOpener::open(suite.root() / "missing.txt")) << "no file, nothing started";
    DesktopOpener::setProgram((suite.root() / "no-such-opener").string());
    EXPECT_FALSE(DesktopOpener::open(file)) << "an opener that is not there";
    // The program setting is static, so the default is restored for later tests.
    DesktopOpener::setProgram({});
    EXPECT_EQ(DesktopOpener::program(), "xdg-open");
}
