/*
 * Throws a scripted run of exceptions, hands each to the failure log as an exception pointer with
 * its own time in milliseconds, and checks which reports are accepted and what text reaches the
 * captured event log. Because the time is an argument, the one-second limit is tested without
 * waiting.
 */
#include "deskengine/engine/CaughtFailureLog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/fixtures/EventLogCapture.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::testkit::EventLogCapture;

namespace {

// The returned pointer keeps the exception alive after its handler has ended. A thrower that
// returns normally gives null.
std::exception_ptr Caught(void (*thrower)()) {
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void ThrowRange() { throw std::out_of_range("index 70 of 64"); }
void ThrowLink() { throw CGenericCommunicationsDeviceError(CGenericCommunicationsDeviceError::GenericLinkError); }
void ThrowInt() { throw 42; }

std::vector<std::string> Errors(const EventLogCapture& capture) {
    std::vector<std::string> texts;
    for (const auto& entry : capture.entries())
        if (entry.type == platform::EventLog::Type::Error) texts.push_back(entry.text);
    return texts;
}

TEST(CaughtFailureLogTest, EachKindIsLoggedWithItsTextAtMostOncePerSecond) {
    testkit::ScopedSuite suite;
    EventLogCapture capture;
    CEventLogEntry log;
    CCaughtFailureLog failures(log, "A pass");

    struct Case {
        void (*thrower)();
        std::uint64_t atMs;
        bool logged;
    };
    const Case cases[] = {
        {&ThrowRange, 10'000, true},
        {&ThrowRange, 10'999, false},  // the same kind within the second
        {&ThrowLink, 10'999, true},    // another kind has a second of its own
        {&ThrowInt, 11'000, true},     // not a std::exception: still reported
        {&ThrowRange, 11'000, true},   // a second after the last one logged
        {&ThrowInt, 11'500, false},
    };
    // The range error logged at 10'000 holds back the one at 10'999, 999 ms later, and lets the
    // one at 11'000 through. The report held back does not start a new second, or 11'000 would be
    // refused too.
    for (const Case& c : cases) EXPECT_EQ(failures.Report(Caught(c.thrower), c.atMs), c.logged) << c.atMs;

    const std::vector<std::string> errors = Errors(capture);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "A pass failed (std::out_of_range): index 70 of 64");
    EXPECT_NE(errors[1].find("CGenericCommunicationsDeviceError"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[2], "A pass failed (int): no description");
    // The later report has the same text, with no count of those held back.
    EXPECT_EQ(errors[3], errors[0]);
}

}  // namespace
