/*
 * Adds settings to ASAN_OPTIONS, which child processes inherit, and puts the old value back at the
 * end.
 */
#include "testkit/SanitizersLeaveSignalsAlone.h"

#include <cstdlib>

namespace korvane::testkit {

SanitizersLeaveSignalsAlone::SanitizersLeaveSignalsAlone() {
    if (const char* value = std::getenv("ASAN_OPTIONS")) m_previous = value;
    // Added last, because a later setting overrides an earlier one of the same name.
    const std::string options = m_previous.value_or("") +
                                ":handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0"
                                ":allow_user_segv_handler=1";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
}

SanitizersLeaveSignalsAlone::~SanitizersLeaveSignalsAlone() {
    if (m_previous) {
        ::setenv("ASAN_OPTIONS", m_previous->c_str(), 1);
    } else {
        ::unsetenv("ASAN_OPTIONS");
    }
}

}  // namespace korvane::testkit
