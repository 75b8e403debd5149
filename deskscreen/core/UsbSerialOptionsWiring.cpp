#include "deskscreen/core/UsbSerialOptionsWiring.h"

#include "deskscreen/core/ComPortEnumeration.h"
#include "deskscreen/pages/modules/LSQ290Window.h"
#include "deskscreen/pages/settings/FW_Configurator.h"
#include "deskscreen/pages/settings/FireWireUSBOptions.h"

namespace korvane {

namespace {

bool ListPorts(std::vector<std::uint32_t>& ports, std::vector<std::string>& descriptions,
               const platform::SerialPortFolders& folders) {
    return EnumerateComPortsSetupApi(ports, descriptions, folders);
}

}  // namespace

void WireUsbSerialOptions(CLSQ290Window& preamp, CFW_Configurator& configurator) {
    preamp.m_RunUsbSerialOptions = [&preamp] {
        CFireWireUSBOptions::Run(&preamp, CFireWireUSBOptions::kPreampMode, &ListPorts);
    };
    configurator.m_RunUsbSerialOptions = [&configurator] {
        CFireWireUSBOptions::Run(&configurator, CFireWireUSBOptions::kFireWireMode, &ListPorts);
    };
}

}  // namespace korvane
