/*
 * Binds a dialog mode and the core's port enumeration into a callback, so its caller needs to
 * supply only a parent window.
 */
#include "deskscreen/core/UsbSerialOptionsWiring.h"

#include "deskscreen/core/ComPortEnumeration.h"
#include "deskscreen/pages/settings/FireWireUSBOptions.h"

namespace korvane {

namespace {

bool ListPorts(std::vector<std::uint32_t>& ports, std::vector<std::string>& descriptions,
               const platform::SerialPortFolders& folders) {
    return EnumerateComPortsSetupApi(ports, descriptions, folders);
}

}  // namespace

std::function<void(CWnd* parent)> UsbSerialOptionsDialog(int mode) {
    // The mode is captured by value, so the callback stays valid after this call returns.
    return [mode](CWnd* parent) { CFireWireUSBOptions::Run(parent, mode, &ListPorts); };
}

}  // namespace korvane
