/*
 * Checks tray icons and the exchange of window messages with other programs. The tray test adds an
 * icon through Shell_NotifyIcon and follows a simulated click to the window's handler, its menu
 * and its command. The bus tests see CMessageBusSeam from both sides: FakeBus installs hooks that
 * record what the framework hands out, and the Deliver calls play messages coming in. What comes
 * in waits for the GUI thread, so a test has to Pump before it looks at a window or an answer. One
 * test connects the real bus, and the last compares message numbers with a child process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FrameworkTestSupport.h"
#include "framework/dialogs/Dialog.h"
#include "framework/dialogs/DialogTemplate.h"
#include "framework/windows/Menu.h"
#include "framework/windows/MessageBusSeam.h"
#include "framework/windows/NotifyArea.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Wnd.h"
#include "platform/bus/MessageBus.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::test::Pump;

namespace {

constexpr UINT kTrayMessage = WM_APP + 10;

// A resident window with a tray icon and its menu, as the launcher has.
class Resident : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> trayEvents;
    std::vector<UINT> commands;
    UINT chosen = 0;

    BOOL Make() {
        return CreateEx(0, AfxRegisterWndClass(0), "resident", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    }

protected:
    LRESULT OnTray(WPARAM id, LPARAM mouse) {
        // Recorded before the menu opens, since TrackPopupMenu holds this handler until the menu
        // is done. The choice comes back as a command through OnCommand, not as a result here.
        trayEvents.emplace_back(id, mouse);
        if (mouse == WM_RBUTTONUP) {
            CMenu menu;
            menu.CreatePopupMenu();
            menu.AppendMenu(MF_STRING, 32771, "Full Korvane Reboot");
            menu.AppendMenu(MF_STRING, 32776, "Exit");
            menu.TrackPopupMenu(TPM_RIGHTBUTTON, 0, 0, this);
        }
        return 0;
    }
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        // The low word of wParam is the chosen item's id. The base class still gets the command.
        commands.push_back(LOWORD(wp));
        return CWnd::OnCommand(wp, lp);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Resident, CWnd)
    ON_MESSAGE(kTrayMessage, &Resident::OnTray)
END_MESSAGE_MAP()

NOTIFYICONDATA IconRecord(HWND owner, UINT id, const std::string& tip, HICON icon) {
    NOTIFYICONDATA data;
    data.hWnd = owner;
    data.uID = id;
    // uFlags tells which fields of the record count; a caller that wants to change one thing
    // narrows it afterwards.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon;
    std::strncpy(data.szTip, tip.c_str(), sizeof data.szTip - 1);
    return data;
}

}  // namespace

TEST(TrayTest, AnIconIsAddedChangedClickedAndRemoved) {
    // Registers a generated 16 by 16 image under 136, so LoadIcon(136) below finds an icon without
    // a resource file.
    CResources::AddIcon(136, [] {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    });
    Resident resident;
    ASSERT_TRUE(resident.Make());
    // The 140 characters are more than a tip holds, so the cut to 127 can be seen.
    NOTIFYICONDATA data = IconRecord(resident.m_hWnd, 129, std::string(140, 'x'), LoadIcon(136));
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data)) << "one icon per id";
    auto icons = CNotifyArea::Icons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip.size(), 127u) << "a tip keeps its first 127 characters";
    EXPECT_TRUE(icons[0].hasIcon);
    // A headless desktop may have no tray, so the icon is expected to be visible just where one is
    // available.
    EXPECT_EQ(icons[0].visible, CNotifyArea::Available());

    NOTIFYICONDATA tip = IconRecord(resident.m_hWnd, 129, "Velk Korvane", nullptr);
    // With NIF_TIP alone, the null icon and the callback message in this record do not count; the
    // call replaces the tip of the icon with the same window and id.
    tip.uFlags = NIF_TIP;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &tip));
    EXPECT_EQ(CNotifyArea::Icons()[0].tip, "Velk Korvane");

    // The chooser answers in the user's place, so the menu opened by the click does not wait for a
    // mouse. It is taken away after Pump, by which time the handler and its menu have run.
    CMenu::SetChooser([](CMenu&, CWnd*) { return 32771u; });
    ASSERT_TRUE(CNotifyArea::MouseAction(resident.m_hWnd, 129, WM_RBUTTONUP));
    Pump();
    CMenu::SetChooser(nullptr);
    ASSERT_EQ(resident.trayEvents.size(), 1u);
    EXPECT_EQ(resident.trayEvents[0], std::make_pair(WPARAM{129}, LPARAM{WM_RBUTTONUP}));
    EXPECT_EQ(resident.commands, std::vector<UINT>{32771});
    // No icon has the id 130, so there is no window to tell and the action answers false.
    EXPECT_FALSE(CNotifyArea::MouseAction(resident.m_hWnd, 130, WM_LBUTTONDBLCLK));

    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
    EXPECT_TRUE(CNotifyArea::Icons().empty());
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &data));
}

namespace {

class Listener : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> received;
    BOOL Make(const char* title) {
        return CreateEx(0, "BusTestUniqueClass", title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    }

protected:
    // Messages from 0xC000 up, where registered ones lie, are recorded and answered with wParam +
    // 1, so a sent 9 has to come back as 10. The rest go to CWnd, which needs them for creating
    // the window and changing its text.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg >= 0xC000) {
            received.emplace_back(msg, wp);
            return static_cast<LRESULT>(wp) + 1;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// The bus's side of the seam, recording what the framework hands over. It gives windows
// handles from 0x10000 up, as the suite's window directory does.
struct FakeBus {
    std::vector<std::tuple<HWND, UINT, WPARAM>> posted;
    std::vector<std::pair<HWND, std::string>> listed;
    std::vector<std::pair<HWND, std::string>> renamed;
    std::vector<HWND> unlisted;
    // Raised by 2 before it is given out, so the first window listed is 0x10002 and no two
    // listings share a handle.
    HwndNumber lastHandle = 0x10000;
    // Runs once a window is listed, before its creation ends: another program can address it
    // from that moment on.
    std::function<void(HwndNumber)> whenListed;
    FakeBus() {
        MessageBusHooks hooks;
        // The hooks keep a pointer to this object, so it must not move and has to outlive the
        // windows made after it, whose end still calls windowUnlisted. The tests therefore declare
        // the bus before their windows.
        hooks.post = [this](HWND target, UINT msg, WPARAM wp, LPARAM) {
            posted.emplace_back(target, msg, wp);
            return true;
        };
        // Ten times wParam tells an answer that came through the bus from one given by a Listener,
        // which adds 1.
        hooks.send = [](HWND, UINT, WPARAM wp, LPARAM) -> std::optional<LRESULT> { return static_cast<LRESULT>(wp) * 10; };
        // Knows a single window of another program, by its class name; the title is not looked at.
        hooks.findWindow = [](const char* className, const char*) -> HWND {
            return className != nullptr && std::string(className) == "DeskEngineClass" ? HwndFromNumber(0x20004) : nullptr;
        };
        hooks.listWindow = [this](std::string_view cls, std::string_view title) -> HwndNumber {
            // The listing is recorded before whenListed runs, and the handle is returned after it,
            // so a delivery made from there reaches the framework before it has been told the
            // window's handle.
            lastHandle += 2;
            listed.emplace_back(HwndFromNumber(lastHandle), std::string(cls) + "/" + std::string(title));
            if (whenListed) whenListed(lastHandle);
            return lastHandle;
        };
        hooks.windowRenamed = [this](HWND h, std::string_view title) { renamed.emplace_back(h, std::string(title)); };
        hooks.windowUnlisted = [this](HWND h) { unlisted.push_back(h); };
        CMessageBusSeam::Install(std::move(hooks));
    }
    ~FakeBus() { CMessageBusSeam::Uninstall(); }
};

// A window of another program: a handle from the directory that this program does not hold.
HWND Foreign() { return HwndFromNumber(0x20002); }

}  // namespace

TEST(MessageBusSeamTest, MessagesForOtherProgramsGoThroughTheBus) {
    testkit::ScopedSuite suite;
    FakeBus bus;
    const UINT serviceControl = RegisterWindowMessage("msgServiceControl");
    // Foreign() is no window of this program, so the message goes to the post hook, and the hook's
    // answer becomes PostMessage's.
    EXPECT_TRUE(PostMessage(Foreign(), serviceControl, 2, 0));
    ASSERT_EQ(bus.posted.size(), 1u);
    EXPECT_EQ(std::get<0>(bus.posted[0]), Foreign());
    EXPECT_EQ(SendMessage(Foreign(), serviceControl, 4, 0), 40);
    // The class is unknown here, so the search goes on to the bus and gets the handle 0x20004. A
    // message sent through the object returned takes the send hook: 3 * 10 = 30.
    CWnd* engine = CWnd::FindWindow("DeskEngineClass", nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->SendMessage(serviceControl, 3), 30) << "a stand-in object for a window of another program";
}

TEST(MessageBusSeamTest, ABroadcastReachesThisProgramsWindowsAndTheOthers) {
    testkit::ScopedSuite suite;
    FakeBus bus;
    Listener a;
    Listener b;
    ASSERT_TRUE(a.Make("a"));
    ASSERT_TRUE(b.Make("b"));
    const UINT message = RegisterWindowMessage("msgShowHideAssign");
    // The broadcast takes two ways: to this program's windows, seen after Pump, and once to the
    // bus, still addressed to HWND_BROADCAST and not repeated per window.
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, message, 1, 0));
    Pump();
    EXPECT_EQ(a.received, (std::vector<std::pair<UINT, WPARAM>>{{message, 1}}));
    EXPECT_EQ(b.received, (std::vector<std::pair<UINT, WPARAM>>{{message, 1}}));
    ASSERT_EQ(bus.posted.size(), 1u);
    EXPECT_EQ(std::get<0>(bus.posted[0]), HWND_BROADCAST);
}

TEST(MessageBusSeamTest, TheBusDeliversIntoAWindowAndKnowsWhichWindowsExist) {
    FakeBus bus;
    HWND handle = nullptr;
    {
        // The block ends the window while the bus is still installed, so that its unlisting and
        // the refusal of later messages can be checked.
        Listener listener;
        ASSERT_TRUE(listener.Make("SuiteLauncher"));
        handle = listener.m_hWnd;
        ASSERT_FALSE(bus.listed.empty());
        EXPECT_EQ(bus.listed.back(), std::make_pair(handle, std::string("BusTestUniqueClass/SuiteLauncher")))
            << "a top-level window goes by the handle the bus listed it under";
        EXPECT_EQ(FindWindow("bustestuniqueclass", "SuiteLauncher"), handle) << "class names compare without case";
        EXPECT_EQ(FindWindow(nullptr, "SUITELAUNCHER"), handle) << "titles compare without case";

        std::optional<LRESULT> answered;
        // True says that the message was accepted, not that it was answered. The answer function
        // runs when Pump lets the window handle the message, and gets 9 + 1 = 10.
        ASSERT_TRUE(CMessageBusSeam::DeliverSent(HwndToNumber(handle), 0xC303, 9, 0, {},
                                                 [&](LRESULT r) { answered = r; }));
        EXPECT_FALSE(answered.has_value()) << "a sent message waits for the GUI thread's loop";
        Pump();
        EXPECT_EQ(answered, LRESULT{10});
        EXPECT_TRUE(CMessageBusSeam::DeliverPosted(HwndToNumber(handle), 0xC301, 7, 0));
        Pump();
        EXPECT_EQ(listener.received.back(), std::make_pair(0xC301u, WPARAM{7}));
        CMessageBusSeam::DeliverBroadcast(0xC302, 8, 0);
        Pump();
        EXPECT_EQ(listener.received.back(), std::make_pair(0xC302u, WPARAM{8}));
        listener.SetWindowText("renamed");
        EXPECT_EQ(bus.renamed, (std::vector<std::pair<HWND, std::string>>{{handle, "renamed"}}));
    }
    EXPECT_EQ(bus.unlisted, std::vector<HWND>{handle});
    // The handle is no longer known, so a post and a send are both refused at once instead of
    // waiting for a window that will not come.
    EXPECT_FALSE(CMessageBusSeam::DeliverPosted(HwndToNumber(handle), 0xC300, 41, 0));
    EXPECT_FALSE(CMessageBusSeam::DeliverSent(HwndToNumber(handle), 0xC300, 41, 0, {}, [](LRESULT) {}));
}

// Another program finds a window in the directory as soon as it is listed, while this one may
// still be making it: what the bus brings for it then waits for the window instead of being lost.
TEST(MessageBusSeamTest, WhatArrivesForAWindowStillBeingMadeReachesIt) {
    FakeBus bus;
    std::optional<bool> posted;
    std::optional<bool> sent;
    std::optional<LRESULT> answered;
    // Runs inside Make, before CreateEx has returned. The results are kept and checked later, and
    // as optionals they also show that the hook was called at all.
    bus.whenListed = [&](HwndNumber number) {
        posted = CMessageBusSeam::DeliverPosted(number, 0xC301, 1, 0);
        sent = CMessageBusSeam::DeliverSent(number, 0xC303, 9, 0, {}, [&](LRESULT r) { answered = r; });
    };
    Listener listener;
    ASSERT_TRUE(listener.Make("MixEngine"));
    EXPECT_EQ(posted, true);
    EXPECT_EQ(sent, true);
    Pump();
    // The two messages arrive once and in the order they were delivered, the posted one before the
    // sent one, and the sender of 9 still gets its 10.
    EXPECT_EQ(listener.received, (std::vector<std::pair<UINT, WPARAM>>{{0xC301, 1}, {0xC303, 9}}));
    EXPECT_EQ(answered, LRESULT{10});
}

namespace {

// Keeps what a copy-data message brought while it was being handled.
class CopyDataReceiver : public CWnd {
public:
    std::vector<std::uint8_t> bytes;
    ULONG_PTR word = 0;
    WPARAM from = 0;

protected:
    LRESULT OnCopyData(WPARAM wp, LPARAM lp) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        from = wp;
        word = copy->dwData;
        const auto* first = static_cast<const std::uint8_t*>(copy->lpData);
        // The bytes are copied because lpData may be used only while the message is being handled;
        // cbData gives their number.
        bytes.assign(first, first + copy->cbData);
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CopyDataReceiver, CWnd)
    ON_MESSAGE(WM_COPYDATA, &CopyDataReceiver::OnCopyData)
END_MESSAGE_MAP()

}  // namespace

TEST(MessageBusSeamTest, ACopyDataMessageFromTheBusCarriesItsBytes) {
    CopyDataReceiver receiver;
    ASSERT_TRUE(receiver.CreateEx(0, "PanelMappingsUniqueClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    std::optional<LRESULT> answered;
    // The bytes travel beside the message, so the seam has to build the COPYDATASTRUCT: 5 becomes
    // dwData, the eight bytes lie behind lpData, and 0x10002 passes through as wParam.
    ASSERT_TRUE(CMessageBusSeam::DeliverSent(HwndToNumber(receiver.m_hWnd), WM_COPYDATA, 0x10002, 5, {1, 0, 0, 0, 0, 0, 0, 0},
                                             [&](LRESULT r) { answered = r; }));
    Pump();
    EXPECT_EQ(answered, LRESULT{TRUE});
    EXPECT_EQ(receiver.from, WPARAM{0x10002});
    EXPECT_EQ(receiver.word, ULONG_PTR{5}) << "lParam on the bus is the dwData word";
    EXPECT_EQ(receiver.bytes, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

namespace {

std::size_t OverBoundEntries(const testkit::EventLogCapture& log) {
    std::size_t count = 0;
    // Picks the entries by a phrase of their text, so others in the log do not count. If the
    // wording of that entry changes, it has to change here too.
    for (const auto& entry : log.entries())
        if (entry.text.find("Messages from other programs are dropped") != std::string::npos) ++count;
    return count;
}

// Queues posted messages from the bus for the window until the bound is reached, without
// letting the GUI thread take any.
void FillFromBus(HWND window, WPARAM first) {
    // wParam counts up from first, so a test can tell which messages got through and in what
    // order. A failed ASSERT leaves this function only, not the test that called it.
    for (std::size_t i = 0; i < CMessageBusSeam::kMaxWaitingFromBus; ++i)
        ASSERT_TRUE(CMessageBusSeam::DeliverPosted(HwndToNumber(window), 0xC301, first + i, 0)) << i;
}

}  // namespace

TEST(MessageBusSeamTest, MessagesFromTheBusWaitingForTheGuiThreadAreBounded) {
    FakeBus bus;
    Listener listener;
    ASSERT_TRUE(listener.Make("bounded"));
    // Messages still waiting from the window's creation are taken first, so that the fill below
    // starts with an empty queue.
    Pump();
    testkit::EventLogCapture log;
    // The count may already stand above zero from earlier tests, so the test looks at the
    // difference.
    const std::uint64_t droppedBefore = CMessageBusSeam::DroppedFromBus();

    FillFromBus(listener.m_hWnd, 0);
    EXPECT_FALSE(CMessageBusSeam::DeliverPosted(HwndToNumber(listener.m_hWnd), 0xC301, 99999, 0));
    // The test and the answer function share held. Once the test lets go of its share,
    // answerChannel expires only if the seam has destroyed the function and not kept it for later.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> answerChannel = held;
    bool answered = false;
    EXPECT_FALSE(CMessageBusSeam::DeliverSent(HwndToNumber(listener.m_hWnd), 0xC303, 1, 0, {},
                                              [held, &answered](LRESULT) { answered = true; }));
    held.reset();
    EXPECT_TRUE(answerChannel.expired()) << "a dropped send lets its answer go at once";
    CMessageBusSeam::DeliverBroadcast(0xC302, 5, 0);
    // The post, the send and the broadcast above each found the bound reached, which makes at
    // least three.
    EXPECT_GE(CMessageBusSeam::DroppedFromBus() - droppedBefore, 3u);
    EXPECT_EQ(OverBoundEntries(log), 1u) << "logged once while over the bound";

    Pump();
    // The dropped send must not be answered late either: Pump hands over the waiting messages, and
    // the answer function is not called.
    EXPECT_FALSE(answered);
    ASSERT_EQ(listener.received.size(), CMessageBusSeam::kMaxWaitingFromBus) << "the newest were dropped";
    for (std::size_t i = 0; i < listener.received.size(); ++i)
        ASSERT_EQ(listener.received[i], std::make_pair(0xC301u, WPARAM{i})) << "in the order they came";

    // Taken: what comes next is delivered, and a new spell over the bound is logged anew.
    listener.received.clear();
    ASSERT_TRUE(CMessageBusSeam::DeliverPosted(HwndToNumber(listener.m_hWnd), 0xC301, 7, 0));
    Pump();
    EXPECT_EQ(listener.received, (std::vector<std::pair<UINT, WPARAM>>{{0xC301, 7}}));
    // The queue was emptied in between, so this is a second spell over the bound and has to add a
    // second entry. Within the first spell three drops made a single one.
    FillFromBus(listener.m_hWnd, 0);
    EXPECT_FALSE(CMessageBusSeam::DeliverPosted(HwndToNumber(listener.m_hWnd), 0xC301, 99999, 0));
    EXPECT_EQ(OverBoundEntries(log), 2u);
    // Takes the waiting messages while the window still exists, so that they do not count towards
    // the bound in a later test.
    Pump();
}

// Through the real bus: a send that finds the bound reached is dropped, and its sender learns
// at once (the suite's clock stands still, so it cannot be the time-out) that no answer comes.
TEST(MessageBusSeamTest, ASendDroppedOverTheBoundEndsItsSendersWaitAtOnce) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite;
    ASSERT_TRUE(CMessageBusSeam::Connect());
    {
        // The inner block ends the window before Disconnect, while the bus it was listed with is
        // still connected.
        Listener listener;
        ASSERT_TRUE(listener.Make("bounded"));
        Pump();
        FillFromBus(listener.m_hWnd, 0);
        const auto handle = static_cast<platform::WindowHandle>(HwndToNumber(listener.m_hWnd));
        // Sent from another thread because send blocks its caller until it has an outcome. The
        // window belongs to this program, but the message goes out through the bus and comes back
        // in as one from outside, where it meets the full queue.
        testkit::CallOnThread sending(
            [handle] { return platform::MessageBus::send(handle, 0xC303, 1, 0, std::chrono::seconds(30)).status; });
        EXPECT_EQ(sending.result(), platform::MessageBus::SendStatus::NoAnswer);
        Pump();
        // The filled messages alone arrive; the refused send is not among them.
        EXPECT_EQ(listener.received.size(), CMessageBusSeam::kMaxWaitingFromBus);
    }
    CMessageBusSeam::Disconnect();
}

TEST(MessageBusSeamTest, OnlyMessagesWithoutPointersCrossPrograms) {
    struct Case {
        UINT msg;
        bool crosses;
    };
    // Crossing are the numbers from WM_USER to 0xFFFF and, below them, WM_COPYDATA. That one holds
    // a pointer, but the bus carries its bytes along. The system messages listed as false have a
    // pointer or a handle in their parameters, or lie just outside the range: WM_USER - 1 below it
    // and 0x10000 above it.
    const Case cases[] = {
        {WM_SETTEXT, false}, {WM_GETTEXT, false}, {WM_NOTIFY, false}, {WM_COMMAND, false}, {WM_USER - 1, false},
        {WM_COPYDATA, true}, {WM_USER, true},     {WM_APP + 3, true}, {0xC000, true},      {0xFFFF, true},
        {0x10000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CMessageBusSeam::CrossesPrograms(c.msg), c.crosses) << std::hex << c.msg;
}

TEST(MessageBusSeamTest, ADialogIsListedUnderItsTemplatesClass) {
    // Static, because a constexpr template can refer only to items with static storage.
    static constexpr DialogItem kItems[] = {DEFPUSHBUTTON("OK", IDOK, 10, 10, 40, 14)};
    static constexpr DialogTemplate kTemplate{4711, WS_POPUP | WS_CAPTION, 0, 0, 0, 80, 40, "Assign",
                                              "MS Shell Dlg", 8, kItems, "AssignDlgUniqueClass"};
    CResources::AddDialog(kTemplate);
    FakeBus bus;
    CDialog dialog(4711);
    ASSERT_TRUE(dialog.Create(4711));
    ASSERT_EQ(bus.listed.size(), 1u) << "the dialog alone, once; its controls are children";
    EXPECT_EQ(bus.listed[0], std::make_pair(dialog.m_hWnd, std::string("AssignDlgUniqueClass/Assign")));
    // The class named in the template is also the one under which this program finds the dialog
    // itself.
    EXPECT_EQ(FindWindow("AssignDlgUniqueClass", "Assign"), dialog.m_hWnd);
    dialog.DestroyWindow();
}

namespace {
// The names the suite's programs register.
const char* const kSuiteMessages[] = {
    "msgServiceControl", "msgShowHideAssign", "msgToAssign", "msgShowHideHUI", "msgKorvaneRKControl",
    "msgShowHideQ290", "msgShowHideQ290PRE", "HereAreThePmapMessages", "Zet Show TB Icons",
    "Zet Console Loop is strolling", "AssignDlgUpdate", "TimecodeMessage", "TimeCodeDifferentMessage",
    "FROMBravikMessage", "InstanceCheckerWakeUpMessage", "MsgTaskIconNotify", "MixEngineReadAutoamationPrefs",
    "Automation Start Time", "Automation Poll Time", "AutoKeepCounter", "SetRecordActive",
    "SetRecordActiveAfterKeep", "msgHUIMIDIMessage", "Close Scrolling Window",
};
}  // namespace

// The exit code carries the result to the parent: 0 if this process gets the same number for the
// name, 1 if not.
KORVANE_CHILD_ROLE(registered_message_number) {
    // args: name, the number the parent got.
    return RegisterWindowMessage(args.at(0)) == static_cast<UINT>(std::stoul(args.at(1))) ? 0 : 1;
}

TEST(RegisteredMessageTest, EveryProgramGetsTheSameNumberForAName) {
    testkit::ScopedSuite suite;
    // A set drops duplicates, so its size equals the number of names only if no two of them got
    // the same number.
    std::set<UINT> numbers;
    for (const char* name : kSuiteMessages) {
        const UINT number = RegisterWindowMessage(name);
        EXPECT_GE(number, 0xC000u) << name;
        EXPECT_LE(number, 0xFFFFu) << name;
        numbers.insert(number);
    }
    EXPECT_EQ(numbers.size(), std::size(kSuiteMessages)) << "the suite's names do not share numbers";
    // Names are compared without case, so both spellings have to give one number.
    EXPECT_EQ(RegisterWindowMessage("MSGSERVICECONTROL"), RegisterWindowMessage("msgServiceControl"));
    // 0 means that the name was refused; it lies outside the range from 0xC000 to 0xFFFF checked
    // above.
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisterWindowMessage(std::string(256, 'x')), 0u) << "a name has at most 255 bytes";
    // The child registers the name on its own while the suite of this test still exists, and
    // compares its number with the one passed as text.
    testkit::ChildProcess child("registered_message_number",
                                {"msgServiceControl", std::to_string(RegisterWindowMessage("msgServiceControl"))});
    EXPECT_EQ(child.wait(), 0);
}
