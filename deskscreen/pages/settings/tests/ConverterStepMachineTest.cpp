// The configurator's step queue on a clock of the test's own: the order of steps, what they
// still have to do and what arrives meanwhile, and waits that hold the queue until their time
// is up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deskscreen/pages/settings/ConverterStepMachine.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;

class ConverterStepMachineTest : public ::testing::Test {
protected:
    platform::ManualClock clock{5000};
    std::vector<std::string> log;
    bool shown = true;
    ConverterStepMachine machine{clock, [this](int ms, const std::string& text) {
                                     log.push_back("wait " + std::to_string(ms) + " " + text);
                                     return shown;
                                 }};

    ConverterStepMachine::Step Note(std::string what) {
        return [this, what] { log.push_back(what); };
    }
};

TEST_F(ConverterStepMachineTest, WhatAStepStillHasToDoRunsBeforeWhatWasQueuedEarlier) {
    machine.Post([this] {
        log.push_back("a");
        machine.Post(Note("posted in a"));  // an input: behind everything
        machine.Then(Note("a then 1"));
        machine.Then([this] {
            log.push_back("a then 2");
            machine.Then(Note("a then 2 then"));
        });
        EXPECT_TRUE(machine.InStep());
    });
    EXPECT_FALSE(machine.InStep());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a then 1", "a then 2", "a then 2 then", "posted in a"}));
    // Outside a step Then and Run are a Post, and run at once.
    machine.Then(Note("then outside"));
    machine.Run(Note("run outside"));
    EXPECT_EQ(log.back(), "run outside");
    EXPECT_EQ(machine.QueuedSteps(), 0u);
}

TEST_F(ConverterStepMachineTest, AWaitHoldsTheQueueUntilItsTimeOnTheClockIsOver) {
    machine.Post([this] {
        log.push_back("start");
        machine.Wait(15000, "Initialising");
        machine.Then(Note("after the wait"));
    });
    machine.Post(Note("input during the wait"));
    EXPECT_EQ(log, (std::vector<std::string>{"start", "wait 15000 Initialising"}));
    EXPECT_TRUE(machine.IsWaiting());
    EXPECT_EQ(machine.QueuedSteps(), 2u);
    EXPECT_EQ(machine.WaitMs(), 15000);

    clock.advance(15000ms);
    EXPECT_EQ(machine.Elapsed(), 15000);
    EXPECT_FALSE(machine.WaitIsOver()) << "over only once past its duration";
    clock.advance(1ms);
    EXPECT_TRUE(machine.WaitIsOver());
    EXPECT_EQ(log.size(), 2u) << "the clock alone runs nothing: the window's tick ends the wait";

    machine.FinishWait();
    EXPECT_FALSE(machine.IsWaiting());
    EXPECT_EQ(machine.Elapsed(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "wait 15000 Initialising", "after the wait",
                                             "input during the wait"}));
    machine.FinishWait();  // no wait: nothing happens
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(ConverterStepMachineTest, AWaitCutShortOrNotShownLetsTheQueueGoOn) {
    // Cut short (the operator's cancel): the queue goes on before the time is up.
    machine.Post([this] {
        machine.Wait(3000, "card");
        machine.Then(Note("next card"));
    });
    clock.advance(100ms);
    EXPECT_FALSE(machine.WaitIsOver());
    machine.FinishWait();
    EXPECT_EQ(log.back(), "next card");

    // Nothing to show it on, or no time: no wait at all.
    log.clear();
    shown = false;
    machine.Post([this] {
        machine.Wait(600, "hidden");
        machine.Wait(0, "none");
        machine.Wait(-5, "negative");
        machine.Then(Note("went on"));
    });
    EXPECT_EQ(log, (std::vector<std::string>{"wait 600 hidden", "went on"}));
    EXPECT_FALSE(machine.IsWaiting());
}

}  // namespace
