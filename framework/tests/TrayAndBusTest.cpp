/*
 * Checks how a program meets the world outside its windows: tray icons, messages to and from other
 * programs, and message numbers agreed by name. The tray test drives one icon from adding to
 * removal, with the mouse and the menu choice supplied by the test. The bus tests install a
 * FakeBus behind the seam, which records what the framework hands over and gives answers that can
 * be recognised. The last test asks a child process for a message number and compares it with its
 * own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FrameworkTestSupport.h"
#include "framework/Menu.h"
#include "framework/MessageBusSeam.h"
#include "framework/NotifyArea.h"
#include "framework/Resources.h"
#include "framework/Wnd.h"
#include "testkit/ChildProcess.h"

using namespace korvane;
using korvane::test::Pump;

namespace {

// The number the tray sends its mouse events under; the message map and IconRecord must agree on
// it.
constexpr UINT kTrayMessage = WM_APP + 10;

// A resident window with a tray icon and its menu, as the launcher has.
class Resident : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> trayEvents;
    std::vector<UINT> commands;
    UINT chosen = 0;

    BOOL Make() {
        // The style has no WS_VISIBLE: the window is there to receive messages and is not shown.
        return CreateEx(0, AfxRegisterWndClass(0), "resident", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    }

protected:
    // The first parameter carries the icon's id and the second the mouse message. Every event is
    // recorded, but only a released right button opens the menu.
    LRESULT OnTray(WPARAM id, LPARAM mouse) {
        trayEvents.emplace_back(id, mouse);
        if (mouse == WM_RBUTTONUP) {
            CMenu menu;
            menu.CreatePopupMenu();
            menu.AppendMenu(MF_STRING, 32771, "Full Korvane Reboot");
            menu.AppendMenu(MF_STRING, 32776, "Exit");
            // This window is the menu's owner, so the chosen item comes back to it as a command
            // and ends up in OnCommand.
            menu.TrackPopupMenu(TPM_RIGHTBUTTON, 0, 0, this);
        }
        return 0;
    }
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        // The low word holds the command's number. It is recorded before the base class handles
        // the command.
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
    // The flags tell which fields of the record count, here the message, the icon and the tip.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon;
    // Copies at most one character less than the field holds, which leaves room for the
    // terminating null.
    std::strncpy(data.szTip, tip.c_str(), sizeof data.szTip - 1);
    return data;
}

}  // namespace

TEST(TrayTest, AnIconIsAddedChangedClickedAndRemoved) {
    CResources::AddIcon(136, [] {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    });
    Resident resident;
    ASSERT_TRUE(resident.Make());
    // The tip is longer than the field on purpose, to show where it is cut.
    NOTIFYICONDATA data = IconRecord(resident.m_hWnd, 129, std::string(140, 'x'), LoadIcon(136));
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    // The window and id are the same as before, so the second add must fail and leave a single
    // icon.
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data)) << "one icon per id";
    auto icons = CNotifyArea::Icons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip.size(), 127u) << "a tip keeps its first 127 characters";
    EXPECT_TRUE(icons[0].hasIcon);
    // Whether the desktop has a tray depends on the machine, so the test expects the icon to be
    // visible only where one is available.
    EXPECT_EQ(icons[0].visible, CNotifyArea::Available());

    NOTIFYICONDATA tip = IconRecord(resident.m_hWnd, 129, "Velk Korvane", nullptr);
    // Only the tip is flagged, so the null icon in this record is not part of the change.
    tip.uFlags = NIF_TIP;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &tip));
    EXPECT_EQ(CNotifyArea::Icons()[0].tip, "Velk Korvane");

    // The chooser answers in place of a user and picks the first item, so the menu does not wait
    // for input.
    CMenu::SetChooser([](CMenu&, CWnd*) { return 32771u; });
    ASSERT_TRUE(CNotifyArea::MouseAction(resident.m_hWnd, 129, WM_RBUTTONUP));
    Pump();
    // The chooser is shared by all menus of the process, so it is removed before it can answer for
    // another test.
    CMenu::SetChooser(nullptr);
    ASSERT_EQ(resident.trayEvents.size(), 1u);
    EXPECT_EQ(resident.trayEvents[0], std::make_pair(WPARAM{129}, LPARAM{WM_RBUTTONUP}));
    EXPECT_EQ(resident.commands, std::vector<UINT>{32771});
    // No icon was added under 130, so there is nowhere to send the click.
    EXPECT_FALSE(CNotifyArea::MouseAction(resident.m_hWnd, 130, WM_LBUTTONDBLCLK));

    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
    EXPECT_TRUE(CNotifyArea::Icons().empty());
    // The icon is already gone, so a second removal fails.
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
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // Registered messages start at 0xC000. They are recorded and answered with wp + 1, so a
        // sender can tell that the reply came from here; all others take the normal path.
        if (msg >= 0xC000) {
            received.emplace_back(msg, wp);
            return static_cast<LRESULT>(wp) + 1;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// The bus's side of the seam, recording what the framework hands over.
struct FakeBus {
    std::vector<std::tuple<HWND, UINT, WPARAM>> posted;
    std::vector<std::pair<HWND, std::string>> listed;
    std::vector<HWND> unlisted;
    // The hooks hold a pointer to this object, so it must stay where it is until the destructor
    // uninstalls them.
    FakeBus() {
        MessageBusHooks hooks;
        hooks.post = [this](HWND target, UINT msg, WPARAM wp, LPARAM) {
            posted.emplace_back(target, msg, wp);
            return true;
        };
        // Answers with ten times the parameter, so a result of 40 for 4 proves that the message
        // went through this hook.
        hooks.send = [](HWND, UINT, WPARAM wp, LPARAM) -> std::optional<LRESULT> { return static_cast<LRESULT>(wp) * 10; };
        hooks.findWindow = [](const char* className, const char*) -> HWND {
            // The null test comes first because a string cannot be built from a null pointer, and
            // a search by title alone passes null here.
            return className != nullptr && std::string(className) == "DeskEngineClass" ? HwndFromNumber(0x7000000001ull) : nullptr;
        };
        hooks.windowListed = [this](HWND h, std::string_view cls, std::string_view title) {
            listed.emplace_back(h, std::string(cls) + "/" + std::string(title));
        };
        hooks.windowUnlisted = [this](HWND h) { unlisted.push_back(h); };
        CMessageBusSeam::Install(std::move(hooks));
    }
    ~FakeBus() { CMessageBusSeam::Uninstall(); }
};

// A window of another program: a handle whose number is not this process's.
HWND Foreign() { return HwndFromNumber((static_cast<HwndNumber>(::getpid() + 1) & 0x3FFFFF) << 24 | 0x100); }

}  // namespace

TEST(MessageBusSeamTest, MessagesForOtherProgramsGoThroughTheBus) {
    // The bus is declared before any window in these tests and so is destroyed after them; a
    // window that closes still finds its hooks installed.
    FakeBus bus;
    const UINT serviceControl = RegisterWindowMessage("msgServiceControl");
    EXPECT_TRUE(PostMessage(Foreign(), serviceControl, 2, 0));
    ASSERT_EQ(bus.posted.size(), 1u);
    EXPECT_EQ(std::get<0>(bus.posted[0]), Foreign());
    EXPECT_EQ(SendMessage(Foreign(), serviceControl, 4, 0), 40);
    // No window of this class exists here, so the search is answered by the bus's findWindow hook.
    CWnd* engine = CWnd::FindWindow("DeskEngineClass", nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->SendMessage(serviceControl, 3), 30) << "a stand-in object for a window of another program";
}

TEST(MessageBusSeamTest, ABroadcastReachesThisProgramsWindowsAndTheOthers) {
    FakeBus bus;
    Listener a;
    Listener b;
    ASSERT_TRUE(a.Make("a"));
    ASSERT_TRUE(b.Make("b"));
    const UINT message = RegisterWindowMessage("msgShowHideAssign");
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, message, 1, 0));
    // Posted messages wait in the queue until it is pumped.
    Pump();
    EXPECT_EQ(a.received, (std::vector<std::pair<UINT, WPARAM>>{{message, 1}}));
    EXPECT_EQ(b.received, (std::vector<std::pair<UINT, WPARAM>>{{message, 1}}));
    // The bus gets the broadcast once, still addressed to HWND_BROADCAST; passing it on to other
    // programs' windows is left to the bus.
    ASSERT_EQ(bus.posted.size(), 1u);
    EXPECT_EQ(std::get<0>(bus.posted[0]), HWND_BROADCAST);
}

TEST(MessageBusSeamTest, TheBusDeliversIntoAWindowAndKnowsWhichWindowsExist) {
    FakeBus bus;
    // Kept outside the block so that the handle can be tried again after its window is gone.
    HWND handle = nullptr;
    {
        Listener listener;
        ASSERT_TRUE(listener.Make("SuiteLauncher"));
        handle = listener.m_hWnd;
        ASSERT_FALSE(bus.listed.empty());
        EXPECT_EQ(bus.listed.back(), std::make_pair(handle, std::string("BusTestUniqueClass/SuiteLauncher")));
        EXPECT_EQ(FindWindow("bustestuniqueclass", "SuiteLauncher"), handle) << "class names compare without case";
        EXPECT_EQ(FindWindow(nullptr, "SuiteLauncher"), handle);

        // Deliver calls the window at once and returns its answer, 41 + 1, with no pumping.
        EXPECT_EQ(CMessageBusSeam::Deliver(HwndToNumber(handle), 0xC300, 41, 0), 42);
        // The posted form only reports that the message was queued; the window sees it after Pump.
        EXPECT_TRUE(CMessageBusSeam::DeliverPosted(HwndToNumber(handle), 0xC301, 7, 0));
        Pump();
        EXPECT_EQ(listener.received.back(), std::make_pair(0xC301u, WPARAM{7}));
        CMessageBusSeam::DeliverBroadcast(0xC302, 8, 0);
        Pump();
        EXPECT_EQ(listener.received.back(), std::make_pair(0xC302u, WPARAM{8}));
        listener.SetWindowText("renamed");
        // A new title makes the window list itself again, so that searches by title on the bus
        // stay right.
        EXPECT_EQ(bus.listed.back().second, "BusTestUniqueClass/renamed");
    }
    // Leaving the block destroyed the listener, which must be reported exactly once.
    EXPECT_EQ(bus.unlisted, std::vector<HWND>{handle});
    // A dead handle gives 0 and not the 42 a living listener would return.
    EXPECT_EQ(CMessageBusSeam::Deliver(HwndToNumber(handle), 0xC300, 41, 0), 0);
    EXPECT_FALSE(CMessageBusSeam::DeliverPosted(HwndToNumber(handle), 0xC300, 41, 0));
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

// Runs in the child process: 0 means that both processes got the same number for the name, 1 that
// they differ.
KORVANE_CHILD_ROLE(registered_message_number) {
    // args: name, the number the parent got.
    return RegisterWindowMessage(args.at(0)) == static_cast<UINT>(std::stoul(args.at(1))) ? 0 : 1;
}

TEST(RegisteredMessageTest, EveryProgramGetsTheSameNumberForAName) {
    std::set<UINT> numbers;
    for (const char* name : kSuiteMessages) {
        const UINT number = RegisterWindowMessage(name);
        EXPECT_GE(number, 0xC000u) << name;
        EXPECT_LE(number, 0xFFFFu) << name;
        // The set drops duplicates, so its size equals the number of names only if no two names
        // share a number.
        numbers.insert(number);
    }
    EXPECT_EQ(numbers.size(), std::size(kSuiteMessages)) << "the suite's names do not share numbers";
    // Names are compared without regard to case.
    EXPECT_EQ(RegisterWindowMessage("MSGSERVICECONTROL"), RegisterWindowMessage("msgServiceControl"));
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    // A second process is needed: within one process, a private table of names would also give the
    // same number every time.
    testkit::ChildProcess child("registered_message_number",
                                {"msgServiceControl", std::to_string(RegisterWindowMessage("msgServiceControl"))});
    EXPECT_EQ(child.wait(), 0);
}
