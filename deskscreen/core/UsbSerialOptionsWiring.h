#pragma once
// The USB serial options dialog as the two pages with a USB Serial Options button run it: the
// preamplifier page in preamplifier mode, the converter configurator in FireWire mode, each
// listing the ports through the core's port enumeration.

#include <functional>

namespace korvane {

class CWnd;

// The dialog in one of its modes (CFireWireUSBOptions::kPreampMode, kFireWireMode) over a parent.
std::function<void(CWnd* parent)> UsbSerialOptionsDialog(int mode);

}  // namespace korvane
