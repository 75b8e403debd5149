/*
 * Checks how LTC replies and MTC messages become a position, a running state, a frame rate and
 * posted window messages. Most tests feed the receiver by hand on a clock they advance themselves;
 * others go through a multicast socket or a simulated reader box on a serial line. A receiver
 * starts on LTC, so MTC tests choose their source first, and running needs following switched on.
 * Posts pass through the message bus and are waited for, while position and state are read
 * straight after a hand-fed call.
 */
#include "deskengine/links/TimecodeReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/base/ProcessObjects.h"
#include "deskengine/links/MtcSocket.h"
#include "deskengine/links/SerialTimecodeReader.h"
#include "deskengine/links/SerialTimecodeReply.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/net/UdpMulticastSocket.h"
#include "platform/system/LinuxSettings.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/timecode/LtcReaderBox.h"

namespace korvane {
namespace {

using std::chrono::milliseconds;
using testkit::eventually;

// Top-level windows of this test process with the class names the receiver posts to: what they
// are sent, in order.
class PostedMessages {
public:
    // The dispatcher is set before the windows exist, so no message to them can be missed. It
    // records messages for any window, and To picks them apart later.
    PostedMessages() {
        platform::MessageBus::instance().setDispatcher([this](const platform::MessageBus::Message& m,
                                                              platform::MessageBus::Reply) {
            std::lock_guard lock(m_Mutex);
            m_Messages.push_back(m);
        });
        m_Front = platform::WindowDirectory::add(WindowClassName::DeskScreen, "screen");
        m_Rate = platform::WindowDirectory::add("BravikUniqueClass", "automation");
    }
    // The dispatcher holds this object's address, so the bus is stopped here, before the mutex and
    // the list it uses are destroyed.
    ~PostedMessages() {
        platform::WindowDirectory::remove(m_Front);
        platform::WindowDirectory::remove(m_Rate);
        platform::MessageBus::instance().stop();
    }
    // Returns a copy in order of arrival, so a test can look through it without the lock while
    // further messages come in.
    std::vector<platform::MessageBus::Message> To(platform::WindowHandle window, std::uint32_t message) const {
        std::lock_guard lock(m_Mutex);
        std::vector<platform::MessageBus::Message> found;
        for (const auto& m : m_Messages)
            if (m.window == window && m.message == message) found.push_back(m);
        return found;
    }
    std::size_t Count() const {
        std::lock_guard lock(m_Mutex);
        return m_Messages.size();
    }
    platform::WindowHandle front() const { return m_Front; }
    platform::WindowHandle rateWindow() const { return m_Rate; }

private:
    // Guards the list between the bus's dispatcher and the test's reads; mutable so that the const
    // readers can take it.
    mutable std::mutex m_Mutex;
    std::vector<platform::MessageBus::Message> m_Messages;
    platform::WindowHandle m_Front = 0;
    platform::WindowHandle m_Rate = 0;
};

class TimecodeReceiverTest : public testing::Test {
protected:
    // A receiver that is only driven by the test: no serial reader, no socket, no drop-out watch.
    static CTimecodeReceiver::Options Driven() {
        CTimecodeReceiver::Options options;
        options.serialReader = false;
        options.mtcSocket = false;
        options.dropoutWatch = false;
        return options;
    }
    // One LTC reply a frame (40 ms at 25 fps), so no reply counts as a repeat.
    void Ltc(CTimecodeReceiver& receiver, int h, int m, int s, int f, std::uint8_t status = 0) {
        m_Time.clock().advance(milliseconds(40));
        receiver.OnSerialReply(SerialTimecodeReply::Make(h, m, s, f, status));
    }
    // Feeds first to last, both included, as positions at 25 fps: frame 74 becomes 2 s 24 frames.
    // Minutes stay zero, so last has to stay below 1500.
    void LtcFrames(CTimecodeReceiver& receiver, int first, int last, std::uint8_t status = 0) {
        for (int frame = first; frame <= last; ++frame) Ltc(receiver, 0, 0, frame / 25, frame % 25, status);
    }
    std::vector<platform::MessageBus::Message> Timecode(const CTimecodeReceiver& receiver) const {
        return m_Windows.To(m_Windows.front(), receiver.GetTimecodeMessage());
    }

