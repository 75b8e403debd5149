#pragma once
// Gives the two pages with a USB Serial Options button the dialog to run: the preamplifier page
// in preamplifier mode, the converter configurator in FireWire mode, each listing the ports
// through the core's port enumeration.

namespace korvane {

class CLSQ290Window;
class CFW_Configurator;

void WireUsbSerialOptions(CLSQ290Window& preamp, CFW_Configurator& configurator);

}  // namespace korvane
