// A terminal-device port on a pseudo-terminal: the port opens the terminal's slave side through
// a dev/COMn link; the test plays the line on the master side and reads the slave's settings
// through a descriptor of its own.

// The kernel's termios2 shows the rate itself; it cannot share a unit with <termios.h>.
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <numeric>

#include "platform/system/Clock.h"
#include "platform/serial/SerialPort.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

class PseudoTerminal {
public:
    PseudoTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            throw std::system_error(errno, std::generic_category(), "pseudo-terminal");
        }
        m_slavePath = ::ptsname(m_master);
        // Held open from before the port's exclusive open, so the test can read the settings.
        m_probe = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_probe < 0) throw std::system_error(errno, std::generic_category(), "open " + m_slavePath.string());
    }
    ~PseudoTerminal() {
        if (m_probe >= 0) ::close(m_probe);
        closeMaster();
    }

    const fs::path& slavePath() const { return m_slavePath; }
    int master() const { return m_master; }
    void closeMaster() {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }
    termios2 slaveSettings() const {
        termios2 t{};
        if (::ioctl(m_probe, TCGETS2, &t) != 0) ADD_FAILURE() << "TCGETS2";
        return t;
    }
    // What the port sent, read on the master side.
    Bytes readMaster(std::size_t size) const {
        Bytes data(size);
        std::size_t got = 0;
        while (got < size) {
            pollfd pfd{m_master, POLLIN, 0};
            if (::poll(&pfd, 1, 10000) <= 0) break;
            const ssize_t n = ::read(m_master, data.data() + got, size - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);
        return data;
    }

private:
    int m_master = -1;
    int m_probe = -1;
    fs::path m_slavePath;
};

// Links dev/COM<com> to the pseudo-terminal, as an operator links a real device.
void linkCom(const korvane::testkit::ScopedSuite& suite, int com, const fs::path& device) {
    fs::create_directories(suite.root() / "dev");
    fs::create_symlink(device, suite.root() / "dev" / SerialPort::comName(com));
}

std::unique_ptr<SerialPort> openPort(int com, const SerialSettings& settings = {}) {
    SerialOpenResult result = SerialPort::open(com, settings);
    EXPECT_TRUE(result) << result.reason();
    return std::move(result.port);
}

}  // namespace

TEST(SerialTermiosTest, OpensRawAtEveryRateTheSuiteUses) {
    korvane::testkit::ScopedSuite suite;
    PseudoTerminal pty;
    linkCom(suite, 70, pty.slavePath());
    // A pseudo-terminal always runs 8 bits without parity; the simulated line carries the
    // other framings.
    struct Case {
        SerialSettings settings;
        bool twoStops;
    } cases[] = {
        {{9600}, false},
        {{19200}, false},
        {{115200}, false},
        {{921600}, false},
        {{250000}, false},  // no code of its own: set by number
        {{57600, 8, Parity::None, StopBits::Two}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.toString());
        auto port = openPort(70, c.settings);
        ASSERT_TRUE(port);
        EXPECT_FALSE(port->isSimulated());
        const termios2 t = pty.slaveSettings();
        EXPECT_EQ(t.c_ospeed, c.settings.baudRate);
        EXPECT_EQ(t.c_ispeed, c.settings.baudRate);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & PARENB, 0u);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_NE(t.c_cflag & CREAD, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
    // A change of rate on the open port, as the boot scan makes.
    auto port = openPort(70, {115200});
    ASSERT_TRUE(port);
    port->configure({921600});
    EXPECT_EQ(pty.slaveSettings().c_ospeed, 921600u);
    EXPECT_EQ(port->settings().baudRate, 921600u);
}

TEST(SerialTermiosTest, EveryByteValuePassesUnchangedBothWays) {
    korvane::testkit::ScopedSuite suite;
    PseudoTerminal pty;
    linkCom(suite, 71, pty.slavePath());
    auto port = openPort(71, {921600});
    ASSERT_TRUE(port);
    // CR, LF, ^C, ^S, ^Q, ^D and 0xFF among them: a cooked terminal changes or eats them.
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);

    ASSERT_EQ(port->write(all, 1s), (SerialTransfer{256, SerialStatus::Ok}));
    EXPECT_EQ(pty.readMaster(256), all);

    ASSERT_EQ(::write(pty.master(), all.data(), all.size()), 256);
    Bytes got(256);
    EXPECT_EQ(port->read(got, ReadTimeouts::fill(10s)), (SerialTransfer{256, SerialStatus::Ok}));
    EXPECT_EQ(got, all);
}

TEST(SerialTermiosTest, ReadTimeOutsAndTheLinesAPseudoTerminalLacks) {
    korvane::testkit::ScopedSuite suite;
    PseudoTerminal pty;
    linkCom(suite, 72, pty.slavePath());
    auto port = openPort(72);
    ASSERT_TRUE(port);

    Bytes buffer(4);
    const std::uint64_t start = uptimeMs();
    EXPECT_EQ(port->read(buffer, ReadTimeouts::any(30ms)), (SerialTransfer{0, SerialStatus::TimedOut}));
    EXPECT_GE(uptimeMs() - start, 30u);
    ASSERT_EQ(::write(pty.master(), "xy", 2), 2);
    EXPECT_EQ(port->read(buffer, ReadTimeouts::any(10s)), (SerialTransfer{2, SerialStatus::Ok}));

    // No modem lines and no direction control on a pseudo-terminal: said so, nothing fails.
    EXPECT_EQ(port->modemLines(), std::nullopt);
    EXPECT_FALSE(port->setRts(true));
    EXPECT_FALSE(port->setDtr(false));
    EXPECT_FALSE(port->enableDirectionControl(true));
    EXPECT_EQ(port->waitForLineChange(ModemLines{}, WaitDeadline(kForever), nullptr), SerialPort::LineWait::Unsupported);
    EXPECT_TRUE(port->drain(1s));
    port->flush(SerialQueue::Both);
    ASSERT_EQ(port->write(Bytes{1, 2, 3}, 1s).status, SerialStatus::Ok);
    EXPECT_EQ(pty.readMaster(3), (Bytes{1, 2, 3}));
}

TEST(SerialTermiosTest, TheDeviceIsHeldExclusively) {
    korvane::testkit::ScopedSuite suite;
    PseudoTerminal pty;
    linkCom(suite, 73, pty.slavePath());
    auto first = openPort(73);
    ASSERT_TRUE(first);
    const SerialOpenResult second = SerialPort::open(73);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.path, suite.root() / "dev" / "COM73");
    EXPECT_EQ(second.error, std::make_error_code(std::errc::device_or_resource_busy)) << second.reason();
    first.reset();
    EXPECT_TRUE(SerialPort::open(73)) << "free again once closed";
}

TEST(SerialTermiosTest, AHungUpTerminalIsReportedAsDisconnected) {
    korvane::testkit::ScopedSuite suite;
    PseudoTerminal pty;
    linkCom(suite, 74, pty.slavePath());
    auto port = openPort(74);
    ASSERT_TRUE(port);
    pty.closeMaster();
    Bytes buffer(4);
    const std::uint64_t start = uptimeMs();
    EXPECT_EQ(port->read(buffer, ReadTimeouts::fill(20s)).status, SerialStatus::Disconnected);
    EXPECT_LT(uptimeMs() - start, 10000u);
    EXPECT_EQ(port->write(Bytes{1}, 20s).status, SerialStatus::Disconnected);
}