    // Declared first, so the suite's surroundings are in place before the clock and the windows
    // and go away after them.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    testkit::ManualTime m_Time{100000};
    PostedMessages m_Windows;
};

// Seven steps need eight replies, since the first has nothing to be compared with: frames 0 to 6
// make six steps and frame 7 the seventh.
TEST_F(TimecodeReceiverTest, LtcStartsOnTheSeventhOneFrameStepWithFollowingOn) {
    CTimecodeReceiver receiver(Driven());
    receiver.SetRate(TimecodeRate25);
    receiver.SetFollow(true);
    LtcFrames(receiver, 0, 6);
    EXPECT_FALSE(receiver.IsRunning()) << "six one-frame steps";
    LtcFrames(receiver, 7, 7);
    EXPECT_TRUE(receiver.IsRunning());
    EXPECT_EQ(receiver.GetState(), CTimecodeReceiver::Running);
    EXPECT_EQ(receiver.GetCurrentFrames(), 7);
    // Following starts from the position before the seventh step, which then becomes the target.
    EXPECT_EQ(receiver.GetStartCount(), 24);
    // The counts are in quarter frames: frame 6 gives 6 x 4 = 24 for the start and frame 7 gives
    // 28 for the target.
    EXPECT_EQ(receiver.GetTargetCount(), 28);
    // The post comes through the bus, so it may arrive after the state has already changed.
    ASSERT_TRUE(eventually([&] {
        const auto posted = Timecode(receiver);
        return !posted.empty() && posted.back().wParam == 1;
    }));
    EXPECT_EQ(Timecode(receiver).back().lParam, 24);  // 6 frames at 25 fps in hundredths
}

// Thirty good steps are far more than the seven that start a following receiver, yet only the
// position moves.
TEST_F(TimecodeReceiverTest, WithoutFollowingLtcIsTrackedButNeverRuns) {
    CTimecodeReceiver receiver(Driven());
    receiver.SetRate(TimecodeRate25);
    LtcFrames(receiver, 0, 30);
    EXPECT_FALSE(receiver.IsRunning());
    EXPECT_EQ(receiver.GetCurrentFrames(), 30);
}

// Each row brings a receiver up to frame 20 and then feeds one position a number of times. Both
// limits are tested on either side: 20 and 21 repeats, and jumps of 30 - 20 = 10 and 31 - 20 = 11
// frames.
TEST_F(TimecodeReceiverTest, LtcStallsJumpsAndStepsBack) {
    const struct {
        const char* what;
        int next;     // frames after the run up to frame 20; -1: the same position 21 times
        int repeats;
        std::int32_t state;
        bool running;
    } cases[] = {
        {"twenty repeats are tolerated", 20, 20, CTimecodeReceiver::Running, true},
        {"the twenty-first stops", 20, 21, CTimecodeReceiver::Stopped, false},
        {"a step back", 15, 1, CTimecodeReceiver::WentBack, false},
        {"a jump of ten frames is no jump", 30, 1, CTimecodeReceiver::Running, true},
        {"a jump of eleven frames", 31, 1, CTimecodeReceiver::JumpedAhead, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new receiver for each row, so repeats and steps counted in one row cannot reach the
        // next.
        CTimecodeReceiver receiver(Driven());
        receiver.SetRate(TimecodeRate25);
        receiver.SetFollow(true);
        LtcFrames(receiver, 0, 20);
        ASSERT_TRUE(receiver.IsRunning());
        // Ltc moves the clock on by a whole frame each time, which is what makes an unchanged
        // position count as a repeat.
        for (int i = 0; i < c.repeats; ++i) Ltc(receiver, 0, 0, c.next / 25, c.next % 25);
        EXPECT_EQ(receiver.GetState(), c.state);
        EXPECT_EQ(receiver.IsRunning(), c.running);
    }
}

// Four quarter frames are 40 ms at 25 fps. The forty polls below are nearly twice the 21 repeats
// that would stop the receiver, but each comes just 5 ms after the one before.
TEST_F(TimecodeReceiverTest, RepliesWithinFourQuarterFramesOfTheLastAreNotJudged) {
    CTimecodeReceiver receiver(Driven());
    receiver.SetRate(TimecodeRate25);
    receiver.SetFollow(true);
    LtcFrames(receiver, 0, 20);
    // The same position polled every 5 ms: a repeat of a fresh reply, not a stall.
    for (int i = 0; i < 40; ++i) {
        m_Time.clock().advance(milliseconds(5));
        receiver.OnSerialReply(SerialTimecodeReply::Make(0, 0, 0, 20, 0));
    }
    EXPECT_TRUE(receiver.IsRunning());
}

// The rate is worked out from the frame number at which the seconds change. Frames 0 to 74 hold
// two such changes, 24 to 25 and 49 to 50; frame 75 brings the third and with it the decision.
TEST_F(TimecodeReceiverTest, ThreeWrapsAfterFrame24VoteFor25Fps) {
    // DeskEngine's main window, which is told the new rate for its title.
    const platform::WindowHandle main = platform::WindowDirectory::add("#32770", " ");
    const std::uint32_t update = platform::MessageBus::registerMessage(AssignDlgUpdateMessageName);
    // These settings are shared by the whole process, so what is set here has to be undone for
    // later tests.
    EngineSettings& settings = GetEngineSettings();
    settings.hMainWindow = main;
    settings.nAssignDlgUpdate = update;
    // Undoes the settings in its destructor, so this also happens when an ASSERT returns early.
    // Being declared before the receiver, it is destroyed after it, and the receiver never
    // outlives the window.
    struct Restore {
        platform::WindowHandle window;
        ~Restore() {
            GetEngineSettings().hMainWindow = 0;
            GetEngineSettings().nAssignDlgUpdate = 0;
            platform::WindowDirectory::remove(window);
        }
    } restore{main};
    CTimecodeReceiver receiver(Driven());
    receiver.SetRate(TimecodeRate25);
    LtcFrames(receiver, 0, 24 + 25 + 25);  // wraps at 1 s and 2 s
    // SetRate does not touch this index: it is still 0 after 25 fps was set and changes with the
    // votes.
    EXPECT_EQ(receiver.GetRateIndex(), 0);
    LtcFrames(receiver, 75, 75);  // the third wrap
    EXPECT_EQ(receiver.GetRateIndex(), 2);
    ASSERT_TRUE(eventually([&] {
        return !m_Windows.To(m_Windows.rateWindow(), receiver.GetTimecodeDifferentMessage()).empty();
    }));
    const auto rate = m_Windows.To(m_Windows.rateWindow(), receiver.GetTimecodeDifferentMessage());
    ASSERT_EQ(rate.size(), 1u);
    // The number sent is one below the rate index here: 2 gives 1, as 4 gives 3 in the drop-frame
    // test. The lParam is 0 here and 1 there.
    EXPECT_EQ(rate[0].wParam, 1u);
    EXPECT_EQ(rate[0].lParam, 0);
    ASSERT_TRUE(eventually([&] { return !m_Windows.To(main, update).empty(); }));
    const auto title = m_Windows.To(main, update);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].wParam, static_cast<std::uint64_t>(kFrameRateTitleUpdate));
    EXPECT_EQ(title[0].lParam, 2) << "the rate index the title shows";
}

// Three seconds of 30 frames contain only two changes of the second, so with a non-zero status the
// decision does not wait for a third.
TEST_F(TimecodeReceiverTest, ANonZeroStatusVotesForDropFrame) {
    CTimecodeReceiver receiver(Driven());
    receiver.SetRate(TimecodeRate30Drop);
    for (int s = 0; s < 3; ++s)
        for (int f = 0; f < 30; ++f) Ltc(receiver, 0, 0, s, f, 1);
    EXPECT_EQ(receiver.GetRateIndex(), 4);
    ASSERT_TRUE(eventually([&] {
        return !m_Windows.To(m_Windows.rateWindow(), receiver.GetTimecodeDifferentMessage()).empty();
    }));
    const auto rate = m_Windows.To(m_Windows.rateWindow(), receiver.GetTimecodeDifferentMessage());
    EXPECT_EQ(rate.back().wParam, 3u);
    EXPECT_EQ(rate.back().lParam, 1);
}

// The distance is measured from the last posted position, not from the last one received. Frames
// 26 and 27 are one and two away from 25 and stay silent; frame 28 is three away and is posted.
TEST_F(TimecodeReceiverTest, MovesOfOneOrTwoFramesAreNotPosted) {
    CTimecodeReceiver receiver(Driven());
    // The argument is not the mode that results: called with 0 on a receiver in mode 0, this
    // leaves mode 1, which is MTC.
    receiver.SetLockedMode(0);
    receiver.SetRate(TimecodeRate25);
    receiver.SetFollow(true);
    receiver.OnMtc(1, 0, 0, 1, 0, 2);  // frame 25, running
    ASSERT_TRUE(receiver.IsRunning());
    // The first post is awaited so that the count of two below stands for this one and exactly one
    // more.
    ASSERT_TRUE(eventually([&] { return Timecode(receiver).size() == 1; }));
    receiver.OnMtc(1, 0, 0, 1, 1, 2);
    receiver.OnMtc(1, 0, 0, 1, 2, 2);  // 2 frames from the last post
    receiver.OnMtc(1, 0, 0, 1, 3, 2);  // 3 frames from the last post
    ASSERT_TRUE(eventually([&] { return Timecode(receiver).size() >= 2; }));
    const auto posted = Timecode(receiver);
    ASSERT_EQ(posted.size(), 2u);
    // Frame 28 in hundredths of a second: 28 x 100 / 25 = 112.
    EXPECT_EQ(posted[1].lParam, 112);  // 1 s 3 frames at 25 fps
}

// From 4 s, frame 100, a message for 4 s 9 frames is nine frames ahead. That is too far for MTC,
// although LTC accepts a jump of ten.
TEST_F(TimecodeReceiverTest, MtcFarAheadIsRefusedThreeTimesAndTakenTheFourth) {
    CTimecodeReceiver receiver(Driven());
    receiver.SetLockedMode(0);
    receiver.SetRate(TimecodeRate25);
    receiver.SetFollow(true);
    receiver.OnMtc(1, 0, 0, 4, 0, 2);  // frame 100
    ASSERT_EQ(receiver.GetCurrentFrames(), 100);
    for (int i = 0; i < 3; ++i) {
        receiver.OnMtc(1, 0, 0, 4, 9, 2);
        EXPECT_EQ(receiver.GetCurrentFrames(), 100) << i;
    }
    EXPECT_FALSE(receiver.IsRunning()) << "the third refusal stops it";
    // The same position for the fourth time is believed: the position moves to 109 and the
    // receiver runs again without further messages.
    receiver.OnMtc(1, 0, 0, 4, 9, 2);
    EXPECT_EQ(receiver.GetCurrentFrames(), 109);
    EXPECT_TRUE(receiver.IsRunning());
    // 3 s is frame 75, behind 109, and a single such message leaves the position alone.
    receiver.OnMtc(1, 0, 0, 3, 0, 2);  // back is refused the same way
    EXPECT_EQ(receiver.GetCurrentFrames(), 109);
}

TEST_F(TimecodeReceiverTest, AFullPositionMovesAndStops) {
    CTimecodeReceiver receiver(Driven());
    receiver.SetLockedMode(0);
    receiver.SetRate(TimecodeRate25);
    receiver.SetFollow(true);
    receiver.OnMtc(1, 0, 0, 4, 0, 2);
    ASSERT_TRUE(receiver.IsRunning());
    // A first argument of 0 marks a full position. It is taken at once however far away it is,
    // here from frame 100 to one hour, 3600 x 25 = 90000, and it stops the receiver.
    receiver.OnMtc(0, 1, 0, 0, 0, 2);
    EXPECT_FALSE(receiver.IsRunning());
    EXPECT_EQ(receiver.GetCurrentFrames(), 90000);
}

// A position that has not moved is normally not posted again. One that reached no window must not
// count as posted, or a parked desk would keep showing the old place after the window returns.
TEST_F(TimecodeReceiverTest, AParkedPositionThatFoundNoWindowIsPostedAgainWhenItComesAgain) {
    CTimecodeReceiver receiver(Driven());
    receiver.SetLockedMode(0);
    receiver.SetRate(TimecodeRate25);
    platform::WindowDirectory::remove(m_Windows.front());
    receiver.OnMtc(0, 1, 0, 0, 0, 2);  // DeskScreen's window has gone: nobody hears it
    // A new window of the same class, with a handle of its own; the receiver has to find it by
    // class name.
    const platform::WindowHandle again = platform::WindowDirectory::add(WindowClassName::DeskScreen, "screen again");
    m_Time.clock().advance(std::chrono::seconds(10));  // the window is looked for again
    receiver.OnMtc(0, 1, 0, 0, 0, 2);  // the same place, once more
    ASSERT_TRUE(eventually([&] { return !m_Windows.To(again, receiver.GetTimecodeMessage()).empty(); }));
    EXPECT_EQ(m_Windows.To(again, receiver.GetTimecodeMessage()).front().lParam, 360000);  // 1 h in hundredths
    platform::WindowDirectory::remove(again);
}

// Mode 0 takes LTC and mode 1 takes MTC. Input from the other source must not move the position,
// and the choice is kept in the user's registry for the next receiver.
TEST_F(TimecodeReceiverTest, OnlyTheChosenSourceCounts) {
    CTimecodeReceiver receiver(Driven());
    receiver.SetRate(TimecodeRate25);
    EXPECT_EQ(receiver.GetLockedMode(), 0);
    receiver.OnMtc(0, 1, 0, 0, 0, 2);
    EXPECT_EQ(receiver.GetCurrentFrames(), 0) << "MTC while LTC is chosen";
    receiver.SetLockedMode(0);
    // Starts at -1, as does the default passed to the read, so a missing value cannot pass for the
    // stored 1.
    int stored = -1;
    EXPECT_TRUE(CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, "TimecodeLockedMode", stored, -1));
    EXPECT_EQ(stored, 1);
    // 2 s at 25 fps would be frame 50 if this reply were taken.
    Ltc(receiver, 0, 0, 2, 0);
    EXPECT_EQ(receiver.GetCurrentFrames(), 0) << "LTC while MTC is chosen";
    receiver.OnMtc(0, 1, 0, 0, 0, 2);
    EXPECT_EQ(receiver.GetCurrentFrames(), 90000);
    // The next receiver starts with the stored choice.
    CTimecodeReceiver next(Driven());
    EXPECT_EQ(next.GetLockedMode(), 1);
}

