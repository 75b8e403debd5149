#pragma once
// The Qt application of a benchmark that drives windows: made once, on first use, offscreen when
// no display is set (./bench sets QT_QPA_PLATFORM=offscreen), with the font the programs use.
// Header only: only benchmark programs that link Qt Widgets include it.

#include <QApplication>
#include <QFont>

#include <cstdlib>

namespace korvane::testkit {

inline QApplication& BenchApplication() {
    if (std::getenv("DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "korvane-bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone, and the application's
    // destructor would use them.
    static QApplication* const app = [] {
        auto* made = new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
        return made;
    }();
    return *app;
}

}  // namespace korvane::testkit
