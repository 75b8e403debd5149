#include "platform/serial/SerialPortList.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "platform/serial/SerialPort.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/SimulatedSerialPeer.h"

using namespace korvane::platform;
namespace fs = std::filesystem;

namespace {

// A stand-in for /sys/class/tty and /dev: ttys with or without a driver and UART type.
class FakeSystem {
public:
    explicit FakeSystem(const fs::path& base) : m_sys(base / "sys"), m_dev(base / "devices") {
        fs::create_directories(m_sys);
        fs::create_directories(m_dev);
        fs::create_directories(base / "drivers" / "port");
        m_driver = base / "drivers" / "port";
    }
    // driver: bound to a driver; type: the UART type file's content, none when empty.
    void tty(const std::string& name, bool driver, const std::string& type = "") {
        const fs::path dir = m_sys / name;
        fs::create_directories(dir / "device");
        if (driver) fs::create_directory_symlink(m_driver, dir / "device" / "driver");
        if (!type.empty()) std::ofstream(dir / "type") << type << "\n";
        std::ofstream(m_dev / name) << "";
    }
    const fs::path& sys() const { return m_sys; }
    const fs::path& dev() const { return m_dev; }

private:
    fs::path m_sys;
    fs::path m_dev;
    fs::path m_driver;
};

std::vector<int> numbers(const std::vector<SerialPortInfo>& ports) {
    std::vector<int> list;
    for (const SerialPortInfo& p : ports) list.push_back(p.comNumber);
    return list;
}

}  // namespace

TEST(SerialPortListTest, TheSystemsPresentPortsByComNumber) {
    korvane::testkit::ScopedSuite suite;
    FakeSystem system(suite.root() / "fake");
    system.tty("ttyS0", true, "4");     // a UART found at its address: COM1
    system.tty("ttyS1", true, "0");     // a legacy slot with no UART behind it
    system.tty("ttyS3", false, "4");    // no driver bound
    system.tty("ttyS10", true, "4");    // COM11
    system.tty("ttyUSB0", true);        // no COM number unless the root links it
    system.tty("tty5", false);          // a virtual console
    const auto ports = SerialPortList::ports(suite.root() / "dev", system.sys(), system.dev());
    EXPECT_EQ(numbers(ports), (std::vector<int>{1, 11}));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].name, "COM1");
    EXPECT_EQ(ports[0].path, system.dev() / "ttyS0");
    EXPECT_EQ(ports[0].description, (system.dev() / "ttyS0").string() + " (port)");
}

TEST(SerialPortListTest, TheRootsLinksAndSimulatorsComeFirst) {
    korvane::testkit::ScopedSuite suite;
    FakeSystem system(suite.root() / "fake");
    system.tty("ttyS0", true, "4");
    system.tty("ttyS1", true, "4");
    system.tty("ttyS4", true, "4");
    system.tty("ttyUSB0", true);
    const fs::path dev = suite.root() / "dev";
    fs::create_directories(dev);
    fs::create_symlink(system.dev() / "ttyUSB0", dev / "COM3");        // the adaptor as COM3
    fs::create_symlink(system.dev() / "ttyS4", dev / "COM2");          // renumbered: ttyS4 is COM2 only
    fs::create_symlink("/nonexistent/ttyUSB7", dev / "COM1");           // unplugged: COM1 is absent
    fs::create_symlink(system.dev() / "ttyS1", dev / "notes");          // not a COM name
    korvane::testkit::SimulatedSerialPeer peer(12);

    const auto ports = SerialPortList::ports(dev, system.sys(), system.dev());
    ASSERT_EQ(numbers(ports), (std::vector<int>{2, 3, 12}));
    EXPECT_EQ(ports[0].path, dev / "COM2");
    EXPECT_EQ(ports[0].description, fs::canonical(system.dev() / "ttyS4").string());
    EXPECT_EQ(ports[1].path, dev / "COM3");
    EXPECT_EQ(ports[2].path, dev / "COM12");
    EXPECT_EQ(ports[2].description, "simulated");
    // Each listed path is the one a port of that number opens.
    for (const SerialPortInfo& p : ports) EXPECT_EQ(SerialPort::pathOf(p.comNumber), p.path) << p.name;
}

TEST(SerialPortListTest, TheDefaultsReadTheSuiteRoot) {
    korvane::testkit::ScopedSuite suite;
    korvane::testkit::SimulatedSerialPeer peer(200);
    const auto ports = SerialPortList::ports();
    const auto it = std::find_if(ports.begin(), ports.end(), [](const SerialPortInfo& p) { return p.comNumber == 200; });
    ASSERT_NE(it, ports.end());
    EXPECT_EQ(it->path, suite.root() / "dev" / "COM200");
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(),
                               [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.comNumber < b.comNumber; }));
}