TEST_F(TimecodeReceiverTest, FollowingSwitchedOffStopsAndRateSetsThePeriod) {
    CTimecodeReceiver receiver(Driven());
    // The main loop's frame is the quarter frame: 8.33 ms at the 30 fps the receiver starts with.
    EXPECT_DOUBLE_EQ(receiver.GetFramePeriodMs(), CMtcInterpolator::QuarterFrameMs(TimecodeRate30));
    receiver.SetLockedMode(0);
    receiver.SetRate(TimecodeRate24);
    // A quarter of a 24 fps frame is 1000 / 24 / 4, about 10.42 ms.
    EXPECT_DOUBLE_EQ(receiver.GetQuarterFramePeriodMs(), CMtcInterpolator::QuarterFrameMs(TimecodeRate24));
    receiver.SetFollow(true);
    receiver.OnMtc(1, 0, 0, 1, 0, 1);
    ASSERT_TRUE(receiver.IsRunning());
    // Switching following off stops the receiver within the call; no further message is needed.
    receiver.SetFollow(false);
    EXPECT_FALSE(receiver.IsRunning());
    EXPECT_EQ(receiver.GetState(), CTimecodeReceiver::Stopped);
}

// Each check compares the position with the one noted by the check before. The watch is off in
// Driven, so the test makes the checks itself: the first notes 1 s, the second sees two frames of
// movement and the third sees none.
TEST_F(TimecodeReceiverTest, MtcThatStopsArrivingStopsTheReceiver) {
    CTimecodeReceiver receiver(Driven());
    receiver.SetLockedMode(0);
    receiver.SetFollow(true);
    receiver.OnMtc(1, 0, 0, 1, 0, 2);
    receiver.CheckDropout();
    EXPECT_TRUE(receiver.IsRunning()) << "the first check only notes the position";
    receiver.OnMtc(1, 0, 0, 1, 2, 2);
    receiver.CheckDropout();
    EXPECT_TRUE(receiver.IsRunning()) << "it moved";
    receiver.CheckDropout();
    EXPECT_FALSE(receiver.IsRunning());
}

