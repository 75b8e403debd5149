/*
 * Exercises the message bus within one process: tests register names for numbers, list windows,
 * and post, send or broadcast to them, while a recorder set as dispatcher collects what arrives.
 * Setting a dispatcher makes the process listen and stop() ends that, so a delivery that should
 * succeed needs the dispatcher first. The recorder never forgets a message during a test, so the
 * counts waited for add up from step to step. The full-queue tests hold the recorder inside a
 * message whose wParam is 0, let others pile up behind it, and use a manual clock to show that
 * dropping takes no time.
 */
#include "platform/bus/MessageBus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/system/Clock.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::MessageBus;
using korvane::platform::WindowDirectory;
using korvane::platform::WindowHandle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using PostResult = MessageBus::PostResult;
using SendStatus = MessageBus::SendStatus;

// What this process's endpoint hands to its dispatcher.
class Recorder {
public:
    // The returned function keeps a plain pointer to this recorder, so the bus must have let go of
    // it before the recorder is destroyed; the fixture's TearDown sees to that.
    MessageBus::Dispatcher dispatcher() {
        return [this](const MessageBus::Message& message, MessageBus::Reply reply) {
            // The message is recorded and announced before any holding, so a test can wait for it
            // and know that the dispatcher has reached it.
            std::unique_lock lock(m_mutex);
            m_messages.push_back(message);
            m_cv.notify_all();
            if (m_hold && message.wParam == 0) {
                // The wait gives up the mutex while it lasts, so waitFor() and release() can still
                // get in. The 30 s bound keeps a test that never releases from holding the
                // dispatcher for good.
                korvane::platform::Clock::instance().waitFor(m_cv, lock, 30s, [this] { return !m_hold; });
            }
            // Posts come through here as well as sends, so answering a message whose sender awaits
            // nothing has to be harmless. A send with wParam 5 gets 1005.
            reply.answer(static_cast<std::int64_t>(message.wParam) + 1000);
        };
    }
    // Keeps the dispatcher inside a message whose wParam is 0 until release().
    void holdOnFirst() { m_hold = true; }
    void release() {
        // The flag changes under the mutex, so the held dispatcher cannot miss the change between
        // testing it and going to sleep.
        std::lock_guard guard(m_mutex);
        m_hold = false;
        m_cv.notify_all();
    }
    // Returns a copy of everything recorded since the test began, which may be more than `count`.
    // When the time runs out it returns fewer instead of failing, so callers check the size
    // themselves.
    std::vector<MessageBus::Message> waitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        korvane::platform::Clock::instance().waitFor(m_cv, lock, 30s, [&] { return m_messages.size() >= count; });
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<MessageBus::Message> m_messages;
    bool m_hold = false;
};

// Fixture for the tests that deliver messages: a suite root of its own and a recorder, which a
// test has to install itself as the dispatcher.
class MessageBusTest : public testing::Test {
protected:
    // Runs before the members are destroyed. The dispatcher points into m_recorder, so it is taken
    // away and the bus stopped while the recorder still exists.
    void TearDown() override {
        MessageBus::instance().setDispatcher(nullptr);
        MessageBus::instance().stop();
    }

    // Declared before the recorder and therefore destroyed after it.
    korvane::testkit::ScopedSuite m_suite;
    Recorder m_recorder;
};

std::vector<std::uint64_t> wParams(const std::vector<MessageBus::Message>& messages) {
    std::vector<std::uint64_t> values;
    for (const auto& message : messages) values.push_back(message.wParam);
    return values;
}

}  // namespace

