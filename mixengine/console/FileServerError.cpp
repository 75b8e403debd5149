/*
 * Gives an error's kind its fixed text; GetText and what() share one lookup, so they cannot
 * disagree. Kinds without a case, such as 6 and 7, read "Unknown Error".
 */
#include "mixengine/console/FileServerError.h"

namespace korvane {

namespace {

const char* TextOf(std::uint32_t kind) {
    switch (kind) {
        case CFileServerError::NoName: return "File with no name";
        case CFileServerError::EndOfFile: return "End of file reached";
        case CFileServerError::DeleteRefused: return "Unable to delete";
        case CFileServerError::ProtocolError: return "protocol error";
        case CFileServerError::FileSystemError: return "File System Error";
        case CFileServerError::NameTooLong: return "Name too long";
        case CFileServerError::NoteTooLong: return "Note too long";
        default: return "Unknown Error";
    }
}

}  // namespace

void CFileServerError::GetText(std::string& text) const { text = TextOf(m_nKind); }

// Points at a string literal, so the text outlives the error object.
const char* CFileServerError::what() const noexcept { return TextOf(m_nKind); }

}  // namespace korvane