TEST_F(TimecodeReceiverTest, TheDropoutWatchRunsOnTheSuiteClock) {
    // Written before the receiver is built, so that its watch can find the value from the start.
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, "MTCDropout", 250);
    CTimecodeReceiver::Options options = Driven();
    options.dropoutWatch = true;
    CTimecodeReceiver receiver(options);
    receiver.SetLockedMode(0);
    receiver.SetFollow(true);
    receiver.OnMtc(1, 0, 0, 1, 0, 2);
    ASSERT_TRUE(receiver.IsRunning());
    // The clock is moved on inside the condition, so each poll brings the watch nearer to its next
    // check while no new message arrives.
    EXPECT_TRUE(eventually([&] {
        m_Time.clock().advance(milliseconds(50));
        return !receiver.IsRunning();
    }));
}

// --- MIDI timecode datagrams -----------------------------------------------------------------------

struct SeenMtc {
    // One call of the sink, with the fields in the order of OnMtc's arguments so that a whole call
    // can be compared at once.
    int quarterFrame, hours, minutes, seconds, frames, rateIndex;
    bool operator==(const SeenMtc&) const = default;
};

// Keeps what the socket reports in place of a receiver, so the tests see the decoded values before
// any judgement about jumps or source.
class RecordingSink : public CMtcSocket::Sink {
public:
    void OnMtc(int quarterFrame, int hours, int minutes, int seconds, int frames, int rateIndex) override {
        std::lock_guard lock(m_Mutex);
        seen.push_back({quarterFrame, hours, minutes, seconds, frames, rateIndex});
    }
    std::vector<SeenMtc> Seen() const {
        std::lock_guard lock(m_Mutex);
        return seen;
    }
    mutable std::mutex m_Mutex;
    std::vector<SeenMtc> seen;
};

