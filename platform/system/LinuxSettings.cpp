/*
 * Opens the key on each call and keeps nothing between calls; callers test for one nullopt,
 * whatever the cause of having no usable text.
 */
#include "platform/system/LinuxSettings.h"

#include "platform/registry/RegistryStore.h"

namespace korvane::platform {

std::optional<std::string> LinuxSettings::read(std::string_view valueName) {
    const auto key = RegistryStore::instance().openKey(Hive::LocalMachine, kKey);
    if (!key) return std::nullopt;
    const auto value = key->value(valueName);
    if (!value) return std::nullopt;
    auto text = value->asString();
    if (!text || text->empty()) return std::nullopt;
    return text;
}

}  // namespace korvane::platform
