#pragma once
// What every event promises, whether it joins threads (Event) or programs (NamedEvent): one
// table of cases and a few threaded checks, run against both by EventTest and NamedEventTest.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/Event.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"

namespace korvane::platform::testcases {

using namespace std::chrono_literals;

// Steps: S set, R reset, T a wait of 0 ms succeeds, F it times out, + looks set, - looks clear.
struct ResetCase {
    const char* title;
    ResetMode mode;
    bool initiallySet;
    const char* steps;
};

inline constexpr ResetCase kResetCases[] = {
    {"auto starts clear", ResetMode::Auto, false, "-F"},
    {"auto starts set: one wait takes it", ResetMode::Auto, true, "+T-F"},
    {"manual starts set: every wait passes", ResetMode::Manual, true, "+TT+T"},
    {"auto set twice lets one wait through", ResetMode::Auto, false, "SS+TF"},
    {"manual stays set until reset", ResetMode::Manual, false, "STTR-F"},
    {"reset clears a set auto event", ResetMode::Auto, false, "SR-F"},
    {"looking does not take an auto event", ResetMode::Auto, false, "S++T-"},
    {"auto event sets again after a take", ResetMode::Auto, true, "TFST"},
    {"manual reset of a clear event", ResetMode::Manual, false, "RF"},
};

template <class EventT>
using MakeEvent = std::function<std::unique_ptr<EventT>(ResetMode, bool)>;

template <class EventT>
void runResetCases(const MakeEvent<EventT>& make) {
    for (const ResetCase& c : kResetCases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<EventT> event = make(c.mode, c.initiallySet);
        int step = 0;
        for (const char* s = c.steps; *s != '\0'; ++s, ++step) {
            switch (*s) {
                case 'S': event->set(); break;
                case 'R': event->reset(); break;
                case 'T': EXPECT_TRUE(event->wait(0ms)) << "step " << step; break;
                case 'F': EXPECT_FALSE(event->wait(0ms)) << "step " << step; break;
                case '+': EXPECT_TRUE(event->isSet()) << "step " << step; break;
                case '-': EXPECT_FALSE(event->isSet()) << "step " << step; break;
            }
        }
    }
}

// Three events of the given modes ('A' auto, 'M' manual), set where `set` has '1'; repeated
// waits of 0 ms on all three give `expected` (an index, or '-' for a time-out).
struct AnyCase {
    const char* title;
    const char* modes;
    const char* set;
    const char* expected;
};

inline constexpr AnyCase kAnyCases[] = {
    {"none set times out", "AAA", "000", "--"},
    {"lowest set index wins, one at a time", "AAA", "111", "012-"},
    {"only the taken auto event is cleared", "AAA", "011", "12-"},
    {"a set manual event wins every time", "AMA", "011", "111"},
    {"auto before manual", "MAM", "011", "122"},
    {"last slot alone", "AAM", "001", "22"},
};

template <class EventT>
void runAnyCases(const MakeEvent<EventT>& make) {
    for (const AnyCase& c : kAnyCases) {
        SCOPED_TRACE(c.title);
        std::vector<std::unique_ptr<EventT>> owned;
        std::vector<EventT*> events;
        for (int i = 0; i < 3; ++i) {
            owned.push_back(make(c.modes[i] == 'M' ? ResetMode::Manual : ResetMode::Auto, c.set[i] == '1'));
            events.push_back(owned.back().get());
        }
        for (const char* e = c.expected; *e != '\0'; ++e) {
            const std::optional<std::size_t> got = EventT::waitAny(std::span<EventT* const>(events), 0ms);
            if (*e == '-') {
                EXPECT_FALSE(got.has_value()) << "got " << got.value_or(99);
            } else {
                ASSERT_TRUE(got.has_value()) << "expected " << *e;
                EXPECT_EQ(*got, static_cast<std::size_t>(*e - '0'));
            }
        }
    }
}

// One set() of an auto-reset event lets exactly one of two waiting threads through; the other
// times out. A manual-reset event lets both through.
template <class EventT>
void runWakeCounts(const MakeEvent<EventT>& make) {
    for (const ResetMode mode : {ResetMode::Auto, ResetMode::Manual}) {
        SCOPED_TRACE(mode == ResetMode::Auto ? "auto" : "manual");
        testkit::ManualTime manual;
        std::unique_ptr<EventT> event = make(mode, false);
        std::atomic<int> finished{0};
        std::atomic<int> passed{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i) {
            waiters.emplace_back([&] {
                if (event->wait(30s)) ++passed;
                ++finished;
            });
        }
        event->set();
        const int expected = mode == ResetMode::Auto ? 1 : 2;
        ASSERT_TRUE(testkit::eventually([&] { return passed.load() == expected; }));
        // Only now may time pass, so that only a waiter still without the event times out.
        ASSERT_TRUE(testkit::eventually([&] {
            if (finished.load() == 2) return true;
            manual.clock().advance(31s);
            return false;
        }));
        for (std::thread& t : waiters) t.join();
        EXPECT_EQ(passed.load(), expected);
    }
}

// A thread blocked on several events learns which one another thread set.
template <class EventT>
void runWaitAnyAcrossThreads(const MakeEvent<EventT>& make) {
    for (std::size_t target = 0; target < 3; ++target) {
        SCOPED_TRACE(target);
        std::vector<std::unique_ptr<EventT>> owned;
        std::vector<EventT*> events;
        for (int i = 0; i < 3; ++i) {
            owned.push_back(make(ResetMode::Auto, false));
            events.push_back(owned.back().get());
        }
        std::optional<std::size_t> got;
        std::thread waiter([&] { got = EventT::waitAny(std::span<EventT* const>(events), 30s); });
        events[target]->set();
        waiter.join();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, target);
        EXPECT_FALSE(events[target]->isSet());
    }
}

// A 30 s wait that nothing ends returns as soon as a ManualClock has moved 30 s, and it
// reports a time-out, never the event.
template <class EventT>
void runLongTimeoutsOnManualClock(const MakeEvent<EventT>& make) {
    testkit::ManualTime manual;
    std::unique_ptr<EventT> first = make(ResetMode::Auto, false);
    std::unique_ptr<EventT> second = make(ResetMode::Manual, false);
    std::vector<EventT*> both{first.get(), second.get()};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(manual.runWhileTimeMoves([&] { return first->wait(30s); }, 1s));
    EXPECT_FALSE(
        manual.runWhileTimeMoves([&] { return EventT::waitAny(std::span<EventT* const>(both), 30s).has_value(); }, 1s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_GE(manual.clock().uptimeMs(), 60000u);
}

}  // namespace korvane::platform::testcases
