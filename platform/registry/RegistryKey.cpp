/*
 * Forwards the calls on a key handle to the store, passing the handle itself so that the store can
 * tell which key is meant. No results are kept here, so each call asks again and two calls in a
 * row may see different states.
 */
#include "platform/registry/RegistryKey.h"

#include "platform/registry/RegistryStore.h"

namespace korvane::platform {

std::optional<RegistryValue> RegistryKey::value(std::string_view name) const {
    return m_store->value(*this, name);
}

RegistryStatus RegistryKey::setValue(std::string_view name, const RegistryValue& value) const {
    return m_store->setValue(*this, name, value);
}

RegistryStatus RegistryKey::deleteValue(std::string_view name) const { return m_store->deleteValue(*this, name); }

std::optional<std::string> RegistryKey::subkeyName(std::size_t index) const {
    // An index asks the store for that one entry, where nullopt asks for the whole list. Positions
    // can shift between calls when a subkey is added or deleted.
    auto names = m_store->subkeyNames(*this, index);
    if (names.empty()) return std::nullopt;
    return std::move(names.front());
}

std::optional<NamedValue> RegistryKey::valueAt(std::size_t index) const {
    auto values = m_store->values(*this, index);
    if (values.empty()) return std::nullopt;
    return std::move(values.front());
}

std::vector<std::string> RegistryKey::subkeyNames() const { return m_store->subkeyNames(*this, std::nullopt); }

std::vector<std::string> RegistryKey::valueNames() const {
    std::vector<std::string> names;
    // Whole values are fetched and only their names kept.
    for (NamedValue& entry : m_store->values(*this, std::nullopt)) names.push_back(std::move(entry.name));
    return names;
}

std::vector<NamedValue> RegistryKey::values() const { return m_store->values(*this, std::nullopt); }

bool RegistryKey::exists() const { return m_store->stamps(*this).has_value(); }

}  // namespace korvane::platform
