/*
 * Reads and writes the two boot settings as integers under the server key, with a default-built
 * struct supplying the fallbacks; each function spells out the setting names itself, so a renamed
 * setting must change in both.
 */
#include "common/registry/BootSource.h"

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"

namespace korvane {

BootSource& ReadBootSource(BootSource& source) {
    const CLocalMachineRegistryObject reg;
    const BootSource defaults;
    reg.ReadInt(ServerSettings::Key, "ControlCard", source.ControlCard, defaults.ControlCard);
    reg.ReadInt(ServerSettings::Key, "BootFromWhat", source.BootFromWhat, defaults.BootFromWhat);
    return source;
}

void WriteBootSource(const BootSource& source) {
    const CLocalMachineRegistryObject reg;
    reg.WriteInt(ServerSettings::Key, "ControlCard", source.ControlCard);
    reg.WriteInt(ServerSettings::Key, "BootFromWhat", source.BootFromWhat);
}

}  // namespace korvane
