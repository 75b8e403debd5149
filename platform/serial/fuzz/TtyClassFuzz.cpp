// The serial port list from the kernel's tty classes and the suite root's dev/ links, laid out
// as the input says: UARTs, USB adaptors and other ttys of any names the kernel can give, any
// drivers, any "type" attribute bytes, and COM links to them or to nothing. Whatever is there:
//  - the ports come once each, in number order, each numbered within the COM range and named
//    by its number;
//  - a port of the tty classes is a ttyS<k> as COM<k+1>, of a plain tty name, at its device
//    file, described by its device and a driver name of printable characters or as a USB port;
//    one whose UART type reads "0" is not there;
//  - a port of dev/ is a COM link that leads somewhere;
//  - the unnumbered USB devices are USB ttys of plain names that no COM name stands for.
//
// Input: entries of [kind][name length, name][more] until it ends: kind 0 a UART, 1 a USB
// adaptor, 2 another tty with [driver length, driver], 3 a "type" attribute for the last tty
// with [length, bytes], 4 a dev/ link [COM number][0 dangling | 1 the last tty's device].

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialPortList.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/FakeTtyTree.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace fs = std::filesystem;
using namespace korvane::platform;

namespace {

// A name as the kernel may give one: any bytes but the path separator and NUL, never "." or "..".
std::string KernelName(std::span<const std::uint8_t> bytes, const char* fallback) {
    std::string name(bytes.begin(), bytes.end());
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    if (name.empty() || name == "." || name == "..") return fallback;
    return name.substr(0, 40);
}

bool PlainTtyName(const std::string& name) {
    return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

bool Printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c <= 0x7E; });
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvane::fuzz::FuzzSuite();
    const fs::path base = SuiteRoot::path() / "tty";
    fs::remove_all(base);
    korvane::testkit::FakeTtyTree tree(base);
    const fs::path dev = base / "root-dev";
    fs::create_directories(dev);

    korvane::fuzz::InputReader input(data, size);
    std::set<std::string> names;
    std::string last;
    while (!input.empty()) {
        const int kind = input.byte() % 5;
        if (kind <= 2) {
            std::string name = KernelName(input.piece(), "ttyS0");
            const std::string driver = kind == 2 ? KernelName(input.piece(), "drv") : "";
            if (!names.insert(name).second) continue;
            if (kind == 0) tree.uart(name);
            else if (kind == 1) tree.usbAdaptor(name);
            else tree.other(name, driver);
            last = name;
        } else if (kind == 3) {
            const auto bytes = input.piece();
            if (last.empty()) continue;
            std::ofstream(tree.sysClassTty() / last / "type", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        } else {
            const int number = input.byte();
            const bool toDevice = input.byte() % 2 == 1 && !last.empty();
            std::error_code error;
            fs::create_symlink(toDevice ? tree.device(last) : base / "unplugged", dev / SerialPort::comName(number), error);
        }
    }

    const SerialPortFolders folders = tree.folders(dev);
    const std::vector<SerialPortInfo> ports = SerialPortList::ports(folders);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const SerialPortInfo& port = ports[i];
        FUZZ_CHECK(i == 0 || ports[i - 1].comNumber < port.comNumber, "ports out of order or twice");
        FUZZ_CHECK(port.comNumber >= SerialPort::kFirstCom && port.comNumber <= SerialPort::kLastCom, "COM%d", port.comNumber);
        FUZZ_CHECK(port.name == SerialPort::comName(port.comNumber), "%s for COM%d", port.name.c_str(), port.comNumber);
        if (port.path.parent_path() == dev) {
            std::error_code error;
            FUZZ_CHECK(fs::exists(port.path, error), "a dev/ link that leads nowhere listed");
            continue;
        }
        const std::string name = port.path.filename().string();
        FUZZ_CHECK(port.path == folders.deviceFolder / name, "a port outside the device folder: %s", port.path.c_str());
        FUZZ_CHECK(PlainTtyName(name), "a port of a tty named otherwise");
        FUZZ_CHECK(name == "ttyS" + std::to_string(port.comNumber - 1), "%s as COM%d", name.c_str(), port.comNumber);
        FUZZ_CHECK(FirstLine(folders.sysClassTty / name / "type") != "0" || !fs::exists(folders.sysClassTty / name / "type"),
                   "a UART of type 0 listed");
        const std::string device = port.path.string();
        const bool described = port.description == device || port.description == SerialPortList::kUsbDescription ||
                               (port.description.starts_with(device + " (") && port.description.ends_with(")") &&
                                port.description.size() <= device.size() + 3 + 64 &&
                                Printable(port.description.substr(device.size() + 2,
                                                                  port.description.size() - device.size() - 3)));
        FUZZ_CHECK(described, "described as %s", port.description.c_str());
    }
    const std::vector<fs::path> usb = SerialPortList::unnumberedUsbDevices(folders);
    FUZZ_CHECK(std::is_sorted(usb.begin(), usb.end()), "the USB devices out of order");
    for (const fs::path& device : usb) {
        const std::string name = device.filename().string();
        FUZZ_CHECK(device == folders.deviceFolder / name && PlainTtyName(name), "an unnumbered device %s", device.c_str());
        FUZZ_CHECK(!(name.starts_with("ttyS") && name.size() > 4 &&
                     std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                     name.size() <= 7),
                   "a UART's name among the unnumbered: %s", name.c_str());
    }
    return 0;
}
