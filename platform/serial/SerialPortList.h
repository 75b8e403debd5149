#pragma once
// The serial ports present now, by COM number: the suite root's dev/COMn entries (device
// links and simulators) and the system's serial devices. A device is present when the kernel
// bound a driver to it and, for a UART, found one at its address. /dev/ttyS<k> is COM<k+1>;
// any other device counts only through a dev/COMn link to it.

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::platform {

struct SerialPortInfo {
    int comNumber = 0;
    std::string name;              // "COM3"
    std::filesystem::path path;    // what SerialPort::open(comNumber) opens
    std::string description;       // "simulated", the linked device, or the device and its driver

    bool operator==(const SerialPortInfo&) const = default;
};

class SerialPortList {
public:
    // Sorted by COM number, each number once. Opens no port.
    static std::vector<SerialPortInfo> ports();
    // The same from other folders: devFolder for <root>/dev, sysClassTty for /sys/class/tty,
    // deviceFolder for /dev (where the system's devices are opened).
    static std::vector<SerialPortInfo> ports(const std::filesystem::path& devFolder,
                                             const std::filesystem::path& sysClassTty,
                                             const std::filesystem::path& deviceFolder);
};

}  // namespace korvane::platform
