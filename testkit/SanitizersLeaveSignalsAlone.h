#pragma once
// While it lives, the sanitizers of the test build leave the fatal signals (SEGV, BUS, ILL, FPE,
// ABRT) to the program's own handlers, in the child processes a test starts.

#include <optional>
#include <string>

namespace korvane::testkit {

class SanitizersLeaveSignalsAlone {
public:
    SanitizersLeaveSignalsAlone();
    ~SanitizersLeaveSignalsAlone();
    SanitizersLeaveSignalsAlone(const SanitizersLeaveSignalsAlone&) = delete;
    SanitizersLeaveSignalsAlone& operator=(const SanitizersLeaveSignalsAlone&) = delete;

private:
    std::optional<std::string> m_previous;
};

}  // namespace korvane::testkit
