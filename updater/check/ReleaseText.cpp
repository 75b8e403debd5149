/*
 * Takes the release out of the version text and prepares the notes for the dialog.
 */
#include "updater/check/ReleaseText.h"

#include "common/base/StringConversions.h"

namespace korvane {

std::string ReleaseText::FirstLine(std::string_view file) {
    // Without a line feed, find gives npos and the whole text is the line.
    std::string_view line = file.substr(0, file.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(line);
}

std::optional<std::string> ReleaseText::Notes(std::string_view bytes) {
    bytes = bytes.substr(0, kNotesLimit);
    if (!bytes.starts_with("Korvane")) return std::nullopt;
    std::string text;
    // Leaves room for one added carriage return per 16 bytes; more only costs a reallocation.
    text.reserve(bytes.size() + bytes.size() / 16);
    for (const char ch : bytes) {
        if (ch == '\n') text += '\r';
        text += ch;
    }
    return AnsiCodePageToUtf8(text);
}

}  // namespace korvane
