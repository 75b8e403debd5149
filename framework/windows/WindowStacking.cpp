/*
 * Passes raise and lower requests to Qt after a platform check that runs once and is then kept, so
 * the Qt application must exist before the first check.
 */
#include "framework/windows/WindowStacking.h"

#include <QGuiApplication>
#include <QWidget>

namespace korvane {

bool WindowStacking::CanRestackWindows() {
    static const bool can = [] {
        const QString platform = QGuiApplication::platformName();
        return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    }();
    return can;
}

void WindowStacking::Raise(QWidget& widget) {
    if (!widget.isWindow() || CanRestackWindows()) widget.raise();
}

void WindowStacking::Lower(QWidget& widget) {
    if (!widget.isWindow() || CanRestackWindows()) widget.lower();
}

}  // namespace korvane
