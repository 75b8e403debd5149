#pragma once
// What DeskScreen's tests between programs set in their suite before anything starts: every peer
// on this computer (the embedded console host too), a new computer's settings, no wait for the
// computer's up-time and short link time-outs.

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane::test {

inline void ConfigureProgramSuite() {
    CLocalMachineRegistryObject machine;
    machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
    machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
    machine.WriteDword(SuiteRegistryKey, "HUI Vista Wait", 0);
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
}

}  // namespace korvane::test
