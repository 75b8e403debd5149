#include "platform/serial/SerialPortList.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>

#include "platform/serial/SerialPort.h"
#include "platform/system/SuiteRoot.h"

namespace fs = std::filesystem;

namespace korvane::platform {

namespace {

// sysfs attributes are short; a longer one is not what we look for.
constexpr std::size_t kMaxAttribute = 64;
// Kernel tty names are short (ttyUSB0, ttyACM12, ttyS3).
constexpr std::size_t kMaxTtyName = 32;
// How far up the device tree a tty's bus is looked for.
constexpr int kMaxDeviceDepth = 32;

// The attribute's first line, or empty when it is longer than an attribute can be or holds
// anything but printable characters.
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::array<char, kMaxAttribute + 2> buffer{};
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::string line(buffer.data(), static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    line = line.substr(0, line.find('\n'));
    if (line.size() > kMaxAttribute) return {};
    for (const char c : line)
        if (c < 0x20 || c > 0x7E) return {};
    return line;
}

// A name that can be a tty: letters, digits, '_' and '-', not too long. Anything else in the
// tty class (a path separator, "..", control characters) never becomes a port.
bool isTtyName(const std::string& name) {
    if (name.empty() || name.size() > kMaxTtyName) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// A driver's name as shown in a description, or empty when it is not a plain short name.
std::string driverName(const fs::path& driverLink) {
    std::error_code ec;
    const std::string name = fs::read_symlink(driverLink, ec).filename().string();
    if (ec || name.size() > kMaxAttribute) return {};
    for (const char c : name)
        if (c <= 0x20 || c > 0x7E) return {};
    return name;
}

// The tty's kernel device, or one of its parents, belongs to the USB bus.
bool isOnUsb(const fs::path& tty) {
    std::error_code ec;
    fs::path dir = fs::canonical(tty / "device", ec);
    if (ec) return false;
    for (int depth = 0; depth < kMaxDeviceDepth && dir.has_relative_path(); ++depth, dir = dir.parent_path()) {
        std::error_code linkError;
        const fs::path subsystem = fs::read_symlink(dir / "subsystem", linkError);
        if (!linkError && subsystem.filename() == "usb") return true;
    }
    return false;
}

// A tty the kernel has a device for: it has a driver, and a serial core port whose UART type
// is still unknown (0) was never found at its address.
bool isPresent(const fs::path& tty) {
    std::error_code ec;
    if (!fs::exists(tty / "device" / "driver", ec)) return false;
    if (fs::exists(tty / "type", ec) && firstLine(tty / "type") == "0") return false;
    return true;
}

// ttyS<k> -> k + 1
std::optional<int> legacyComNumber(const std::string& name) {
    if (name.size() < 5 || name.size() > 7 || name.compare(0, 4, "ttyS") != 0) return std::nullopt;
    int k = 0;
    for (char c : name.substr(4)) {
        if (c < '0' || c > '9') return std::nullopt;
        k = k * 10 + (c - '0');
    }
    if (k + 1 < SerialPort::kFirstCom || k + 1 > SerialPort::kLastCom) return std::nullopt;
    return k + 1;
}

// The canonical targets of the dev/ entries with COM names (those that lead anywhere).
std::set<fs::path> linkedTargets(const fs::path& devFolder) {
    std::set<fs::path> targets;
    std::error_code ec;
    for (fs::directory_iterator it(devFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!SerialPort::comNumber(it->path().filename().string())) continue;
        std::error_code targetError;
        const fs::path target = fs::canonical(it->path(), targetError);
        if (!targetError) targets.insert(target);
    }
    return targets;
}

}  // namespace

SerialPortFolders SerialPortFolders::system() { return {SuiteRoot::path() / "dev", "/sys/class/tty", "/dev"}; }

std::vector<SerialPortInfo> SerialPortList::ports() { return ports(SerialPortFolders::system()); }

std::vector<SerialPortInfo> SerialPortList::ports(const SerialPortFolders& folders) {
    return ports(folders.devFolder, folders.sysClassTty, folders.deviceFolder);
}

std::vector<SerialPortInfo> SerialPortList::ports(const fs::path& devFolder, const fs::path& sysClassTty,
                                                  const fs::path& deviceFolder) {
    std::map<int, SerialPortInfo> found;
    std::set<fs::path> linkedDevices;
    // Numbers the root names, present or not: SerialPort opens the root's entry for them.
    std::set<int> rootNumbers;
    std::error_code ec;
    std::error_code deviceFolderError;
    fs::path devices = fs::canonical(deviceFolder, deviceFolderError);
    if (deviceFolderError) devices = deviceFolder;
    // A link to one of the system's ttys on the USB bus is that adaptor.
    auto linkDescription = [&](const fs::path& target) {
        const std::string name = target.filename().string();
        if (target.parent_path() == devices && isTtyName(name) && isOnUsb(sysClassTty / name))
            return std::string(kUsbDescription);
        return target.string();
    };

    for (fs::directory_iterator it(devFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto number = SerialPort::comNumber(it->path().filename().string());
        if (!number) continue;
        rootNumbers.insert(*number);
        std::error_code statError;
        const fs::file_status status = fs::status(it->path(), statError);
        if (!fs::exists(status)) continue;  // a link to a device that is unplugged
        SerialPortInfo info{*number, SerialPort::comName(*number), it->path(), ""};
        if (fs::is_socket(status)) {
            info.description = "simulated";
        } else {
            const fs::path target = fs::canonical(it->path(), statError);
            info.description = statError ? it->path().string() : linkDescription(target);
            if (!statError) linkedDevices.insert(target);
        }
        // Two spellings of one number: the exact "COMn" is the one SerialPort opens.
        const auto existing = found.find(*number);
        if (existing == found.end() || it->path().filename() == info.name) found[*number] = info;
    }

    for (fs::directory_iterator it(sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isTtyName(name) || !isPresent(it->path())) continue;
        const fs::path device = deviceFolder / name;
        std::error_code canonicalError;
        const fs::path canonical = fs::weakly_canonical(device, canonicalError);
        if (linkedDevices.count(canonical) != 0 || linkedDevices.count(device) != 0) continue;
        const auto number = legacyComNumber(name);
        if (!number || rootNumbers.count(*number) != 0) continue;
        std::string description = device.string();
        if (isOnUsb(it->path())) {
            description = kUsbDescription;
        } else if (const std::string driver = driverName(it->path() / "device" / "driver"); !driver.empty()) {
            description += " (" + driver + ")";
        }
        found[*number] = SerialPortInfo{*number, SerialPort::comName(*number), device, description};
    }

    std::vector<SerialPortInfo> list;
    list.reserve(found.size());
    for (auto& [number, info] : found) list.push_back(std::move(info));
    return list;
}

std::vector<fs::path> SerialPortList::unnumberedUsbDevices(const SerialPortFolders& folders) {
    const std::set<fs::path> linked = linkedTargets(folders.devFolder);
    std::vector<fs::path> devices;
    std::error_code ec;
    for (fs::directory_iterator it(folders.sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isTtyName(name) || legacyComNumber(name) || !isPresent(it->path()) || !isOnUsb(it->path())) continue;
        const fs::path device = folders.deviceFolder / name;
        std::error_code canonicalError;
        const fs::path canonical = fs::weakly_canonical(device, canonicalError);
        if (linked.count(canonical) != 0 || linked.count(device) != 0) continue;
        devices.push_back(device);
    }
    std::sort(devices.begin(), devices.end());
    return devices;
}

std::optional<int> SerialPortList::linkFreeComNumber(const SerialPortFolders& folders, const fs::path& device,
                                                     std::error_code& error) {
    error.clear();
    std::set<int> taken;
    for (const SerialPortInfo& port : ports(folders)) taken.insert(port.comNumber);
    std::error_code ec;
    for (fs::directory_iterator it(folders.devFolder, ec), end; !ec && it != end; it.increment(ec))
        if (const auto number = SerialPort::comNumber(it->path().filename().string())) taken.insert(*number);
    fs::create_directories(folders.devFolder, error);
    if (error) return std::nullopt;
    for (int number = SerialPort::kFirstCom; number <= SerialPort::kLastCom; ++number) {
        if (taken.count(number) != 0) continue;
        fs::create_symlink(device, folders.devFolder / SerialPort::comName(number), error);
        if (!error) return number;
        // Made meanwhile by someone else: the next one.
        if (error != std::errc::file_exists) return std::nullopt;
    }
    error = std::make_error_code(std::errc::result_out_of_range);
    return std::nullopt;
}

}  // namespace korvane::platform
