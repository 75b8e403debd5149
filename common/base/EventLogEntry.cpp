#include "common/base/EventLogEntry.h"

#include <algorithm>
#include <system_error>

#include "common/base/DebugOutput.h"
#include "common/base/ProgramName.h"
#include "platform/system/EventLog.h"
#include "platform/registry/RegistryStore.h"

namespace korvane {

namespace {

std::string_view prefixOf(std::uint16_t type) {
    switch (type) {
        case CEventLogEntry::kError: return "ERROR:";
        case CEventLogEntry::kWarning: return "WARN:";
        default: return {};
    }
}

}  // namespace

CEventLogEntry::CEventLogEntry() : m_strSourceName(ProgramName::current()) { RegisterSource(false); }

void CEventLogEntry::RegisterSource(bool force) {
    using platform::RegistryValue;
    try {
        const platform::CreatedKey key = platform::RegistryStore::instance().createKey(
            platform::Hive::LocalMachine, std::string(kSourcesKey) + m_strSourceName);
        if (key.status != platform::RegistryStatus::Ok || !key.key) return;
        if (!key.created && !force) return;
        key.key->setValue("EventMessageFile",
                          RegistryValue::string(kEventMessageFile, platform::ValueType::ExpandString));
        key.key->setValue("TypesSupported", RegistryValue::dword(kTypesSupported));
    } catch (const std::system_error&) {
        // A registry that cannot be reached leaves the source unregistered; entries still go out.
    }
}

bool CEventLogEntry::Log(std::string_view text, std::uint16_t type) {
    if (DebugOutput::active()) {
        std::string line = "[" + m_strSourceName + "] ";
        line += prefixOf(type);
        line += text;
        DebugOutput::write(line);
    }
    return ReportStrings({std::string(text)}, type);
}

bool CEventLogEntry::ReportStrings(const std::vector<std::string>& strings, std::uint16_t type) {
    if (strings.empty()) return true;
    // The system log keeps one text per entry: the insertion strings one per line, in order.
    // Trailing empty strings add nothing a reader could see, so they are left off.
    const std::size_t used = std::min(strings.size(), kInsertionStrings);
    std::size_t shown = used;
    while (shown > 1 && strings[shown - 1].empty()) --shown;
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += '\n';
        text += strings[i];
    }
    platform::EventLog(m_strSourceName).write(static_cast<platform::EventLog::Type>(type), text);
    return true;
}

}  // namespace korvane
