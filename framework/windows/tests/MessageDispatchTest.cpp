/*
 * Checks how a message finds its handler: through a class's message map, then its base class's
 * map, then the default handling. Small window classes log what they receive or return a telling
 * number. SendMessage gives the handler's result at once, while a posted message waits until Pump
 * turns the loop. The later tests cover reflection of a control's notifications, subclassing of an
 * existing control, and what remains of handles once windows are destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameworkTestSupport.h"
#include "framework/controls/Button.h"
#include "framework/controls/Edit.h"
#include "framework/windows/Wnd.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::test::Pump;

namespace {

class Probe : public CWnd {
public:
    std::vector<std::string> log;
    // Holds 0 until the first test stores the registered number, which it does before creating a
    // window.
    static UINT s_named;

    // Without a parent the window is a hidden popup; with one it is a visible child with the id 7.
    BOOL Make(CWnd* parent = nullptr) {
        if (parent == nullptr) return CreateEx(0, AfxRegisterWndClass(0), "probe", WS_POPUP, 0, 0, 80, 60, nullptr, 0);
        return Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 30), parent, 7);
    }

protected:
    LRESULT OnAdd(WPARAM wp, LPARAM lp) {
        log.push_back("add");
        // The sum goes back to the sender, so a correct result proves that both parameters
        // arrived: 3 and 4 give 7.
        return static_cast<LRESULT>(wp) + lp;
    }
    LRESULT OnNamed(WPARAM wp, LPARAM) {
        log.push_back("named");
        return static_cast<LRESULT>(wp) * 2;
    }
    LRESULT OnStep(WPARAM wp, LPARAM) {
        // The wParam serves as a sequence number, which makes the order of arrival readable in the
        // log.
        log.push_back("step" + std::to_string(wp));
        return 0;
    }
    void OnDestroy() {
        log.push_back("destroy");
        // Logged first, then passed on, so that the base class still does its own work on
        // destruction.
        CWnd::OnDestroy();
    }

    DECLARE_MESSAGE_MAP()
};

// Registered by the test in its own suite: the number comes from the suite's table.
UINT Probe::s_named = 0;

BEGIN_MESSAGE_MAP(Probe, CWnd)
    ON_MESSAGE(WM_USER + 5, &Probe::OnAdd)
    ON_REGISTERED_MESSAGE(s_named, &Probe::OnNamed)
    ON_MESSAGE(WM_APP + 1, &Probe::OnStep)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

class Base : public CWnd {
protected:
    // The handlers return different numbers, so the result alone tells which one ran.
    LRESULT One(WPARAM, LPARAM) { return 1; }
    LRESULT Two(WPARAM, LPARAM) { return 2; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Base, CWnd)
    ON_MESSAGE(WM_USER + 1, &Base::One)
    ON_MESSAGE(WM_USER + 2, &Base::Two)
END_MESSAGE_MAP()

class Derived : public Base {
protected:
    LRESULT Ten(WPARAM, LPARAM) { return 10; }
    DECLARE_MESSAGE_MAP()
};
// Naming Base as the parent map is what lets WM_USER + 2, which has no entry here, fall back to
// Base::Two.
BEGIN_MESSAGE_MAP(Derived, Base)
    ON_MESSAGE(WM_USER + 1, &Derived::Ten)
END_MESSAGE_MAP()

}  // namespace

TEST(MessageDispatchTest, MessagesReachTheirHandlersAndTheRestTheDefault) {
    // Must come before the registration, since the number is taken from this suite's table.
    testkit::ScopedSuite suite;
    Probe::s_named = RegisterWindowMessage("FrameworkTestNamedMessage");
    Probe probe;
    ASSERT_TRUE(probe.Make());
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT result;
        const char* logged;
    };
    // The last case has no entry in the map: the default handling answers 0 and the log stays
    // empty. The second gives 42 because OnNamed doubles its 21.
    const Case cases[] = {
        {WM_USER + 5, 3, 4, 7, "add"},
        {Probe::s_named, 21, 0, 42, "named"},
        {WM_USER + 6, 3, 4, 0, nullptr},
    };
    for (const auto& c : cases) {
        probe.log.clear();
        EXPECT_EQ(probe.SendMessage(c.msg, c.wp, c.lp), c.result) << c.msg;
        if (c.logged != nullptr)
            EXPECT_EQ(probe.log, std::vector<std::string>{c.logged});
        else
            EXPECT_TRUE(probe.log.empty());
    }
    EXPECT_NE(Probe::s_named, 0u);
    // Names are compared without regard to case, so the same name in small letters gets the same
    // number.
    EXPECT_EQ(RegisterWindowMessage("frameworktestnamedmessage"), Probe::s_named);
}

TEST(MessageDispatchTest, ADerivedTableWinsAndFallsBackToItsBase) {
    Derived window;
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    EXPECT_EQ(window.SendMessage(WM_USER + 1), 10);
    EXPECT_EQ(window.SendMessage(WM_USER + 2), 2);
}

TEST(MessageDispatchTest, PostedMessagesWaitForTheLoopAndKeepTheirOrder) {
    Probe probe;
    ASSERT_TRUE(probe.Make());
    for (WPARAM i = 0; i < 5; ++i) ASSERT_TRUE(probe.PostMessage(WM_APP + 1, i));
    // Nothing has run yet: posting only queues the messages.
    EXPECT_TRUE(probe.log.empty());
    Pump();
    EXPECT_EQ(probe.log, (std::vector<std::string>{"step0", "step1", "step2", "step3", "step4"}));
}

namespace {

// Sees its own click notification before the parent does. The handler's return value decides what
// follows: TRUE keeps the notification, FALSE lets it go on to the parent.
class ReflectingButton : public CButton {
public:
    BOOL keepForMe = FALSE;
    int reflected = 0;

protected:
    BOOL OnReflectedClick() {
        ++reflected;
        return keepForMe;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ReflectingButton, CButton)
    ON_CONTROL_REFLECT_EX(BN_CLICKED, &ReflectingButton::OnReflectedClick)
END_MESSAGE_MAP()

class ButtonParent : public CWnd {
public:
    int clicks = 0;

protected:
    void OnClicked() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};
// The 42 must match the id the button is created with in the test, or the parent's handler is not
// found.
BEGIN_MESSAGE_MAP(ButtonParent, CWnd)
    ON_BN_CLICKED(42, &ButtonParent::OnClicked)
END_MESSAGE_MAP()

}  // namespace

TEST(MessageDispatchTest, AReflectedNotificationReachesTheParentOnlyWhenTheControlLetsItGo) {
    struct Case {
        BOOL keep;
        int parentClicks;
    };
    // The button sees the click once in both cases; only the parent's count changes with the value
    // returned.
    for (const Case c : {Case{TRUE, 0}, Case{FALSE, 1}}) {
        ButtonParent parent;
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 100, 50, nullptr, 0));
        ReflectingButton button;
        ASSERT_TRUE(button.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 40, 20), &parent, 42));
        button.keepForMe = c.keep;
        // Sent and not posted, so both counts are final when the call returns and no pumping is
        // needed.
        button.SendMessage(BM_CLICK);
        EXPECT_EQ(button.reflected, 1);
        EXPECT_EQ(parent.clicks, c.parentClicks) << "keep=" << c.keep;
    }
}

namespace {

// A control subclass that rewrites the text it is given before the edit control stores it.
class ShoutingEdit : public CEdit {
protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // A WM_SETTEXT with no text has nothing to rewrite and takes the ordinary path below.
        if (msg == WM_SETTEXT && lp != 0) {
            std::string text(reinterpret_cast<const char*>(lp));
            // The cast to unsigned char is needed because toupper is undefined for negative values
            // other than EOF, which a plain char can hold.
            for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // The base class is called while text is still alive; the pointer is good only until
            // this function returns.
            return CEdit::WindowProc(msg, wp, reinterpret_cast<LPARAM>(text.c_str()));
        }
        return CEdit::WindowProc(msg, wp, lp);
    }
};

}  // namespace

TEST(MessageDispatchTest, ASubclassSeesTheControlsMessagesBeforeItsDefaultHandling) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 100, 50, nullptr, 0));
    CEdit plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 80, 20), &parent, 5));
    ShoutingEdit shouting;
    // Attaches the second object to a window that already exists; from here on its WindowProc sees
    // the messages first.
    ASSERT_TRUE(shouting.SubclassWindow(plain.m_hWnd));
    // Called on the old object, yet the text comes out in capitals, because the message goes to
    // the handle and so to whichever object is now attached to it.
    plain.SetWindowText("quiet words");
    std::string text;
    plain.GetWindowText(text);
    EXPECT_EQ(text, "QUIET WORDS");
    EXPECT_EQ(CWnd::FromHandle(plain.m_hWnd), &shouting);
}

TEST(MessageDispatchTest, DestroyingAParentDestroysItsChildrenAndForgetsTheHandles) {
    Probe parent;
    ASSERT_TRUE(parent.Make());
    Probe child;
    ASSERT_TRUE(child.Make(&parent));
    // Both handles are copied now, because the objects' own are null after the destruction.
    const HWND parentHandle = parent.m_hWnd;
    const HWND childHandle = child.m_hWnd;
    ASSERT_TRUE(IsWindow(childHandle));
    ASSERT_TRUE(parent.DestroyWindow());
    EXPECT_EQ(parent.log, std::vector<std::string>{"destroy"});
    // Only the parent was destroyed by name; the single entry shows that the child got its message
    // too, and just once.
    EXPECT_EQ(child.log, std::vector<std::string>{"destroy"});
    EXPECT_EQ(parent.m_hWnd, nullptr);
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(parentHandle));
    EXPECT_FALSE(IsWindow(childHandle));
    // A live Probe would answer 1 + 1 = 2, so 0 shows that no handler ran.
    EXPECT_EQ(SendMessage(childHandle, WM_USER + 5, 1, 1), 0);
    EXPECT_FALSE(PostMessage(childHandle, WM_USER + 5, 1, 1));
    Pump();
}

TEST(MessageDispatchTest, TheCreatorsDestructorDestroysTheWindow) {
    // Declared outside the block so that the handle can still be tested after its object is gone.
    HWND handle = nullptr;
    {
        Probe probe;
        ASSERT_TRUE(probe.Make());
        handle = probe.m_hWnd;
        EXPECT_TRUE(IsWindow(handle));
    }
    EXPECT_FALSE(IsWindow(handle));
    Pump();
}