// The eight quarter-frame messages of a position at a rate (bits 0-3 as on the wire).
std::vector<std::vector<std::uint8_t>> QuarterFrames(int h, int m, int s, int f, int rateBits) {
    // Low and high part of frames, seconds, minutes and hours in turn. The last piece holds the
    // top bit of the hour with the rate above it: hour 17 is 0x11, so piece 6 is 1 and piece 7 at
    // rate bits 1 is 1 | 2 = 3.
    const int values[8] = {f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15, ((h >> 4) & 1) | (rateBits << 1)};
    std::vector<std::vector<std::uint8_t>> messages;
    // The piece number goes in the upper four bits of the data byte: piece 7 with value 3 is sent
    // as 0x73.
    for (int piece = 0; piece < 8; ++piece)
        messages.push_back({0xF1, static_cast<std::uint8_t>(piece << 4 | values[piece])});
    return messages;
}

// Hours stand at index 7 and share their byte with the bits of 0x60. The frames byte is raised by
// 32, so frame 29 is sent as 61; the socket ignores a frames byte below 32.
std::vector<std::uint8_t> FullPosition(int h, int m, int s, int f) {
    return {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0, 0, static_cast<std::uint8_t>(0x60 | h), static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(f + 32), 0xF7};
}

// A report needs the mask to be full already when piece 7 comes. The first round completes it, so
// sixteen messages give one report, made at the end of the second round.
TEST(MtcSocket, QuarterFramesAssembleOncePiecesAreKnownAtEveryRate) {
    // The rate bits do not map to the index in order: 2 is 30 fps drop-frame with index 4, and 3
    // is 30 fps without drop with index 3.
    const struct {
        int bits, rateIndex;
    } rates[] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.bits);
        RecordingSink sink;
        // A new socket for each rate, because pieces known from the row before would make the
        // first round report.
        CMtcSocket socket(sink);
        for (const auto& message : QuarterFrames(17, 2, 3, 4, rate.bits)) socket.OnReceive(message);
        EXPECT_TRUE(sink.Seen().empty()) << "the first eight only fill the mask";
        for (const auto& message : QuarterFrames(17, 2, 3, 4, rate.bits)) socket.OnReceive(message);
        EXPECT_EQ(sink.Seen(), (std::vector<SeenMtc>{{1, 17, 2, 3, 4, rate.rateIndex}}));
    }
}

