#pragma once
// What DeskScreen's tests between programs set in their suite before anything starts: every peer
// on this computer (the embedded console host too), a new computer's settings, no wait for the
// computer's up-time, and a panel-link reply time-out that only a hang reaches. The console's
// panels are simulated in the test's own process: on a loaded machine their answer can come
// later than a console's own 200 ms, and the engine would then boot without the monitor panel
// or its first-boot answer and skip the start-up load the tests wait for. The scan of the
// absent panels takes no longer for it.

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane::test {

inline constexpr int kPanelReplyWithinMs = 5000;

inline void ConfigureProgramSuite() {
    CLocalMachineRegistryObject machine;
    machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
    machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
    machine.WriteDword(SuiteRegistryKey, "HUI Vista Wait", 0);
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", kPanelReplyWithinMs);
}

}  // namespace korvane::test
