/*
 * Answers a request for a path to write, either from an installed chooser function or from Qt's
 * save dialog run on the GUI thread. With neither a chooser nor a GUI thread the answer is
 * nullopt, the same as for a cancelled dialog.
 */
#include "common/gui/SaveFileChooser.h"

#include <QFileDialog>
#include <QStringList>

#include <mutex>

#include "framework/GuiThread.h"

namespace korvane {

namespace {

std::mutex g_chooserMutex;
SaveFileChooser::Chooser g_chooser;

std::optional<std::string> RunDialog(const SaveFileRequest& request) {
    QStringList filters;
    for (const auto& [name, pattern] : request.filters) {
        // As a wildcard "*.*" needs a dot in the name; "*" also matches files without an
        // extension.
        const QString qtPattern = pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern);
        filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(name), qtPattern);
    }
    QFileDialog::Options options;
    if (!request.confirmOverwrite) options |= QFileDialog::DontConfirmOverwrite;
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(request.initialPath),
                                                        filters.join(QStringLiteral(";;")), nullptr, options);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

}  // namespace

void SaveFileChooser::SetChooser(Chooser chooser) {
    std::lock_guard lock(g_chooserMutex);
    g_chooser = std::move(chooser);
}

std::optional<std::string> SaveFileChooser::Choose(const SaveFileRequest& request) {
    Chooser chooser;
    {
        std::lock_guard lock(g_chooserMutex);
        chooser = g_chooser;
    }
    // Runs on the copy with the lock released, so a chooser may itself call SetChooser.
    if (chooser) return chooser(request);
    if (!CGuiThread::Available()) return std::nullopt;
    return CGuiThread::Call([&] { return RunDialog(request); });
}

}  // namespace korvane
