#pragma once
// The standard file open / save dialog. Filters are written as the original wrote them:
// "Text Files (.txt)|*.txt|All Files (*.*)|*.*||". DoModal answers IDOK with the chosen path
// or IDCANCEL. Tests answer file dialogs through an answerer, as they answer message boxes.

#include <functional>
#include <optional>
#include <string>

#include "framework/windows/WinDefs.h"

namespace korvane {

class CWnd;

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

struct FileDialogRequest {
    bool open = true;
    std::string initialDirectory;
    std::string fileName;
    std::string defaultExtension;
    std::string filter;
    DWORD flags = 0;
};

class CFileDialog {
public:
    CFileDialog(BOOL open, const char* defaultExtension = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);

    INT_PTR DoModal();
    std::string GetPathName() const { return m_path; }
    std::string GetFileName() const;
    std::string GetFileExt() const;

    // Where the dialog starts (set before DoModal).
    std::string m_initialDirectory;
    DWORD m_flags;

    // An answerer gives the path chosen, or nullopt for Cancel; nothing installed: the user.
    using Answerer = std::function<std::optional<std::string>(const FileDialogRequest&)>;
    static void SetAnswerer(Answerer answerer);

private:
    bool m_open;
    std::string m_defaultExtension;
    std::string m_fileName;
    std::string m_filter;
    CWnd* m_parent;
    std::string m_path;
};

}  // namespace korvane
