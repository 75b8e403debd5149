/*
 * Loads and stores the four automation options as integers under the server key. One table pairs
 * each setting name with its struct member and both functions walk it, so a new option needs a row
 * there to be read and written. A default-built struct supplies the fallback for each read.
 */
#include "common/registry/AutomationOptions.h"

#include <array>
#include <string_view>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"

namespace korvane {

namespace {

struct Field {
    std::string_view name;
    std::int32_t AutomationOptions::*member;
};

constexpr std::array<Field, 4> kFields{{
    {"AutoZulCacheSize", &AutomationOptions::AutoZulCacheSize},
    {"AutoOptPriority", &AutomationOptions::AutoOptPriority},
    {"AutoOptComms", &AutomationOptions::AutoOptComms},
    {"AutoOptThin", &AutomationOptions::AutoOptThin},
}};

}  // namespace

AutomationOptions& ReadAutomationOptions(AutomationOptions& options) {
    const CLocalMachineRegistryObject reg;
    const AutomationOptions defaults;
    for (const Field& f : kFields) reg.ReadInt(ServerSettings::Key, f.name, options.*f.member, defaults.*f.member);
    return options;
}

void WriteAutomationOptions(const AutomationOptions& options) {
    const CLocalMachineRegistryObject reg;
    for (const Field& f : kFields) reg.WriteInt(ServerSettings::Key, f.name, options.*f.member);
}

}  // namespace korvane
