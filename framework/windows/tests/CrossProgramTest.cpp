// Window messages between two programs of one suite: this test program and a child process
// that runs a program object with two top-level windows.

// Before any Qt header, whose `forever` macro would stand in for a member of the same name.
#include "platform/sync/NamedEvent.h"
#include "platform/bus/WindowDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FrameworkTestSupport.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/Wnd.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::test::PumpUntil;

namespace {

// Upper limit in milliseconds for the waits on the other process: its hello, its answers, the hang
// events and its exit. The child's hang handler uses it too, so a test that never releases it
// cannot hold it for longer than this.
constexpr int kRealDeadlineMs = 30000;
// Both programs create the two hang events under these names, which is how the child's handler and
// the test get hold of the same events. The names must stay identical on both sides.
constexpr const char* kHangingEvent = "FrameworkBusTestHanging";
constexpr const char* kReleaseEvent = "FrameworkBusTestRelease";
// The child registers this spelling, while the test later looks the name up in lower case, so
// equal numbers also show that letter case does not matter.
constexpr const char* kChildOnlyName = "FrameworkBusTest ChildOnly";

// The messages the two programs exchange, registered by name in each.
struct Numbers {
    UINT hello = 0;      // broadcast by the child when it is up: wParam its main window
    UINT ping = 0;       // broadcast by the test: wParam the window to answer, lParam a token
    UINT pong = 0;       // the child's answer to ping: wParam the token, lParam the answering window
    UINT echo = 0;       // sent: answers wParam * 1000 + lParam
    UINT hang = 0;       // posted: the child's GUI thread waits until the test releases it
    UINT dropSecond = 0; // sent: the child destroys its second window
    UINT rename = 0;     // sent: the child's main window takes the title "Child Renamed"
    UINT childOnly = 0;  // sent: answers the child's number for kChildOnlyName
    UINT quit = 0;       // posted: the child destroys its windows and ends

    // Fills a local Numbers through a table that pairs a pointer to each field with its name, then
    // returns it by value. The pointers refer to the local n, so the table must not outlive this
    // call. A new message needs both a field and a row here, otherwise its number stays 0.
    static Numbers Register(bool reverse) {
        Numbers n;
        std::vector<std::pair<UINT*, const char*>> names = {
            {&n.hello, "FrameworkBusTest Hello"},   {&n.ping, "FrameworkBusTest Ping"},
            {&n.pong, "FrameworkBusTest Pong"},     {&n.echo, "FrameworkBusTest Echo"},
            {&n.hang, "FrameworkBusTest Hang"},     {&n.dropSecond, "FrameworkBusTest DropSecond"},
            {&n.rename, "FrameworkBusTest Rename"}, {&n.childOnly, "FrameworkBusTest WhatIsChildOnly"},
            {&n.quit, "FrameworkBusTest Quit"},
        };
        // Reversed, Quit is registered first and Hello last. The child takes this order and the
        // test the other one, so numbers handed out by position within a program would not match
        // between the two.
        if (reverse) std::reverse(names.begin(), names.end());
        for (auto& [number, name] : names) *number = RegisterWindowMessage(name);
        return n;
    }
};

// --- The child program ------------------------------------------------------------------------

class ChildWindow : public CWnd {
public:
    // Not owned: points at the program object's m_numbers. It must be set before Make, because
    // WindowProc dereferences it for whatever message arrives first.
    const Numbers* numbers = nullptr;
    UINT childOnlyNumber = 0;
    // Set only in the main window and not owned. In the second window it stays null, so a
    // dropSecond sent there answers FALSE.
    CWnd* second = nullptr;