TEST(MessageBusRegistrationTest, NamesGiveStableNumbersInTheRegisteredRange) {
    korvane::testkit::ScopedSuite suite;
    const char* names[] = {"msgServiceControl", "msgShowHideAssign", "msgToAssign", "msgShowHideHUI",
                           "TimecodeMessage",   "TimeCodeDifferentMessage", "Zet Console Loop is strolling"};
    // insert() reports false for a number already present, which is how two names sharing a number
    // would show.
    std::set<std::uint32_t> numbers;
    for (const char* name : names) {
        const std::uint32_t number = MessageBus::registerMessage(name);
        EXPECT_GE(number, 0xC000u) << name;
        EXPECT_LE(number, 0xFFFFu) << name;
        EXPECT_TRUE(numbers.insert(number).second) << name << " shares its number";
        EXPECT_EQ(MessageBus::registerMessage(name), number) << name;
    }
    // Names compare ignoring case, as the programs spell some of them differently.
    EXPECT_EQ(MessageBus::registerMessage("MSGSERVICECONTROL"), MessageBus::registerMessage("msgServiceControl"));
    EXPECT_EQ(MessageBus::registerMessage("timecodemessage"), MessageBus::registerMessage("TimecodeMessage"));
    // Only case is ignored: a trailing space makes another name with a number of its own.
    EXPECT_NE(MessageBus::registerMessage("TimecodeMessage"), MessageBus::registerMessage("TimecodeMessage "));

    // A name has to be 1 to 255 characters long; 0 and 256 are the nearest lengths outside that.
    EXPECT_THROW(MessageBus::registerMessage(""), std::invalid_argument);
    EXPECT_THROW(MessageBus::registerMessage(std::string(256, 'x')), std::invalid_argument);
    EXPECT_NO_THROW(MessageBus::registerMessage(std::string(255, 'x')));
}

TEST(MessageBusRegistrationTest, ATableThatCannotBeWrittenGivesNoNumberUntilItCanBe) {
    korvane::testkit::ScopedSuite suite;
    const std::uint32_t known = MessageBus::registerMessage("Known");
    // A folder where the table's next version goes: every write of the table fails, as on a
    // full disk.
    const fs::path blocked = korvane::platform::SuiteRoot::runDirectory() / "messages.tmp";
    fs::create_directories(blocked);
    EXPECT_EQ(MessageBus::registerMessage("Known"), known) << "names already in the table keep their numbers";
    // Starts at 1 so that the 0 checked below can only have come from the call.
    std::uint32_t number = 1;
    EXPECT_NO_THROW(number = MessageBus::registerMessage("Fresh"));
    EXPECT_EQ(number, 0u);
    // Removes the empty folder, which clears the way for the table's next version.
    fs::remove(blocked);
    // The failed attempt used up no number: the name gets the one right after `known`.
    EXPECT_EQ(MessageBus::registerMessage("Fresh"), known + 1) << "registered once the table can be written";
}

// The table is a file of the run folder: a record with a number outside the registered range
// (a damaged or foreign line) neither names a message nor takes the numbers after it.
TEST(MessageBusRegistrationTest, NumbersOutsideTheRangeInTheTableAreIgnored) {
    korvane::testkit::ScopedSuite suite;
    // 5 lies below 0xC000 and 99999 above 0xFFFF (65535), while 49152 is 0xC000 itself. The
    // temporary stream closes at the end of this statement, so the table is complete before the
    // first registration reads it.
    std::ofstream(korvane::platform::SuiteRoot::runDirectory() / "messages") << "M\t5\tDamaged\nM\t99999\tHuge\n"
                                                                             << "M\t49152\tKept\n";
    EXPECT_EQ(MessageBus::registerMessage("Kept"), 0xC000u);
    // Numbering goes on from the one valid record. Had the other two counted, this name would have
    // kept 5, or new numbers would have followed 99999.
    EXPECT_EQ(MessageBus::registerMessage("Damaged"), 0xC001u);
    EXPECT_EQ(MessageBus::registerMessage("Huge"), 0xC002u);
}

// Numbers follow the order of registration, so the two roots register the same names in opposite
// order. Beta comes second in the first root and first in the other, and would get the same number
// in both only if something carried over from one root to the next.
TEST(MessageBusRegistrationTest, EachSuiteRootHasItsOwnNumbers) {
    std::uint32_t first = 0;
    {
        korvane::testkit::ScopedSuite suite;
        MessageBus::registerMessage("Alpha");
        first = MessageBus::registerMessage("Beta");
    }
    korvane::testkit::ScopedSuite other;
    const std::uint32_t inOther = MessageBus::registerMessage("Beta");
    EXPECT_NE(inOther, first);
    EXPECT_EQ(MessageBus::registerMessage("Alpha"), inOther + 1);
}

