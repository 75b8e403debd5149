/*
 * Turns the platform's serial port list into two parallel lists, where the same index means the
 * same port.
 */
#include "deskscreen/core/ComPortEnumeration.h"

#include <exception>

#include "platform/serial/SerialPortList.h"

namespace korvane {

bool EnumerateComPortsSetupApi(std::vector<std::uint32_t>& ports, std::vector<std::string>& descriptions) {
    return EnumerateComPortsSetupApi(ports, descriptions, platform::SerialPortFolders::system());
}

bool EnumerateComPortsSetupApi(std::vector<std::uint32_t>& ports, std::vector<std::string>& descriptions,
                               const platform::SerialPortFolders& folders) {
    // Earlier contents are dropped, not appended to. True with empty lists means that no port was
    // found.
    ports.clear();
    descriptions.clear();
    try {
        for (const platform::SerialPortInfo& port : platform::SerialPortList::ports(folders)) {
            ports.push_back(static_cast<std::uint32_t>(port.comNumber));
            descriptions.push_back(port.description);
        }
    } catch (const std::exception&) {
        // An exception may come halfway through, so both lists are emptied rather than left
        // partial or unequal.
        ports.clear();
        descriptions.clear();
        return false;
    }
    return true;
}

}  // namespace korvane