    BOOL Make(const std::string& className, const std::string& title) {
        return CreateEx(0, className.c_str(), title.c_str(), WS_POPUP, 0, 0, 20, 20, nullptr, nullptr);
    }

protected:
    // Registered numbers are known only at run time, so they are compared one by one instead of
    // serving as case labels of a switch. Whatever matches none of them goes on to the base class,
    // which keeps the normal window behaviour.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        const Numbers& n = *numbers;
        if (msg == n.ping) {
            // The parameters change places on the way back: a ping with (window to answer, 77)
            // becomes a pong with (77, this window). The window handles travel as plain numbers.
            // The answer is posted, so this handler does not wait for the other program.
            korvane::PostMessage(HwndFromNumber(wp), n.pong, static_cast<WPARAM>(lp), static_cast<LPARAM>(HwndToNumber(m_hWnd)));
            return 0;
        }
        // wParam is made signed before the multiplication, so a negative lParam gives the expected
        // result: (2, 3) answers 2003 and (0, -5) answers -5.
        if (msg == n.echo) return static_cast<LRESULT>(wp) * 1000 + lp;
        if (msg == WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            // Read as unsigned bytes, so that a byte of 200 adds 200 and not a negative value.
            const auto* bytes = static_cast<const std::uint8_t*>(copy->lpData);
            LRESULT sum = 0;
            for (DWORD i = 0; i < copy->cbData; ++i) sum += bytes[i];
            // Packs three facts into one number: the tag in the millions, the length in the
            // thousands and the byte sum below. Tag 3 with 8 bytes adding up to 201 gives 3008201.
            // The parts stay separate only while length and sum are each below 1000.
            return static_cast<LRESULT>(copy->dwData) * 1000000 + static_cast<LRESULT>(copy->cbData) * 1000 + sum;
        }
        if (msg == n.hang) {
            auto hanging = platform::NamedEvent::create(kHangingEvent, platform::ResetMode::Manual, false);
            auto release = platform::NamedEvent::create(kReleaseEvent, platform::ResetMode::Manual, false);
            // Set before the wait, so the test knows that this thread is inside the handler and
            // takes no further messages. Manual reset keeps the event set even if the test starts
            // waiting for it later.
            hanging.set();
            release.wait(std::chrono::milliseconds(kRealDeadlineMs));
            return 0;
        }
        // The second window is destroyed but its CWnd object lives on in the program object, so
        // the pointer remains valid and non-null afterwards.
        if (msg == n.dropSecond) return second != nullptr ? second->DestroyWindow() : FALSE;
        if (msg == n.rename) {
            SetWindowText("Child Renamed");
            return 1;
        }
        if (msg == n.childOnly) return childOnlyNumber;
        if (msg == n.quit) {
            // The second window goes first, since destroying the main window ends the program.
            if (second != nullptr) second->DestroyWindow();
            DestroyWindow();  // the main window: the program ends
            return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// The child's program object. It holds the message numbers and both windows as members, so the
// pointers the windows keep to them remain valid while the program runs.
class ChildProgram : public CWinApp {
public:
    ChildProgram(std::string className, std::string title)
        : CWinApp("bus_program"), m_className(std::move(className)), m_title(std::move(title)) {}

    BOOL InitInstance() override {
        // A name that only this program knows yet, then the shared ones in another order than
        // the test registers them: the suite's table decides the numbers, not the order.
        const UINT childOnly = RegisterWindowMessage(kChildOnlyName);
        m_numbers = Numbers::Register(true);
        // The pointers are filled in before either window is made, as WindowProc needs them from
        // its first message on.
        for (ChildWindow* w : {&m_main, &m_second}) {
            w->numbers = &m_numbers;
            w->childOnlyNumber = childOnly;
        }
        m_main.second = &m_second;
        // On failure no hello goes out, so the test's StartChild gives up at its deadline and
        // returns null.
        if (!m_main.Make(m_className, m_title) || !m_second.Make("BusTestSecondClass", "second")) return FALSE;
        m_pMainWnd = &m_main;
        // Posted last, when both windows exist: a test that has received the hello can look for
        // the second window at once.
        PostMessage(HWND_BROADCAST, m_numbers.hello, static_cast<WPARAM>(HwndToNumber(m_main.m_hWnd)), 0);
        return TRUE;
    }

private:
    std::string m_className;
    std::string m_title;
    Numbers m_numbers;
    ChildWindow m_main;
    ChildWindow m_second;
};

// --- The test's side --------------------------------------------------------------------------

// A top-level window of the test program that keeps every registered message it gets.
class Recorder : public CWnd {
public:
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> received;

    // Returns copies in order of arrival, so a caller may go on pumping messages while it holds
    // the result.
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> Of(UINT msg) const {
        std::vector<std::tuple<UINT, WPARAM, LPARAM>> result;
        for (const auto& r : received)
            if (std::get<0>(r) == msg) result.push_back(r);
        return result;
    }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // Registered messages start at 0xC000. They are recorded and answered with 0 without
        // reaching the base class; lower numbers get the normal handling.
        if (msg >= 0xC000) {
            received.emplace_back(msg, wp, lp);
            return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

class CrossProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Connecting comes before the recorder is made, because a window created earlier is not
        // listed for other programs.
        ASSERT_TRUE(CMessageBusSeam::Connect());
        numbers = Numbers::Register(false);
        ASSERT_TRUE(recorder.CreateEx(0, "BusTestRecorderClass", "recorder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    }
    void TearDown() override {
        recorder.DestroyWindow();
        CMessageBusSeam::Disconnect();
    }

    // Starts the child program and returns its main window once its hello has arrived.
    HWND StartChild(std::optional<testkit::ChildProcess>& child) {
        // The process is stored in the caller's optional, so it outlives this call. The two
        // strings become args 0 and 1 of the child role.
        child.emplace("bus_program", std::vector<std::string>{"BusChildClass", "Child One"});
        // The hello is a message to the recorder, so this thread has to keep handling messages
        // while it waits. A plain blocking wait would never see it arrive.
        if (!PumpUntil([&] { return !recorder.Of(numbers.hello).empty(); }, kRealDeadlineMs)) return nullptr;
        return HwndFromNumber(std::get<1>(recorder.Of(numbers.hello).front()));
    }

    // Asks the child to end and returns its exit code.
    std::optional<int> StopChild(testkit::ChildProcess& child, HWND main) {
        // Posted, so the call does not depend on an answer from a program that is shutting down.
        // The wait that follows covers the handling of the message and the end of the process.
        PostMessage(main, numbers.quit);
        return child.wait(std::chrono::milliseconds(kRealDeadlineMs));
    }

    // Declared first, so it is set up before the recorder and torn down after it.
    testkit::ScopedSuite suite;
    Numbers numbers;
    Recorder recorder;
};

}  // namespace

// The role name must match the one StartChild passes to ChildProcess. The offscreen platform is
// chosen before Qt starts, so the child needs no display.
KORVANE_CHILD_ROLE(bus_program) {
    // args: the main window's class name and title.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ChildProgram program(args.at(0), args.at(1));
    // Static, because Qt application objects need argc and argv to remain valid for as long as
    // they exist.
    static int argc = 1;
    static char name[] = "bus_program";
    static char* argv[] = {name, nullptr};
    return AfxWinMain(argc, argv);
}

TEST_F(CrossProgramTest, ABroadcastReachesEveryTopLevelWindowOfAnotherProgram) {
    std::optional<testkit::ChildProcess> child;
    const HWND main = StartChild(child);
    ASSERT_NE(main, nullptr) << "the child's broadcast reached this program";
    const HWND second = FindWindow("BusTestSecondClass", nullptr);
    ASSERT_NE(second, nullptr);

    ASSERT_TRUE(PostMessage(HWND_BROADCAST, numbers.ping, static_cast<WPARAM>(HwndToNumber(recorder.m_hWnd)), 77));
    // Two answers are expected because the child has two top-level windows. Comparing the senders
    // as a set then rules out one window having answered twice.
    ASSERT_TRUE(PumpUntil([&] { return recorder.Of(numbers.pong).size() >= 2; }, kRealDeadlineMs));
    std::set<LPARAM> answered;
    for (const auto& [msg, token, from] : recorder.Of(numbers.pong)) {
        EXPECT_EQ(token, WPARAM{77});
        answered.insert(from);
    }
    EXPECT_EQ(answered, (std::set<LPARAM>{static_cast<LPARAM>(HwndToNumber(main)), static_cast<LPARAM>(HwndToNumber(second))}))
        << "each of the other program's windows answered";
    EXPECT_EQ(recorder.Of(numbers.ping).size(), 1u) << "this program's own window gets a broadcast once";

    EXPECT_EQ(StopChild(*child, main), 0);
}

TEST_F(CrossProgramTest, FindWindowSeesAnotherProgramsWindowsByClassAndTitle) {
    std::optional<testkit::ChildProcess> child;
    const HWND main = StartChild(child);
    ASSERT_NE(main, nullptr);
    EXPECT_LE(HwndToNumber(main), 0xFFFFFFFFu) << "a handle fits the DWORD values programs keep handles in";

    const HWND second = FindWindow("BusTestSecondClass", "second");
    ASSERT_NE(second, nullptr);
    struct Case {
        const char* className;
        const char* title;
        HWND expected;
    };
    // The rows cover a full match, other letter case, null for either part, a class and title that
    // belong to different windows, an unknown class, and a window of the test program itself.
    const Case cases[] = {
        {"BusChildClass", "Child One", main},
        {"buschildclass", nullptr, main},
        {nullptr, "CHILD ONE", main},
        {"BusTestSecondClass", nullptr, second},
        {"BusChildClass", "second", nullptr},
        {"NoSuchClass", nullptr, nullptr},
        {"BusTestRecorderClass", nullptr, recorder.m_hWnd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWindow(c.className, c.title), c.expected)
            << (c.className ? c.className : "(any)") << " / " << (c.title ? c.title : "(any)");
    CWnd* stand = CWnd::FindWindow("BusChildClass", nullptr);
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->m_hWnd, main);

    // Sent, not posted: the title has changed by the time the call returns, so the searches below
    // need no waiting.
    EXPECT_EQ(SendMessage(main, numbers.rename), 1);
    EXPECT_EQ(FindWindow("BusChildClass", "Child Renamed"), main) << "a new title is seen by other programs";
    EXPECT_EQ(FindWindow("BusChildClass", "Child One"), nullptr);

    EXPECT_EQ(SendMessage(main, numbers.dropSecond), TRUE);
    EXPECT_EQ(FindWindow("BusTestSecondClass", nullptr), nullptr) << "a destroyed window is no longer found";
    EXPECT_FALSE(PostMessage(second, numbers.ping, 0, 0)) << "nor can it be posted to";
    // A live window would answer 1001 here, so 0 can only mean that the message was not handled.
    EXPECT_EQ(SendMessage(second, numbers.echo, 1, 1), 0);
    EXPECT_EQ(FindWindow("BusChildClass", nullptr), main) << "while its program still runs";

    EXPECT_EQ(StopChild(*child, main), 0);
    EXPECT_EQ(FindWindow("BusChildClass", nullptr), nullptr) << "a program that ended has no windows";
}

TEST_F(CrossProgramTest, SendMessageReturnsTheOtherProgramsAnswer) {
    std::optional<testkit::ChildProcess> child;
    const HWND main = StartChild(child);
    ASSERT_NE(main, nullptr);

    struct Case {
        WPARAM wp;
        LPARAM lp;
    };
    // Beyond the simple (2, 3), the rows try a negative result and values wider than 32 bits in
    // both parameters, so a cut to 32 bits or a lost sign on the way there or back shows up.
    const Case cases[] = {{2, 3}, {0, -5}, {WPARAM{1} << 40, 7}, {9, -(LPARAM{1} << 50)}};
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(main, numbers.echo, c.wp, c.lp), static_cast<LRESULT>(c.wp) * 1000 + c.lp) << c.wp;

    // The bytes of a copy-data message travel with it.
    std::uint8_t payload[8] = {1, 0, 0, 0, 0, 0, 0, 200};
    COPYDATASTRUCT copy;
    copy.dwData = 3;
    copy.cbData = sizeof payload;
    copy.lpData = payload;
    // The payload has non-zero bytes only at its ends. Stopping at the first zero byte would give
    // a sum of 1 instead of 201.
    EXPECT_EQ(SendMessage(main, WM_COPYDATA, static_cast<WPARAM>(HwndToNumber(main)), reinterpret_cast<LPARAM>(&copy)),
              3 * 1000000 + 8 * 1000 + 201);
    // The structure and its bytes belong to the sender and are only sure to exist while it waits,
    // which a posted message does not do.
    EXPECT_FALSE(PostMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy))) << "copy data is only sent";

    // A message whose parameters point into this program's memory stays here.
    const char title[] = "Hijacked";
    EXPECT_EQ(SendMessage(main, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title)), 0);
    EXPECT_EQ(FindWindow(nullptr, "Hijacked"), nullptr);

