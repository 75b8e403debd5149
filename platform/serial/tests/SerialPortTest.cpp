/*
 * Follows a COM port from its name to a number, from the number to a path, and from the path to
 * the error that a failed open reports, then checks the ranges of the settings. The path tests
 * fill the dev folder of a suite root with links, a plain file or a dead socket. An entry there
 * wins over the system's own /dev/ttyS port. The lookups go by the current root, so each of these
 * tests sets up its ScopedSuite first.
 */
#include "platform/serial/SerialPort.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::platform;
namespace fs = std::filesystem;

TEST(SerialPortTest, ComNamesAsTheSuiteSpellsThem) {
    struct Case {
        const char* name;
        std::optional<int> number;
    } cases[] = {
        {"COM3", 3},          {"com7", 7},          {"\\\\.\\COM12", 12}, {"\\\\.\\com255", 255},
        {"COM003", 3},        {"COM", std::nullopt}, {"COM3A", std::nullopt}, {"COM0", std::nullopt},
        {"COM256", std::nullopt}, {"LPT1", std::nullopt}, {" COM3", std::nullopt}, {"COM-1", std::nullopt},
        {"\\\\.\\", std::nullopt}, {"COM1234", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SerialPort::comNumber(c.name), c.number) << c.name;
    EXPECT_EQ(SerialPort::comName(14), "COM14");
}

TEST(SerialPortTest, TheRootsDevEntryWinsOverTheSystemsPort) {
    korvane::testkit::ScopedSuite suite;
    const fs::path dev = suite.root() / "dev";
    fs::create_directories(dev);
    fs::create_symlink("/dev/null", dev / "COM3");
    fs::create_symlink("/nonexistent/ttyUSB9", dev / "COM4");  // adaptor unplugged
    fs::create_symlink("/dev/null", dev / "com7");

    EXPECT_EQ(SerialPort::pathOf(3), dev / "COM3");
    // A link to nowhere still decides the path. COM4 then fails to open as the missing adaptor
    // instead of quietly becoming /dev/ttyS3.
    EXPECT_EQ(SerialPort::pathOf(4), dev / "COM4");
    // The path keeps the spelling found in the folder, here in lower case.
    EXPECT_EQ(SerialPort::pathOf(7), dev / "com7");
    // Without an entry, COM n falls to ttyS n-1, so COM1 is ttyS0 and COM12 is ttyS11.
    EXPECT_EQ(SerialPort::pathOf(1), fs::path("/dev/ttyS0"));
    EXPECT_EQ(SerialPort::pathOf(12), fs::path("/dev/ttyS11"));
}

// A reader that reopens a missing port again and again finds it once it is there, however the
// folder names it, and no longer finds a port that went.
TEST(SerialPortTest, APortNamedOtherwiseIsFoundOnceItComesAndLostOnceItGoes) {
    korvane::testkit::ScopedSuite suite;
    const fs::path dev = suite.root() / "dev";
    fs::create_directories(dev);
    fs::create_symlink("/dev/null", dev / "com7");
    // Moves only the modification time, 60 s back; UTIME_OMIT leaves the access time alone. Adding
    // or removing an entry sets it to the present again, so the lookups below meet the folder both
    // long unchanged and just changed.
    const auto age = [&] {
        // A folder unchanged for a while, as a real one is between plug-ins.
        const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dev.c_str(), old, 0), 0);
    };
    age();
    EXPECT_EQ(SerialPort::pathOf(7), dev / "com7");
    // Asks for COM9 before it exists. This miss must not stick, as the same lookup has to find the
    // link right after it is made.
    EXPECT_EQ(SerialPort::pathOf(9), fs::path("/dev/ttyS8"));
    fs::create_symlink("/dev/null", dev / "com9");
    EXPECT_EQ(SerialPort::pathOf(9), dev / "com9");
    age();
    EXPECT_EQ(SerialPort::pathOf(9), dev / "com9");
    fs::remove(dev / "com7");
    // A path found earlier must not outlive its entry: COM7 falls back to the system's port.
    EXPECT_EQ(SerialPort::pathOf(7), fs::path("/dev/ttyS6"));
}

TEST(SerialPortTest, AFailedOpenSaysWhichPathAndWhy) {
    korvane::testkit::ScopedSuite suite;
    const fs::path dev = suite.root() / "dev";
    fs::create_directories(dev);
    fs::create_symlink("/nonexistent/ttyUSB9", dev / "COM60");
    std::ofstream(dev / "COM61") << "not a device";
    {
        // A simulator that died and left its socket behind.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dev / "COM62").string();
        // Strictly less, which leaves room for the closing zero that the cleared structure already
        // holds.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // Rate 0 on COM61 gives invalid_argument and not the plain file's own error, so bad settings
    // are reported ahead of what the path is. Numbers outside 1 to 255 have no folder entry, and
    // the result carries the bare COM name instead of a path.
    struct Case {
        int com;
        SerialSettings settings;
        fs::path path;
        std::errc error;
    } cases[] = {
        {60, {}, dev / "COM60", std::errc::no_such_file_or_directory},
        {61, {}, dev / "COM61", std::errc::inappropriate_io_control_operation},
        {62, {}, dev / "COM62", std::errc::connection_refused},
        {61, {0, 8, Parity::None, StopBits::One}, dev / "COM61", std::errc::invalid_argument},
        {0, {}, "COM0", std::errc::invalid_argument},
        {256, {}, "COM256", std::errc::invalid_argument},
    };
    for (const Case& c : cases) {
        const SerialOpenResult result = SerialPort::open(c.com, c.settings);
        EXPECT_FALSE(result) << c.com;
        EXPECT_EQ(result.path, c.path) << c.com;
        EXPECT_EQ(result.error, std::make_error_code(c.error)) << c.com << ": " << result.reason();
        EXPECT_NE(result.reason().find(c.path.string()), std::string::npos) << result.reason();
    }
}

TEST(SerialPortTest, SettingsOutOfRangeAreRefused) {
    // Each row has a single field out of range. The casts make parity and stop bit values that no
    // enumerator names, as a number from outside could.
    const SerialSettings bad[] = {
        {0, 8, Parity::None, StopBits::One},
        {4000001, 8, Parity::None, StopBits::One},
        {9600, 4, Parity::None, StopBits::One},
        {9600, 9, Parity::None, StopBits::One},
        {9600, 8, static_cast<Parity>(7), StopBits::One},
        {9600, 8, Parity::None, static_cast<StopBits>(3)},
    };
    for (const SerialSettings& s : bad) EXPECT_THROW(s.validate(), std::invalid_argument) << s.toString();
    EXPECT_NO_THROW((SerialSettings{9600, 8, Parity::None, StopBits::One}.validate()));
    // The text holds the rate, then data bits, parity letter and stop bits: 7, even and 2 read as
    // 7E2.
    EXPECT_EQ((SerialSettings{19200, 7, Parity::Even, StopBits::Two}.toString()), "19200 7E2");
}