TEST_F(MessageBusTest, PostsReachTheWindowInOrderWithTheirParameters) {
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    const WindowHandle window = WindowDirectory::add("Target", "");
    const std::uint32_t number = MessageBus::registerMessage("msgShowHideAssign");

    // The values include both ends of the signed 64-bit range and the largest unsigned one, so a
    // parameter cut to 32 bits or given the wrong sign on the way would show.
    struct Case {
        std::uint64_t wParam;
        std::int64_t lParam;
    } cases[] = {{0, 0}, {1, -1}, {2, 0x7FFFFFFFFFFFFFFF}, {0xFFFFFFFFFFFFFFFF, INT64_MIN}, {3, 0x12345678}};
    // Stops at the first post that fails, as the wait below would otherwise run its full time for
    // a message that is not coming.
    for (const Case& c : cases) ASSERT_EQ(MessageBus::post(window, number, c.wParam, c.lParam), PostResult::Posted);

    const auto received = m_recorder.waitFor(std::size(cases));
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].window, window);
        EXPECT_EQ(received[i].message, number);
        EXPECT_EQ(received[i].wParam, cases[i].wParam) << i;
        EXPECT_EQ(received[i].lParam, cases[i].lParam) << i;
        EXPECT_TRUE(received[i].data.empty());
        EXPECT_EQ(received[i].senderPid, ::getpid());
    }
}

TEST_F(MessageBusTest, PostWithoutAListeningOwnerFails) {
    // Listing a window and listening for it are separate steps: the handle is valid from here on,
    // but delivery needs the dispatcher too.
    const WindowHandle window = WindowDirectory::add("Target", "");
    // Listed but nobody listens yet.
    EXPECT_EQ(MessageBus::post(window, 0xC000, 1, 0), PostResult::NoWindow);
    EXPECT_EQ(MessageBus::send(window, 0xC000, 1, 0, 1s).status, SendStatus::NoWindow);
    // Never listed.
    EXPECT_EQ(MessageBus::post(window + 1, 0xC000, 1, 0), PostResult::NoWindow);

    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    EXPECT_TRUE(MessageBus::instance().listening());
    EXPECT_EQ(MessageBus::post(window, 0xC000, 2, 0), PostResult::Posted);
    // Only 2 arrives: the post refused before anyone listened was not kept for later.
    ASSERT_EQ(wParams(m_recorder.waitFor(1)), std::vector<std::uint64_t>{2});

    MessageBus::instance().stop();
    EXPECT_FALSE(MessageBus::instance().listening());
    // The window is still listed, yet a stopped owner counts as no window.
    EXPECT_EQ(MessageBus::post(window, 0xC000, 3, 0), PostResult::NoWindow);

    // Listening again in the same process.
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    EXPECT_EQ(MessageBus::post(window, 0xC000, 4, 0), PostResult::Posted);
    // The handle listed at the start still works after the restart, and 3, posted while nobody
    // listened, is missing for good.
    EXPECT_EQ(wParams(m_recorder.waitFor(2)), (std::vector<std::uint64_t>{2, 4}));
}

TEST_F(MessageBusTest, ABroadcastReachesAnOwnerThatListensAnewSinceTheLastOne) {
    // Each broadcast keeps its links for the next: one whose owner has made its endpoint anew
    // must not lose the message, nor one to an owner that no longer listens fail the rest.
    const WindowHandle first = WindowDirectory::add("First", "");
    const WindowHandle second = WindowDirectory::add("Second", "");
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    // Both windows belong to this process, and the result counts windows reached, not processes:
    // one message for each.
    EXPECT_EQ(MessageBus::broadcast(0xC000, 1, 0), 2u);
    EXPECT_EQ(MessageBus::broadcast(0xC000, 2, 0), 2u) << "over the kept link";
    // What an endpoint holds goes with it when it closes.
    ASSERT_EQ(m_recorder.waitFor(4).size(), 4u);

    MessageBus::instance().stop();
    EXPECT_EQ(MessageBus::broadcast(0xC000, 3, 0), 0u) << "nobody listens";
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    // Brings the total to 6, as the broadcast to nobody added nothing.
    EXPECT_EQ(MessageBus::broadcast(0xC000, 4, 0), 2u);
    ASSERT_EQ(m_recorder.waitFor(6).size(), 6u);
    MessageBus::instance().stop();
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    EXPECT_EQ(MessageBus::broadcast(0xC000, 5, 0), 2u) << "the kept link leads to the endpoint that was closed";

    // Compared as a multiset because the order in which one broadcast reaches its windows is not
    // part of the check. The wParam 3 must not appear at all.
    std::multiset<std::pair<WindowHandle, std::uint64_t>> got;
    for (const auto& message : m_recorder.waitFor(8)) got.emplace(message.window, message.wParam);
    const std::multiset<std::pair<WindowHandle, std::uint64_t>> expected{
        {first, 1}, {second, 1}, {first, 2}, {second, 2}, {first, 4}, {second, 4}, {first, 5}, {second, 5}};
    EXPECT_EQ(got, expected);
}

