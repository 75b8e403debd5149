// The console-sim program, run as ./run and the cross-program tests run it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/RegistryStore.h"
#include "platform/serial/SerialPort.h"
#include "testkit/fixtures/RunningProgram.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::ReadTimeouts;
using korvane::platform::SerialPort;
using korvane::testkit::RunningProgram;
using korvane::testkit::ScopedSuite;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Runs the program through its whole life: its start lines, one question and answer over a real
// port, the stop, and the removal of the port's entry. With the two registry values set below,
// link 2 is expected on COM15, while link 14 is on COM1.
TEST(ConsoleSimProgramTest, ServesTheDeskUntilToldToStop) {
    ScopedSuite suite;
    // The engine's ports moved by two, as a configured offset moves them.
    const auto key = korvane::platform::RegistryStore::instance()
                         .createKey(korvane::platform::Hive::CurrentUser, "Software\\ZETVELK\\Korvane")
                         .key;
    key->setValue("NewComPort1", korvane::platform::RegistryValue::dword(0));
    key->setValue("ComPort", korvane::platform::RegistryValue::dword(2));
    const fs::path desk = suite.root() / "my.desk";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program is started on it.
    std::ofstream(desk) << "link 2\npanel id=9 type=Monitor mode=1\npanel id=8 type=Faders\n";

    RunningProgram program("console-sim", {desk.string()});
    std::vector<std::string> lines;
    // The program prints one line for each of its 15 links, those without panels included.
    for (int n = 0; n < 15; ++n) lines.push_back(program.line());
    EXPECT_EQ(lines[0], "link 0 (Ch Left / Mtr) on COM13 at 115200 baud: no panels");
    EXPECT_EQ(lines[2], "link 2 (Mt/KP/8MpRvMf) on COM15 at 115200 baud: 2 panels: Monitor/Monitor, Master/Faders");
    EXPECT_EQ(lines[14], "link 14 (FireWire) on COM1 at 19200 baud: no panels");

    {
        // The inner scope closes this end of the port before the program is told to stop.
        auto opened = SerialPort::open(15);
        ASSERT_TRUE(opened) << opened.reason();
        // The length byte 4 counts itself, the type 0x01 and the two address bytes, but not the
        // start byte 0xC8 or the end byte 0xC9.
        const Bytes readId = {0xC8, 0x04, 0x01, 0x09, 0x07, 0xC9};
        ASSERT_EQ(opened.port->write(readId, 1s).count, readId.size());
        Bytes reply(10);
        EXPECT_EQ(opened.port->read(reply, ReadTimeouts::fill(20s)).count, reply.size());
        // The byte 0x01 after the address is the mode from the desk file. The three zeros after it
        // are settings the file does not give.
        EXPECT_EQ(reply, (Bytes{0xC8, 0x08, 0x66, 0x09, 0x07, 0x01, 0x00, 0x00, 0x00, 0xC9}));
    }
    EXPECT_EQ(program.stop(), 0);
    // symlink_status looks at the entry itself, so a link left behind that points nowhere would
    // still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(suite.root() / "dev" / "COM15")));
}

TEST(ConsoleSimProgramTest, TheOperatorsHandsComeThroughStandardInput) {
    ScopedSuite suite;
    const fs::path desk = suite.root() / "my.desk";
    std::ofstream(desk) << "link 2\npanel id=9 type=Monitor mode=1\npanel id=8 type=Faders\n";
    RunningProgram program("console-sim", {desk.string()});
    // The 15 start lines must be read first, or the first command below would be compared with one
    // of them instead of with its answer.
    for (int n = 0; n < 15; ++n) ASSERT_FALSE(program.line().empty());

    struct Case {
        const char* command;
        const char* answer;
    } cases[] = {
        {"press 8 0 2 5", "ok"},
        {"press 3 1 0 1", "error: the desk has no panel 25-32/Channel/BP"},
        {"fader 8 0 9 100", "error: fader 9 is not 0-7"},
        {"press 264 0 2 5", "error: panel ID 264 is not 0-11"},  // once panel 8
        {"press 8 0", "error: press takes 4 arguments"},
        {"juggle", "error: unknown command juggle"},
    };
    // Each command gets one line of answer, refused ones included, which keeps commands and
    // answers in step. The accepted press stays queued during the refusals and is collected by the
    // poll further down.
    for (const Case& c : cases) {
        ASSERT_TRUE(program.write(c.command));
        EXPECT_EQ(program.line(), c.answer) << c.command;
    }
    ASSERT_TRUE(program.write("show 9 7"));
    EXPECT_TRUE(program.line().starts_with("lamps= display=\"\" faders=-1,")) << "nothing shown yet";

    // The press is said on the panel's next poll, as strip 66 (the master bank's third strip).
    auto opened = SerialPort::open(13);
    ASSERT_TRUE(opened) << opened.reason();
    const Bytes poll = {0xC8, 0x04, 0x00, 0x08, 0x00, 0xC9};
    ASSERT_EQ(opened.port->write(poll, 1s).count, poll.size());
    // Fourteen bytes are 8 for the press and 6 for the end of stream. The read waits until the
    // buffer is full, so its size has to match exactly.
    Bytes reply(14);
    EXPECT_EQ(opened.port->read(reply, ReadTimeouts::fill(20s)).count, reply.size());
    // After the strip come the panel type 0, button 5 and 1 for pressed. One press and then the
    // end of stream also shows that the refused commands queued nothing for this panel.
    EXPECT_EQ(reply, (Bytes{0xC8, 0x06, 0x67, 66, 0x00, 0x05, 0x01, 0xC9, 0xC8, 0x04, 0x65, 0x08, 0x00, 0xC9}));
    EXPECT_EQ(program.stop(), 0);
}

TEST(ConsoleSimProgramTest, ABadDeskFileIsReportedWithItsLine) {
    ScopedSuite suite;
    const fs::path desk = suite.root() / "bad.desk";
    std::ofstream(desk) << "link 2\npanel id=9 type=Monitr\n";
    RunningProgram program("console-sim", {desk.string()});
    // The misspelt type is on the file's second line, hence the 2 after the path.
    EXPECT_EQ(program.errorLine(), "console-sim: " + desk.string() + ":2: unknown panel type \"Monitr\" (0 to 14 or a type name)");
    EXPECT_EQ(program.waitForExit(), 2);
    // Standard output stays empty: the desk is refused before a single link line is printed.
    EXPECT_EQ(program.line(), "");
}