TEST(MtcSocket, FullPositionsAndMalformedDatagrams) {
    RecordingSink sink;
    CMtcSocket socket(sink);
    const std::vector<std::vector<std::uint8_t>> ignored = {
        {},                                        // nothing
        {0xF1},                                    // a bare status byte
        {0xF1, 0x80},                              // piece 8
        {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0, 0, 1, 2, 3},  // 10 bytes: no frames byte
        FullPosition(1, 60, 0, 0),                 // minute 60
        FullPosition(1, 0, 0, 30),                 // frame 30
        {0xF0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 31},     // frames byte below 32
    };
    for (const auto& datagram : ignored) socket.OnReceive(datagram);
    EXPECT_TRUE(sink.Seen().empty());
    // Each bad datagram is counted, the empty one included, and none reaches the sink.
    EXPECT_EQ(socket.GetIgnoredCount(), ignored.size());
    // 0x1A & 0x0F is hour 10, sent as 0x6A. It comes back as 10, so the upper bits are taken off,
    // and the rate index is reported as 0.
    socket.OnReceive(FullPosition(0x1A & 0x0F, 59, 58, 29));
    EXPECT_EQ(sink.Seen(), (std::vector<SeenMtc>{{0, 10, 59, 58, 29, 0}}));
    // A full position fills the mask: the next piece 7 reports at once.
    socket.OnReceive(std::vector<std::uint8_t>{0xF1, 0x72});
    // 0x72 is piece 7 with value 2: hour bit 0 and rate bits 1, hence index 2 below.
    ASSERT_EQ(sink.Seen().size(), 2u);
    EXPECT_EQ(sink.Seen()[1].rateIndex, 2);
}