namespace {

// The log's entries that tell of a receiver whose full queue drops messages.
std::size_t fullQueueEntries(const korvane::testkit::EventLogCapture& log) {
    std::size_t count = 0;
    for (const auto& entry : log.entries())
        if (entry.text.find("are dropped while its message queue stays full") != std::string::npos) ++count;
    return count;
}

// With the receive thread held in the dispatcher, posts until one finds the queue full, then
// `more` posts after it; all of it on the suite's clock standing still, so that a post that
// waited for room on the clock would never return. Returns how many were queued (wParams from
// `first` up).
std::uint64_t fillAndPostMore(WindowHandle window, std::uint64_t first, int more) {
    // The posts run on a thread of their own and the result is collected from it. Values are
    // captured by copy, so the work depends on nothing in this frame.
    korvane::testkit::CallOnThread filling([=] {
        // Counts up from `first`, which callers keep above 0 because a 0 would hold the recorder
        // again. If 1 to n are queued and n + 1 is refused, the result is n; the refused post
        // still counts as dropped. The limit of 10000 ends the loop if the queue never fills, and
        // then the checks for QueueFull below fail.
        std::uint64_t next = first;
        while (next < first + 10000 && MessageBus::post(window, 0xC001, next, 0) == PostResult::Posted) ++next;
        // These values lie outside the range counted above, so one that was delivered after all
        // would stand out.
        for (int i = 0; i < more; ++i) EXPECT_EQ(MessageBus::post(window, 0xC001, 90000 + i, 0), PostResult::QueueFull);
        return next - first;
    });
    return filling.result();
}

}  // namespace

TEST_F(MessageBusTest, PostsToAFullReceiverAreDroppedAtOnceCountedAndLoggedOncePerSpell) {
    korvane::testkit::ManualTime time;
    korvane::testkit::EventLogCapture log;
    m_recorder.holdOnFirst();
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    const WindowHandle window = WindowDirectory::add("Target", "");
    ASSERT_EQ(MessageBus::post(window, 0xC001, 0, 0), PostResult::Posted);
    ASSERT_EQ(m_recorder.waitFor(1).size(), 1u);  // the dispatcher now holds on

    // The counter is shared by the whole process and may not start at 0, so the test looks at the
    // difference.
    const std::uint64_t droppedBefore = MessageBus::droppedPosts();
    // The 1 is the message with wParam 0 that the dispatcher is held in. It and the posts from 1
    // up make an unbroken run from 0 to queued - 1.
    const std::uint64_t queued = 1 + fillAndPostMore(window, 1, 5);
    // The manual clock has not moved, so no post waited for room.
    EXPECT_EQ(time.now(), 0u);
    EXPECT_EQ(MessageBus::droppedPosts() - droppedBefore, 6u) << "the first post that found it full and five more";
    EXPECT_EQ(fullQueueEntries(log), 1u) << "one entry for the whole spell";
    EXPECT_TRUE(log.contains(std::to_string(::getpid()))) << "the entry names the receiver";

    // Once the receiver reads again it gets every queued message in order, then what comes
    // after the drops; the dropped ones are gone.
    m_recorder.release();
    std::vector<std::uint64_t> expected;
    for (std::uint64_t i = 0; i < queued; ++i) expected.push_back(i);
    // Waiting for all of these also empties the queue, so the next post is sure to find room.
    EXPECT_EQ(wParams(m_recorder.waitFor(queued)), expected);
    ASSERT_EQ(MessageBus::post(window, 0xC001, 50000, 0), PostResult::Posted);
    expected.push_back(50000);
    EXPECT_EQ(wParams(m_recorder.waitFor(queued + 1)), expected);
    EXPECT_EQ(fullQueueEntries(log), 1u);

    // A new spell is logged anew.
    m_recorder.holdOnFirst();
    // With the hold set again, another wParam of 0 stops the dispatcher a second time.
    ASSERT_EQ(MessageBus::post(window, 0xC001, 0, 0), PostResult::Posted);
    // The recorder still has the first round: `queued` messages, then 50000, then this 0, which
    // makes queued + 2.
    ASSERT_EQ(m_recorder.waitFor(queued + 2).size(), queued + 2);
    const std::uint64_t queuedAgain = fillAndPostMore(window, 60000, 1);
    EXPECT_EQ(fullQueueEntries(log), 2u);
    // The second spell adds two drops to the six before: the post that found the queue full and
    // one more.
    EXPECT_EQ(MessageBus::droppedPosts() - droppedBefore, 8u);
    m_recorder.release();
    EXPECT_EQ(m_recorder.waitFor(queued + 2 + queuedAgain).size(), queued + 2 + queuedAgain);
}

