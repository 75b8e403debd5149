#pragma once
// The serial ports present now, by COM number: the suite root's dev/COMn entries (device
// links and simulators) and the system's serial devices. A device is present when the kernel
// bound a driver to it and, for a UART, found one at its address. /dev/ttyS<k> is COM<k+1>;
// any other device counts only through a dev/COMn link to it. A device whose kernel device
// sits on the USB bus (a USB serial adaptor) reads as "USB Serial Port", listed either way.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace korvane::platform {

struct SerialPortInfo {
    int comNumber = 0;
    std::string name;              // "COM3"
    std::filesystem::path path;    // what SerialPort::open(comNumber) opens
    std::string description;       // "simulated", the linked device, or the device and its driver

    bool operator==(const SerialPortInfo&) const = default;
};

// Where the list looks: the suite root's dev/, the kernel's tty classes and the system's device
// folder. Tests point it at a fake tree.
struct SerialPortFolders {
    std::filesystem::path devFolder;     // <root>/dev
    std::filesystem::path sysClassTty;   // /sys/class/tty
    std::filesystem::path deviceFolder;  // /dev

    static SerialPortFolders system();
};

class SerialPortList {
public:
    static constexpr const char* kUsbDescription = "USB Serial Port";

    // Sorted by COM number, each number once. Opens no port.
    static std::vector<SerialPortInfo> ports();
    // The same from other folders: devFolder for <root>/dev, sysClassTty for /sys/class/tty,
    // deviceFolder for /dev (where the system's devices are opened).
    static std::vector<SerialPortInfo> ports(const std::filesystem::path& devFolder,
                                             const std::filesystem::path& sysClassTty,
                                             const std::filesystem::path& deviceFolder);
    static std::vector<SerialPortInfo> ports(const SerialPortFolders& folders);

    // The USB serial adaptors present that no COM number reaches (e.g. /dev/ttyUSB0 with no
    // dev/COMn link to it), as their paths in the device folder, sorted by name.
    static std::vector<std::filesystem::path> unnumberedUsbDevices(const SerialPortFolders& folders);

    // Gives a device the lowest COM number that neither a present port nor a dev/ entry of any
    // letter case holds, as the link dev/COM<n> -> device, the way an operator makes one.
    // The number, or none with the reason in `error` (no number left, the link not made).
    static std::optional<int> linkFreeComNumber(const SerialPortFolders& folders, const std::filesystem::path& device,
                                                std::error_code& error);
};

}  // namespace korvane::platform