TEST_F(TimecodeReceiverTest, MtcFromTheNetworkMidiGroupReachesTheReceiver) {
    // The channel has to be in the machine's registry before the receiver opens its socket; it is
    // added to the base port, which is why the sender below uses kBasePort + 5.
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, 5);
    CTimecodeReceiver::Options options = Driven();
    options.mtcSocket = true;
    CTimecodeReceiver receiver(options);
    receiver.SetLockedMode(0);
    receiver.SetRate(TimecodeRate25);
    ASSERT_EQ(receiver.GetSocket().GetChannel(), 5) << receiver.GetSocket().GetLastError();
    platform::UdpMulticastSocket sender(CMtcSocket::kBasePort + 5);
    // The datagram is sent again on each poll, since UDP does not promise that any single one
    // arrives.
    ASSERT_TRUE(eventually([&] {
        sender.send(FullPosition(1, 0, 0, 0));
        return receiver.GetCurrentFrames() == 90000;
    }));
}

TEST_F(TimecodeReceiverTest, MtcListensOnTheMachinesMulticastInterfaceAsTheBridgesDo) {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, 5);
    CTimecodeReceiver::Options options = Driven();
    options.mtcSocket = true;
    // Still this computer: tests send nothing off the machine.
    CLocalMachineRegistryObject().WriteString(platform::LinuxSettings::kKey, platform::UdpMulticastSocket::kSettingValue,
                                              "127.0.0.2");
    {
        // The block ends this receiver, and its socket with it, before the setting changes and
        // another one is built.
        CTimecodeReceiver receiver(options);
        receiver.SetLockedMode(0);
        receiver.SetRate(TimecodeRate25);
        ASSERT_EQ(receiver.GetSocket().GetChannel(), 5) << receiver.GetSocket().GetLastError();
        // The sender uses the same interface as the setting; this is what ties the arrival of the
        // position to the configured address.
        platform::UdpMulticastSocket sender(CMtcSocket::kBasePort + 5, "127.0.0.2");
        ASSERT_TRUE(eventually([&] {
            sender.send(FullPosition(1, 0, 0, 0));
            return receiver.GetCurrentFrames() == 90000;
        }));
    }
    // A setting that names no interface is the socket's error, not a quiet fall-back to loopback.
    CLocalMachineRegistryObject().WriteString(platform::LinuxSettings::kKey, platform::UdpMulticastSocket::kSettingValue,
                                              "no-such-interface");
    CTimecodeReceiver receiver(options);
    // The channel is -1 here as it is when the socket is switched off, so the error text is what
    // tells a failure from a choice.
    EXPECT_EQ(receiver.GetSocket().GetChannel(), -1);
    EXPECT_NE(receiver.GetSocket().GetLastError(), "");
}

// Channel -1 means that no socket is wanted: nothing is opened and, unlike with an unusable
// interface, no error is left.
TEST_F(TimecodeReceiverTest, ChannelMinusOneOpensNoSocket) {
    CLocalMachineRegistryObject().WriteInt(SuiteRegistryKey, HuiMidiChanMtcValueName, -1);
    CTimecodeReceiver::Options options = Driven();
    options.mtcSocket = true;
    CTimecodeReceiver receiver(options);
    EXPECT_EQ(receiver.GetSocket().GetChannel(), -1);
    EXPECT_EQ(receiver.GetSocket().GetLastError(), "");
}

// --- the LTC reader box's reply ----------------------------------------------------------------------