TEST_F(MessageBusTest, ABroadcastToAFullReceiverReturnsAtOnceAndReachesItAgainOnceItReads) {
    korvane::testkit::ManualTime time;
    korvane::testkit::EventLogCapture log;
    m_recorder.holdOnFirst();
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    const WindowHandle first = WindowDirectory::add("First", "");
    const WindowHandle second = WindowDirectory::add("Second", "");
    // The dispatcher stops in one window's message while the other's waits in the queue. Both are
    // counted in `queued` below; the second does not hold again, as release() has cleared the flag
    // by then.
    EXPECT_EQ(MessageBus::broadcast(0xC005, 0, 0), 2u);
    ASSERT_EQ(m_recorder.waitFor(1).size(), 1u);  // the dispatcher holds on the first window's
    const std::uint64_t queued = 2 + fillAndPostMore(first, 1, 0);

    // Read after the filling, so the post that found the queue full is not part of the count.
    const std::uint64_t droppedBefore = MessageBus::droppedPosts();
    korvane::testkit::CallOnThread broadcasting([] {
        // Braces evaluate their parts from left to right, so 70000 is broadcast before 70001.
        return std::pair{MessageBus::broadcast(0xC005, 70000, 0), MessageBus::broadcast(0xC005, 70001, 0)};
    });
    // The result counts only messages that were queued, so a window whose queue is full is left
    // out.
    EXPECT_EQ(broadcasting.result(), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_EQ(time.now(), 0u);
    EXPECT_EQ(MessageBus::droppedPosts() - droppedBefore, 4u) << "each window's message of both broadcasts";
    // The post that ended the filling began the spell. The four drops that follow, for two windows
    // of the same process, add no entry.
    EXPECT_EQ(fullQueueEntries(log), 1u);

    m_recorder.release();
    // Every queued message has to be read before the next broadcast, so that it finds room for
    // both windows.
    ASSERT_EQ(m_recorder.waitFor(queued).size(), queued);
    EXPECT_EQ(MessageBus::broadcast(0xC005, 70002, 0), 2u) << "over the link kept through the drops";
    std::multiset<std::pair<WindowHandle, std::uint64_t>> last;
    const auto received = m_recorder.waitFor(queued + 2);
    ASSERT_EQ(received.size(), queued + 2);
    // Looks only at what came after the queued messages. A late 70000 or 70001 would turn up here
    // and spoil the comparison.
    for (std::size_t i = queued; i < received.size(); ++i) last.emplace(received[i].window, received[i].wParam);
    EXPECT_EQ(last, (std::multiset<std::pair<WindowHandle, std::uint64_t>>{{first, 70002}, {second, 70002}}));
}

// A send waits, within its time-out, for room in the receiver's queue as well as for the
// answer: a full queue that stays full ends it with QueueFull once the time is up.
TEST_F(MessageBusTest, ASendToAFullReceiverWaitsForRoomWithinItsTimeOut) {
    korvane::testkit::ManualTime time;
    m_recorder.holdOnFirst();
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    const WindowHandle window = WindowDirectory::add("Target", "");
    ASSERT_EQ(MessageBus::post(window, 0xC001, 0, 0), PostResult::Posted);
    ASSERT_EQ(m_recorder.waitFor(1).size(), 1u);
    // The held message plus the posts behind it; the queue is now full and stays so until
    // release().
    const std::uint64_t queued = 1 + fillAndPostMore(window, 1, 0);

    std::uint64_t elapsedMs = 0;
    const auto full = time.runWhileTimeMoves([&] { return MessageBus::send(window, 0xC001, 7, 0, 2s); }, elapsedMs);
    EXPECT_EQ(full.status, SendStatus::QueueFull);
    // At least the whole 2 s went by on the clock, so the send kept trying instead of giving up at
    // the first full queue.
    EXPECT_GE(elapsedMs, 2000u);

    // Whether this send starts before or after the release does not matter: room appears within
    // its 30 s either way.
    korvane::testkit::CallOnThread sending([&] { return MessageBus::send(window, 0xC001, 8, 0, 30s); });
    m_recorder.release();
    const auto answered = sending.result();
    EXPECT_EQ(answered.status, SendStatus::Answered);
    // The recorder's answer is wParam + 1000, here 8 + 1000.
    EXPECT_EQ(answered.result, 1008);
    // One message more than was queued: the 8. The send of 7 that timed out left nothing behind,
    // or it would be counted here too.
    EXPECT_EQ(m_recorder.waitFor(queued + 1).size(), queued + 1);
}

TEST_F(MessageBusTest, PostsFromManyThreadsAllArriveInEachThreadsOrder) {
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    const WindowHandle window = WindowDirectory::add("Target", "");
    constexpr std::uint64_t kThreads = 4;
    constexpr std::uint64_t kEach = 50;
    std::vector<std::thread> threads;
    for (std::uint64_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([=] {
            for (std::uint64_t i = 0; i < kEach; ++i) {
                // The wParam carries both thread and position: thread 2's third post is 2 * 1000 +
                // 2 + 1 = 2003, which is read back as 2003 / 1000 = 2 and 2003 % 1000 = 3. This
                // works while kEach stays below 1000.
                EXPECT_EQ(MessageBus::post(window, 0xC002, t * 1000 + i + 1, 0), PostResult::Posted);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const auto received = m_recorder.waitFor(kThreads * kEach);
    ASSERT_EQ(received.size(), kThreads * kEach);
    // The next position expected from each thread, starting at 1. Threads may interleave freely;
    // only the order within each is checked.
    std::vector<std::uint64_t> next(kThreads, 1);
    for (const auto& message : received) {
        const std::uint64_t thread = message.wParam / 1000;
        ASSERT_LT(thread, kThreads);
        EXPECT_EQ(message.wParam % 1000, next[thread]) << "thread " << thread;
        // Goes on from the value received, so one gap is reported once and not again for every
        // later message of that thread.
        next[thread] = message.wParam % 1000 + 1;
    }
}

TEST_F(MessageBusTest, SendFromAnotherThreadOfTheSameProcessGetsTheAnswer) {
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    const WindowHandle window = WindowDirectory::add("Target", "");
    const auto result = MessageBus::send(window, 0xC003, 5, 0, 30s);
    EXPECT_EQ(result.status, SendStatus::Answered);
    EXPECT_EQ(result.result, 1005);
}

// A window's thread answers from its own copy of the reply while the bus's thread lets its copy
// go: the first answer counts and closes the channel, and a second one from another copy of the
// same channel is dropped (it must not write to a descriptor that is no longer the channel's).
TEST_F(MessageBusTest, AReplyHandedToAnotherThreadIsAnsweredThereOnce) {
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::pair<MessageBus::Reply, std::int64_t>> replies;
    bool done = false;
    std::thread window([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            queued.wait(lock, [&] { return done || !replies.empty(); });
            // Ends only when the queue is empty, so replies still waiting when `done` is set are
            // answered first.
            if (replies.empty()) return;
            auto [reply, value] = std::move(replies.front());
            replies.pop_front();
            // Answering happens without the lock, so the dispatcher can queue another reply
            // meanwhile.
            lock.unlock();
            // The copy shares the channel with `reply`. It is made before the first answer, so it
            // outlives the closing of the channel and its -1 has to be dropped.
            MessageBus::Reply again = reply;
            reply.answer(value);
            again.answer(-1);
            lock.lock();
        }
    });
    MessageBus::instance().setDispatcher([&](const MessageBus::Message& message, MessageBus::Reply reply) {
        std::lock_guard guard(mutex);
        // The dispatcher only stores a copy and returns, so its own reply is gone while the
        // window's thread may not have answered yet.
        replies.emplace_back(reply, static_cast<std::int64_t>(message.wParam) + 2000);
        queued.notify_one();
    });
    const WindowHandle target = WindowDirectory::add("Target", "");
    // Many sends in a row give a stray -1 the chance to land in the channel of a later one, where
    // it would show as a wrong result.
    for (std::uint64_t i = 0; i < 50; ++i) {
        const auto result = MessageBus::send(target, 0xC004, i, 0, 30s);
        ASSERT_EQ(result.status, SendStatus::Answered) << "send " << i;
        EXPECT_EQ(result.result, static_cast<std::int64_t>(i) + 2000);
    }
    {
        std::lock_guard guard(mutex);
        // Set under the mutex, so the thread cannot miss it between its check and its wait.
        done = true;
        queued.notify_one();
    }
    window.join();
}

TEST_F(MessageBusTest, BadSendsAreRefused) {
    const WindowHandle window = WindowDirectory::add("Target", "");
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    // One byte over the limit; the send further down uses exactly kMaxData bytes and goes through.
    const std::vector<std::uint8_t> tooMuch(MessageBus::kMaxData + 1);
    EXPECT_THROW(MessageBus::send(window, 0xC000, 0, 0, 1s, tooMuch), std::invalid_argument);
    EXPECT_THROW(MessageBus::send(korvane::platform::kBroadcastWindow, 0xC000, 0, 0, 1s), std::invalid_argument);
    const std::vector<std::uint8_t> most(MessageBus::kMaxData, 0xA5);
    EXPECT_EQ(MessageBus::send(window, 0xC000, 1, 0, 30s, most).status, SendStatus::Answered);
    // The first message recorded is the one with the largest data, so neither refused send reached
    // the dispatcher.
    EXPECT_EQ(m_recorder.waitFor(1).front().data, most);
}

TEST_F(MessageBusTest, WorksUnderARootLongerThanASocketAddress) {
    // Two folders of 90 characters each, since a single name that long would exceed the usual
    // limit of 255 only when joined. On Linux a socket address has room for 108 bytes of path, far
    // less than this root needs.
    const fs::path deep = m_suite.root() / std::string(90, 'a') / std::string(90, 'b');
    ::setenv("KORVANE_ROOT", deep.c_str(), 1);
    ASSERT_GT(korvane::platform::SuiteRoot::runDirectory().string().size(), 180u);
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    const WindowHandle window = WindowDirectory::add("Deep", "");
    ASSERT_EQ(MessageBus::post(window, 0xC004, 7, 0), PostResult::Posted);
    EXPECT_EQ(wParams(m_recorder.waitFor(1)), std::vector<std::uint64_t>{7});
}

TEST_F(MessageBusTest, TheEndpointIsPrivateToItsUser) {
    MessageBus::instance().setDispatcher(m_recorder.dispatcher());
    const fs::path bus = korvane::platform::SuiteRoot::runDirectory() / "bus";
    // Masking with perms::all leaves only the read, write and execute bits, so special bits of the
    // folder do not affect the comparison.
    EXPECT_EQ(fs::status(bus).permissions() & fs::perms::all, fs::perms::owner_all);
    // The endpoint is a socket named after the process id, and it exists as soon as the dispatcher
    // is set.
    const fs::path endpoint = bus / std::to_string(::getpid());
    EXPECT_TRUE(fs::is_socket(endpoint));
    EXPECT_EQ(fs::status(endpoint).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}
