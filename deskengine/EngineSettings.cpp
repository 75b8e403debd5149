/*
 * Gives the engine its one shared settings object and looks up the embedded host's address in the
 * registry.
 */
#include "deskengine/EngineSettings.h"

#include "common/IoNames.h"
#include "common/LocalMachineRegistryObject.h"
#include "common/RegistryNames.h"

namespace korvane {

// The object is made on the first call, and callers share it by reference.
EngineSettings& GetEngineSettings() {
    static EngineSettings settings;
    return settings;
}

std::string ReadEmbeddedHostAddress() {
    std::string address;
    CLocalMachineRegistryObject().ReadString(SuiteRegistryKey, EmbeddedHostAddressValueName, address,
                                             EmbeddedHostDefaultAddress);
    // An address that comes back empty is replaced too, so callers get the default instead.
    if (address.empty()) address = std::string(EmbeddedHostDefaultAddress);
    return address;
}

}  // namespace korvane
