#include "deskscreen/core/ComPortEnumeration.h"

#include <exception>

#include "platform/serial/SerialPortList.h"

namespace korvane {

bool EnumerateComPortsSetupApi(std::vector<std::uint32_t>& ports, std::vector<std::string>& descriptions) {
    ports.clear();
    descriptions.clear();
    try {
        for (const platform::SerialPortInfo& port : platform::SerialPortList::ports()) {
            ports.push_back(static_cast<std::uint32_t>(port.comNumber));
            descriptions.push_back(port.description);
        }
    } catch (const std::exception&) {
        ports.clear();
        descriptions.clear();
        return false;
    }
    return true;
}

}  // namespace korvane
