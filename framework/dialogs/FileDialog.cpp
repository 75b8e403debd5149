/*
 * Asks for a file path, either through an installed answerer or with a Qt file dialog on the GUI
 * thread. DoModal packs the settings into a request, takes whichever route applies and stores the
 * chosen path, from which the name and extension are then derived. The answerer is shared by all
 * file dialogs and guarded by a mutex.
 */
#include "framework/dialogs/FileDialog.h"

#include <QFileDialog>
#include <QStringList>

#include <mutex>

#include "framework/windows/GuiThread.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {

std::mutex g_mutex;
CFileDialog::Answerer g_answerer;

// "Name|pattern|Name|pattern||" to Qt's "Name (pattern);;Name (pattern)".
QString QtFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // An empty name marks the end of the list: "Text|*.txt||" gives just "Text (*.txt)".
        // Several patterns, as in "*.c;*.h", are separated by spaces for Qt.
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

}  // namespace

CFileDialog::CFileDialog(BOOL open, const char* defaultExtension, const char* fileName, DWORD flags, const char* filter,
                         CWnd* parent)
    : m_flags(flags),
      m_open(open != FALSE),
      m_defaultExtension(defaultExtension != nullptr ? defaultExtension : ""),
      m_fileName(fileName != nullptr ? fileName : ""),
      m_filter(filter != nullptr ? filter : ""),
      m_parent(parent) {}

void CFileDialog::SetAnswerer(Answerer answerer) {
    std::lock_guard lock(g_mutex);
    g_answerer = std::move(answerer);
}

INT_PTR CFileDialog::DoModal() {
    const FileDialogRequest request{m_open, m_initialDirectory, m_fileName, m_defaultExtension, m_filter, m_flags};
    Answerer answerer;
    {
        std::lock_guard lock(g_mutex);
        // Copied under the lock and called outside it, so an answerer may itself call SetAnswerer
        // without a deadlock.
        answerer = g_answerer;
    }
    std::optional<std::string> chosen;
    if (answerer) {
        chosen = answerer(request);
    } else {
        chosen = CGuiThread::Call([&]() -> std::optional<std::string> {
            QWidget* parent = nullptr;
            if (m_parent != nullptr)
                if (auto* wd = detail::WindowRegistry::Find(m_parent->m_hWnd); wd != nullptr) parent = wd->widget;
            QFileDialog dialog(parent, QString(), QString::fromStdString(m_initialDirectory), QtFilter(m_filter));
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
            dialog.setFileMode(m_open && (m_flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !(m_flags & OFN_OVERWRITEPROMPT));
            if (!m_defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(m_defaultExtension));
            if (!m_fileName.empty()) dialog.selectFile(QString::fromStdString(m_fileName));
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
            return dialog.selectedFiles().front().toStdString();
        });
    }
    // Cancelling leaves the path of an earlier run in place.
    if (!chosen) return IDCANCEL;
    m_path = *chosen;
    // GetFileExt reads m_path, so the path is stored first. With the default extension "txt",
    // "report" becomes "report.txt", while "report.log" stays as it is.
    if (!m_defaultExtension.empty() && GetFileExt().empty()) m_path += "." + m_defaultExtension;
    return IDOK;
}

std::string CFileDialog::GetFileName() const {
    const auto slash = m_path.find_last_of('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

// Searching the bare name keeps a dot in a folder's name from counting. "archive.tar.gz" gives
// "gz", without the dot.
std::string CFileDialog::GetFileExt() const {
    const std::string name = GetFileName();
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace korvane
