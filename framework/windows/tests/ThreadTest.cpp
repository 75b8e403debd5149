/*
 * Checks that windows can be used from worker threads while their handlers run on the GUI thread.
 * A worker sends, posts, creates windows or opens a modal dialog; the GUI thread has to keep
 * pumping events meanwhile, since it does the work the worker waits for. Recorder notes the
 * arguments and thread of the messages it handles, and OnWorker runs a piece of work on its own
 * thread while pumping.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "FrameworkTestSupport.h"
#include "framework/controls/Button.h"
#include "framework/dialogs/Dialog.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Wnd.h"

using namespace korvane;
using korvane::test::Pump;
using korvane::test::PumpUntil;

namespace {

// The handler appends without a lock, so the vectors rely on OnRecord running on the GUI thread,
// whichever thread sent the message.
class Recorder : public CWnd {
public:
    std::vector<WPARAM> values;
    std::vector<std::thread::id> threads;

    BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), "recorder", WS_POPUP, 0, 0, 10, 10, nullptr, 0); }

protected:
    LRESULT OnRecord(WPARAM wp, LPARAM lp) {
        values.push_back(wp);
        threads.push_back(std::this_thread::get_id());
        return static_cast<LRESULT>(wp) + lp;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Recorder, CWnd)
    ON_MESSAGE(WM_USER + 9, &Recorder::OnRecord)
END_MESSAGE_MAP()

// Runs work on a thread of its own while the GUI thread keeps handling events.
template <class F>
void OnWorker(F work) {
    // Joining straight away would deadlock: the work may wait for the GUI thread, which would
    // itself be waiting in join. So the GUI thread pumps until done is set, and then joins a
    // thread that has nothing left to ask of it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
}

}  // namespace

TEST(ThreadTest, SendMessageFromAWorkerRunsTheHandlerOnTheGuiThreadAndWaitsForItsResult) {
    Recorder recorder;
    ASSERT_TRUE(recorder.Make());
    LRESULT result = 0;
    OnWorker([&] { result = recorder.SendMessage(WM_USER + 9, 40, 2); });
    EXPECT_EQ(result, 42);
    ASSERT_EQ(recorder.threads.size(), 1u);
    EXPECT_EQ(recorder.threads.front(), std::this_thread::get_id());
}

TEST(ThreadTest, PostMessageFromAWorkerArrivesInOrderOnTheGuiThread) {
    Recorder recorder;
    ASSERT_TRUE(recorder.Make());
    OnWorker([&] {
        for (WPARAM i = 0; i < 50; ++i) recorder.PostMessage(WM_USER + 9, i);
    });
    // PostMessage does not wait, so the worker may have ended while messages are still queued;
    // pumping goes on until the fifty are in.
    EXPECT_TRUE(PumpUntil([&] { return recorder.values.size() == 50; }));
    for (WPARAM i = 0; i < recorder.values.size(); ++i) EXPECT_EQ(recorder.values[i], i);
    for (const auto& id : recorder.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(ThreadTest, AWorkerCanMakeTouchAndDestroyAWindow) {
    std::string text;
    HWND handle = nullptr;
    OnWorker([&] {
        Recorder recorder;
        // A failed ASSERT returns from this lambda only; OnWorker still sets done and joins the
        // thread.
        ASSERT_TRUE(recorder.Make());
        handle = recorder.m_hWnd;
        recorder.SetWindowText("from a worker");
        recorder.GetWindowText(text);
        recorder.MoveWindow(5, 6, 70, 30);
    });
    EXPECT_EQ(text, "from a worker");
    // The recorder's destructor ran on the worker at the end of the lambda and has to take the
    // window with it, hence the handle kept outside.
    EXPECT_FALSE(IsWindow(handle));
    Pump();
}

namespace {
constexpr UINT kQuestionId = 510;
constexpr DialogItem kQuestionItems[] = {
    LTEXT("Continue?", IDC_STATIC, 5, 5, 80, 8),
    DEFPUSHBUTTON("Yes", IDOK, 5, 20, 40, 14),
    PUSHBUTTON("No", IDCANCEL, 50, 20, 40, 14),
};
constexpr DialogTemplate kQuestion{kQuestionId, DS_SETFONT | WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 40, "Question",
                                   "MS Shell Dlg", 8, kQuestionItems};
}  // namespace

TEST(ThreadTest, AModalDialogAskedForByAWorkerRunsOnTheGuiThreadWhileTheWorkerWaits) {
    CResources::AddDialog(kQuestion);
    std::atomic<bool> done{false};
    bool workerWaitedForTheUser = false;
    INT_PTR answer = 0;
    CDialog dialog(kQuestionId);
    // The dialog's loop runs inside the GUI thread's event handling: the "user" acts from there.
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        // Until the dialog is made and shown a tick does nothing, and the next one tries again.
        // Stopping the timer then keeps it to a single click.
        if (dialog.m_hWnd == nullptr || !dialog.IsWindowVisible()) return;
        user.stop();
        // While done is still false, DoModal has not returned on the worker.
        workerWaitedForTheUser = !done.load();
        auto* yes = qobject_cast<QAbstractButton*>(test::WidgetOf(dialog.GetDlgItem(IDOK)->m_hWnd));
        ASSERT_NE(yes, nullptr);
        yes->click();
    });
    user.start();
    std::thread worker([&] {
        answer = dialog.DoModal();
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(workerWaitedForTheUser);
    EXPECT_EQ(answer, IDOK);
}

TEST(ThreadTest, AMessageForAWindowThatGoesAwayMeanwhileAnswersZero) {
    auto recorder = std::make_unique<Recorder>();
    ASSERT_TRUE(recorder->Make());
    const HWND handle = recorder->m_hWnd;
    std::atomic<bool> queued{false};
    LRESULT result = -1;
    std::thread worker([&] {
        // Set before the call, so the window may go before the message is queued or after it; both
        // ways have to answer 0.
        queued = true;
        result = SendMessage(handle, WM_USER + 9, 1, 1);
    });
    // The GUI thread destroys the window before it handles the worker's call.
    while (!queued.load()) std::this_thread::yield();
    recorder.reset();
    EXPECT_TRUE(PumpUntil([&] { return result != -1; }));
    worker.join();
    // OnRecord would have answered 1 + 1 = 2, so 0 shows that it did not run.
    EXPECT_EQ(result, 0);
}