TEST(SerialTimecodeReply, SumCheckAndBcd) {
    // Five bytes of data, frames first and hours fourth, then the low byte of their sum and its
    // next two bits. 0x29 + 0x59 + 0x59 + 0x23 is 0xFE; four times 0x99 plus 0xFF is 0x363, sent
    // as 0x63 and 3. Only length and sum are judged, so even 99 hours pass.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool good;
    } cases[] = {
        {"all zero", {0, 0, 0, 0, 0, 0, 0}, true},
        {"23:59:59:29", {0x29, 0x59, 0x59, 0x23, 0, 0xFE, 0x00}, true},
        {"sum above 255", {0x99, 0x99, 0x99, 0x99, 0xFF, 0x63, 0x03}, true},
        {"high bits beyond 3 ignored", {0x99, 0x99, 0x99, 0x99, 0xFF, 0x63, 0xFB}, true},
        {"wrong low byte", {0x29, 0x59, 0x59, 0x23, 0, 0xFF, 0x00}, false},
        {"wrong high bits", {0, 0, 0, 0, 0, 0, 1}, false},
        {"short", {0, 0, 0, 0, 0, 0}, false},
        {"long", {0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SerialTimecodeReply::IsGood(c.bytes), c.good);
        // Decoding has to refuse exactly what the check refuses, so a caller can rely on the empty
        // result alone.
        EXPECT_EQ(SerialTimecodeReply::Decode(c.bytes).has_value(), c.good);
    }
    // Minutes and seconds differ on purpose in the values used: a swap of the two would show,
    // which 59:59 in the table cannot do.
    const SerialTimecodeReply reply = SerialTimecodeReply::Make(23, 59, 58, 29, 1);
    EXPECT_TRUE(SerialTimecodeReply::IsGood(reply.bytes));
    EXPECT_EQ(reply.Hours(), 23);
    EXPECT_EQ(reply.Minutes(), 59);
    EXPECT_EQ(reply.Seconds(), 58);
    EXPECT_EQ(reply.Frames(), 29);
    EXPECT_EQ(reply.Status(), 1);
}

}  // namespace
}  // namespace korvane

// --- the LTC reader box on its serial line ---------------------------------------------------------

namespace korvane {
namespace {

// Runs the real reader against the simulated box, with no hand-moved clock, so the checks allow
// for both going on while the test looks.
TEST(SerialTimecodeReaderTest, FollowsTheReaderBoxAndCountsBadReplies) {
    testkit::ScopedSuite suite;
    testkit::LtcReaderBox::Options boxOptions;
    // Taken from the same setting the reader uses, so that both ends meet on one serial line.
    boxOptions.comNumber = CSerialTimecodeReader::ReadComNumber();
    boxOptions.framesPerSecond = 25;
    boxOptions.startFrame = 90000;  // 01:00:00:00
    testkit::LtcReaderBox box(boxOptions);
    CTimecodeReceiver::Options options;
    options.serialReader = true;
    options.mtcSocket = false;
    options.dropoutWatch = false;
    CTimecodeReceiver receiver(options);
    receiver.SetRate(TimecodeRate25);
    receiver.SetFollow(true);
    ASSERT_TRUE(eventually([&] { return receiver.IsRunning(); })) << "seven one-frame steps";
    // The two positions are read one after the other while timecode keeps running, hence the
    // margin of five frames.
    EXPECT_NEAR(receiver.GetCurrentFrames(), box.Position(), 5);
    EXPECT_EQ(receiver.GetSerialReader()->GetBadReplies(), 0u);

    box.SetFault(testkit::LtcReaderBox::Fault::BadSum);
    const std::uint64_t good = receiver.GetSerialReader()->GetGoodReplies();
    ASSERT_TRUE(eventually([&] { return receiver.GetSerialReader()->GetBadReplies() > 10; }));
    // One more is allowed for a good reply that was already on its way when the fault was set.
    EXPECT_LE(receiver.GetSerialReader()->GetGoodReplies(), good + 1) << "bad sums are dropped";

    box.SetFault(testkit::LtcReaderBox::Fault::None);
    box.Jump(25 * 60);  // a minute on
    // One minute is 1500 frames, so passing 91500 shows the jump was followed. It is far beyond
    // the ten frames LTC tolerates, so the receiver has to earn its running state again.
    ASSERT_TRUE(eventually([&] { return receiver.GetCurrentFrames() > 90000 + 25 * 60; }));
    ASSERT_TRUE(eventually([&] { return receiver.IsRunning(); })) << "running again after new one-frame steps";
    EXPECT_EQ(CSerialTimecodeReader::ReadComNumber(), 9);
}

}  // namespace
}  // namespace korvane