    // The same name registered in another order, and a name the child registered first.
    EXPECT_EQ(static_cast<UINT>(SendMessage(main, numbers.childOnly)), RegisterWindowMessage("frameworkbustest childonly"));

    EXPECT_EQ(StopChild(*child, main), 0);
}

TEST_F(CrossProgramTest, ASendToAStuckProgramTimesOutAndTheProgramAnswersAgainLater) {
    // Both events are made before the child starts and are held until the test ends, so they exist
    // whenever the child's handler opens them.
    auto hanging = platform::NamedEvent::create(kHangingEvent, platform::ResetMode::Manual, false);
    auto release = platform::NamedEvent::create(kReleaseEvent, platform::ResetMode::Manual, false);
    std::optional<testkit::ChildProcess> child;
    const HWND main = StartChild(child);
    ASSERT_NE(main, nullptr);

    // Posted, since a send would itself wait for the handler that is about to block. The wait on
    // the next line makes sure the child is stuck before the echo is sent.
    ASSERT_TRUE(PostMessage(main, numbers.hang));
    ASSERT_TRUE(hanging.wait(std::chrono::milliseconds(kRealDeadlineMs)));
    {
        // Time is moved by the test here, so the time-out passes without a real wait. The block
        // limits this to the one send; the release and the later messages run outside it.
        testkit::ManualTime time;
        std::uint64_t elapsed = 0;
        const LRESULT result =
            time.runWhileTimeMoves<LRESULT>([&] { return SendMessage(main, numbers.echo, 5, 6); }, elapsed);
        // The echo would have answered 5006, so 0 marks the time-out.
        EXPECT_EQ(result, 0);
        const auto timeout = static_cast<std::uint64_t>(CMessageBusSeam::kSendTimeout.count());
        EXPECT_GE(elapsed, timeout) << "it waited for the answer";
        EXPECT_LT(elapsed, 2 * timeout) << "and no longer than its time-out";
    }
    release.set();
    // Also shows that a late answer to the timed-out echo, 5006, is not taken for the answer to
    // this one.
    EXPECT_EQ(SendMessage(main, numbers.echo, 7, 8), 7008);

    EXPECT_EQ(StopChild(*child, main), 0);
}

// Does without the fixture, because it needs a window that exists before the program connects.
TEST(MessageBusConnectTest, TheProgramsTopLevelWindowsAreListedWhileItIsOnTheBus) {
    testkit::ScopedSuite suite;
    Recorder before;
    ASSERT_TRUE(before.CreateEx(0, "BusTestEarlyClass", "early", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(CMessageBusSeam::Connect());
    Recorder window;
    ASSERT_TRUE(window.CreateEx(0, "BusTestListedClass", "listed", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    Recorder gone;
    ASSERT_TRUE(gone.CreateEx(0, "BusTestGoneClass", "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // Made with a parent, so it is a child window and must not appear in the directory although
    // the program is connected.
    CWnd child;
    ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), "child", WS_VISIBLE, CRect(0, 0, 5, 5), &window, 1));

    const auto handle = static_cast<platform::WindowHandle>(HwndToNumber(window.m_hWnd));
    EXPECT_EQ(platform::WindowDirectory::entry(handle),
              (platform::WindowEntry{handle, "BusTestListedClass", "listed", ::getpid()}));
    window.SetWindowText("retitled");
    EXPECT_EQ(platform::WindowDirectory::entry(handle)->title, "retitled");
    gone.DestroyWindow();
    std::vector<std::string> classes;
    // Four windows were made, but only one is top-level, created after connecting and still alive.
    // Comparing the whole list also catches an entry that should not be there.
    for (const auto& entry : platform::WindowDirectory::list()) classes.push_back(entry.className);
    EXPECT_EQ(classes, std::vector<std::string>{"BusTestListedClass"})
        << "neither a window made before joining, nor a child, nor a destroyed window";

    // Disconnects while the window objects still exist, so an empty list is the result of leaving
    // the bus and not of windows being destroyed.
    CMessageBusSeam::Disconnect();
    EXPECT_TRUE(platform::WindowDirectory::list().empty()) << "leaving the bus takes the windows off";
    EXPECT_TRUE(IsWindow(window.m_hWnd)) << "they live on inside the program";
}
