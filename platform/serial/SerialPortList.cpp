#include "platform/serial/SerialPortList.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "platform/serial/SerialPort.h"
#include "platform/system/SuiteRoot.h"

namespace fs = std::filesystem;

namespace korvane::platform {

namespace {

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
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

}  // namespace

std::vector<SerialPortInfo> SerialPortList::ports() {
    return ports(SuiteRoot::path() / "dev", "/sys/class/tty", "/dev");
}

std::vector<SerialPortInfo> SerialPortList::ports(const fs::path& devFolder, const fs::path& sysClassTty,
                                                  const fs::path& deviceFolder) {
    std::map<int, SerialPortInfo> found;
    std::set<fs::path> linkedDevices;
    // Numbers the root names, present or not: SerialPort opens the root's entry for them.
    std::set<int> rootNumbers;
    std::error_code ec;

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
            info.description = statError ? it->path().string() : target.string();
            if (!statError) linkedDevices.insert(target);
        }
        // Two spellings of one number: the exact "COMn" is the one SerialPort opens.
        const auto existing = found.find(*number);
        if (existing == found.end() || it->path().filename() == info.name) found[*number] = info;
    }

    for (fs::directory_iterator it(sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isPresent(it->path())) continue;
        const fs::path device = deviceFolder / name;
        std::error_code canonicalError;
        const fs::path canonical = fs::weakly_canonical(device, canonicalError);
        if (linkedDevices.count(canonical) != 0 || linkedDevices.count(device) != 0) continue;
        const auto number = legacyComNumber(name);
        if (!number || rootNumbers.count(*number) != 0) continue;
        std::error_code linkError;
        const fs::path driver = fs::read_symlink(it->path() / "device" / "driver", linkError);
        std::string description = device.string();
        if (!linkError) description += " (" + driver.filename().string() + ")";
        found[*number] = SerialPortInfo{*number, SerialPort::comName(*number), device, description};
    }

    std::vector<SerialPortInfo> list;
    list.reserve(found.size());
    for (auto& [number, info] : found) list.push_back(std::move(info));
    return list;
}

}  // namespace korvane::platform
