#include "platform/serial/SerialPortList.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "platform/serial/SerialPort.h"
#include "testkit/fixtures/FakeTtyTree.h"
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

// USB serial adaptors over a fake kernel tree: how each reads in the list, which have no COM
// number, and which number a link gives them.
TEST(SerialPortListTest, UsbAdaptorsReadAsUsbSerialPortsLinkedOrNot) {
    struct Case {
        const char* name;
        // dev/ entries: name -> tty in the fake device folder ("" for a link to nowhere).
        std::vector<std::pair<std::string, std::string>> links;
        std::vector<std::pair<int, std::string>> ports;  // number, description ("dev" = the device path)
        std::vector<std::string> unnumbered;
        int freeNumber;  // what a link for ttyACM0 would take
    };
    const Case cases[] = {
        {"nothing linked", {}, {{1, "dev"}}, {"ttyACM0", "ttyUSB0"}, 2},
        {"the converter linked as COM5", {{"COM5", "ttyUSB0"}}, {{1, "dev"}, {5, "USB Serial Port"}}, {"ttyACM0"}, 2},
        {"linked in lower case", {{"com5", "ttyUSB0"}}, {{1, "dev"}, {5, "USB Serial Port"}}, {"ttyACM0"}, 2},
        {"both linked", {{"COM2", "ttyACM0"}, {"COM3", "ttyUSB0"}},
         {{1, "dev"}, {2, "USB Serial Port"}, {3, "USB Serial Port"}}, {}, 4},
        {"an unplugged link keeps its number", {{"Com2", ""}}, {{1, "dev"}}, {"ttyACM0", "ttyUSB0"}, 3},
        {"the UART linked is no USB port", {{"COM2", "ttyS0"}}, {{2, "dev"}}, {"ttyACM0", "ttyUSB0"}, 1},
    };
    for (const Case& c : cases) {
        korvane::testkit::ScopedSuite suite;
        korvane::testkit::FakeTtyTree tree(suite.root() / "fake");
        tree.uart("ttyS0");
        tree.usbAdaptor("ttyUSB0");
        tree.usbAdaptor("ttyACM0", "cdc_acm");
        tree.other("ttyprintk", "printk");
        const fs::path dev = suite.root() / "dev";
        fs::create_directories(dev);
        for (const auto& [link, tty] : c.links)
            fs::create_symlink(tty.empty() ? fs::path("/nonexistent/ttyUSB9") : tree.device(tty), dev / link);
        const SerialPortFolders folders = tree.folders(dev);

        std::vector<std::pair<int, std::string>> seen;
        for (const SerialPortInfo& p : SerialPortList::ports(folders)) {
            const bool isDevice = p.description == fs::canonical(p.path).string() ||
                                  p.description == p.path.string() + " (serial8250)";
            seen.emplace_back(p.comNumber, isDevice ? "dev" : p.description);
        }
        EXPECT_EQ(seen, c.ports) << c.name;
        std::vector<std::string> unnumbered;
        for (const fs::path& p : SerialPortList::unnumberedUsbDevices(folders)) {
            EXPECT_EQ(p.parent_path(), tree.deviceFolder()) << c.name;
            unnumbered.push_back(p.filename().string());
        }
        EXPECT_EQ(unnumbered, c.unnumbered) << c.name;

        if (!c.unnumbered.empty() && c.unnumbered.front() == "ttyACM0") {
            std::error_code error;
            const auto number = SerialPortList::linkFreeComNumber(folders, tree.device("ttyACM0"), error);
            ASSERT_EQ(number, std::optional<int>(c.freeNumber)) << c.name << ": " << error.message();
            EXPECT_EQ(fs::read_symlink(dev / SerialPort::comName(*number)), tree.device("ttyACM0")) << c.name;
            // Now it has its number, reads as a USB port and opens where the list says.
            const auto after = SerialPortList::ports(folders);
            const auto it = std::find_if(after.begin(), after.end(),
                                         [&](const SerialPortInfo& p) { return p.comNumber == *number; });
            ASSERT_NE(it, after.end()) << c.name;
            EXPECT_EQ(it->description, "USB Serial Port") << c.name;
            EXPECT_EQ(SerialPort::pathOf(*number), it->path) << c.name;
            const auto left = SerialPortList::unnumberedUsbDevices(folders);
            EXPECT_EQ(left.size(), c.unnumbered.size() - 1) << c.name;
        }
    }
}

// Names and attributes that no kernel writes never become ports nor reach a description.
TEST(SerialPortListTest, StrangeSysfsEntriesAreLeftOut) {
    korvane::testkit::ScopedSuite suite;
    korvane::testkit::FakeTtyTree tree(suite.root() / "fake");
    tree.usbAdaptor("ttyUSB0");
    tree.usbAdaptor("tty USB1");                                 // a space
    tree.usbAdaptor("ttyUSB" + std::string(40, '7'));            // too long for a tty
    tree.uart("ttyS2");
    std::ofstream(tree.sysClassTty() / "ttyS2" / "type") << std::string(5000, '4');  // an overlong type
    tree.other("ttyS3", std::string(100, 'd'));                  // a driver name no kernel has
    const SerialPortFolders folders = tree.folders(suite.root() / "dev");

    std::vector<std::string> unnumbered;
    for (const fs::path& p : SerialPortList::unnumberedUsbDevices(folders)) unnumbered.push_back(p.filename().string());
    EXPECT_EQ(unnumbered, std::vector<std::string>{"ttyUSB0"});
    const auto ports = SerialPortList::ports(folders);
    ASSERT_EQ(numbers(ports), (std::vector<int>{3, 4}));
    EXPECT_EQ(ports[0].description, tree.device("ttyS2").string() + " (serial8250)");
    EXPECT_EQ(ports[1].description, tree.device("ttyS3").string()) << "the driver's name is left out";
}

TEST(SerialPortListTest, NoNumberIsGivenWhenTheFolderCannotTakeALink) {
    korvane::testkit::ScopedSuite suite;
    korvane::testkit::FakeTtyTree tree(suite.root() / "fake");
    tree.usbAdaptor("ttyUSB0");
    const fs::path dev = suite.root() / "dev-file";
    std::ofstream(dev) << "not a folder";
    std::error_code error;
    EXPECT_EQ(SerialPortList::linkFreeComNumber(tree.folders(dev), tree.device("ttyUSB0"), error), std::nullopt);
    EXPECT_TRUE(error);
}
