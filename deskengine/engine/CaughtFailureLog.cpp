/*
 * Turns a caught exception into one event-log error, with its demangled dynamic type as the key
 * under which repeats are held back.
 */
#include "deskengine/engine/CaughtFailureLog.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace korvane {

namespace {

std::string Readable(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           &std::free);
    // The mangled name serves when demangling fails; the unique_ptr frees the buffer
    // __cxa_demangle allocated.
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The kind and the text of a failure.
std::pair<std::string, std::string> Describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return {Readable(typeid(error)), error.what()};
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {type != nullptr ? Readable(*type) : "unknown", "no description"};
    }
}

}  // namespace

bool CCaughtFailureLog::Report(std::exception_ptr failure, std::uint64_t nowMs) {
    if (!failure) return false;
    const auto [kind, text] = Describe(failure);
    const auto last = m_LastLogged.find(kind);
    // A dropped report leaves the stored time alone, so a steady failure is still logged once per
    // period: logged at 5000, dropped at 5999, logged again at 6000.
    if (last != m_LastLogged.end() && nowMs - last->second < kQuietMs) return false;
    m_LastLogged[kind] = nowMs;
    m_Log.LogError(m_strWhat + " failed (" + kind + "): " + text);
    return true;
}

}  // namespace korvane
