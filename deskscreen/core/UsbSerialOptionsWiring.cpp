#include "deskscreen/core/UsbSerialOptionsWiring.h"

#include "deskscreen/core/ComPortEnumeration.h"
#include "deskscreen/pages/settings/FW_Configurator.h"
#include "deskscreen/pages/settings/FireWireUSBOptions.h"

namespace korvane {

namespace {

bool ListPorts(std::vector<std::uint32_t>& ports, std::vector<std::string>& descriptions,
               const platform::SerialPortFolders& folders) {
    return EnumerateComPortsSetupApi(ports, descriptions, folders);
}

}  // namespace

std::function<void(CWnd* parent)> UsbSerialOptionsDialog(int mode) {
    return [mode](CWnd* parent) { CFireWireUSBOptions::Run(parent, mode, &ListPorts); };
}

void WireUsbSerialOptions(CFW_Configurator& configurator) {
    const auto dialog = UsbSerialOptionsDialog(CFireWireUSBOptions::kFireWireMode);
    configurator.m_RunUsbSerialOptions = [&configurator, dialog] { dialog(&configurator); };
}

}  // namespace korvane
