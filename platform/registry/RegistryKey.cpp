#include "platform/registry/RegistryKey.h"

#include "platform/registry/RegistryStore.h"

namespace korvane::platform {

std::optional<RegistryValue> RegistryKey::value(std::string_view name) const {
    return m_store->value(m_id, name);
}

RegistryStatus RegistryKey::setValue(std::string_view name, const RegistryValue& value) const {
    return m_store->setValue(m_id, name, value);
}

RegistryStatus RegistryKey::deleteValue(std::string_view name) const { return m_store->deleteValue(m_id, name); }

std::optional<std::string> RegistryKey::subkeyName(std::size_t index) const {
    auto names = m_store->subkeyNames(m_id, index);
    if (names.empty()) return std::nullopt;
    return std::move(names.front());
}

std::optional<NamedValue> RegistryKey::valueAt(std::size_t index) const {
    auto values = m_store->values(m_id, index);
    if (values.empty()) return std::nullopt;
    return std::move(values.front());
}

std::vector<std::string> RegistryKey::subkeyNames() const { return m_store->subkeyNames(m_id, std::nullopt); }

std::vector<std::string> RegistryKey::valueNames() const {
    std::vector<std::string> names;
    for (NamedValue& entry : m_store->values(m_id, std::nullopt)) names.push_back(std::move(entry.name));
    return names;
}

std::vector<NamedValue> RegistryKey::values() const { return m_store->values(m_id, std::nullopt); }

bool RegistryKey::exists() const { return m_store->stamps(m_id).has_value(); }

}  // namespace korvane::platform
