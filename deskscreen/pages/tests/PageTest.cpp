/*
 * Routes message boxes to the running fixture from its construction to its destruction, recording
 * each request before answering it.
 */
#include "deskscreen/pages/tests/PageTest.h"

#include "deskscreen/res/DeskScreenResources.h"
#include "framework/windows/Wnd.h"

namespace korvane::test {

PageTest::PageTest() {
    res::RegisterDeskScreenResources();
    CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
        boxes.push_back(request);
        // Read afresh for each box, so a test can change the answer between two boxes.
        return answer;
    });
}

// The answerer holds this, so it is removed before the fixture goes.
PageTest::~PageTest() { CMessageBox::SetAnswerer(nullptr); }

void PageTest::OpenMain(CWnd& window, UINT classStyle) {
    window.CreateEx(0, AfxRegisterWndClass(classStyle), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                    nullptr);
}

std::vector<std::string> PageTest::BoxTexts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : boxes) texts.push_back(box.text);
    return texts;
}

}  // namespace korvane::test
