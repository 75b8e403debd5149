/*
 * Polls with a timer because a menu opened with exec runs an event loop of its own: the test's
 * code stands still there, while timers go on firing.
 */
#include "framework/windows/tests/PopupClicker.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

namespace korvane::test {

PopupClicker::PopupClicker(std::string choose) : m_choose(std::move(choose)) {
    m_timer.setInterval(2);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
    m_timer.start();
}

void PopupClicker::Look() {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (popup == nullptr) return;
    ++popups;
    QAction* target = nullptr;
    for (QAction* action : popup->actions()) {
        texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        // There is no break: the texts after a match are still recorded, and of several matches
        // the last is clicked.
        if (!action->isSeparator() && !m_choose.empty() && action->text().contains(QString::fromStdString(m_choose)))
            target = action;
    }
    if (target == nullptr) {
        popup->close();
        return;
    }
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(target).center());
}

}  // namespace korvane::test
