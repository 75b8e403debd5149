#pragma once
// The small path operations of the filing windows. Paths are the system's Windows paths; the
// file system is reached through the suite root's mapping (platform::SuiteRoot::mapPath).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The letter of the system drive ("C").
std::string GetSystemDriveLetter();
// The login name of the user running the suite ("users\<login name>\" holds their folders).
std::string GetLoginName();
// A folder path (ending in "\") names a folder; a file path names a file. Nothing that exists:
// false.
bool IsFolder(std::string_view path);
// The path names something that exists (a file-status query).
bool PathExists(std::string_view path);
// The extension of the file-name part, with its dot; "" when there is none.
std::string GetFileExtension(std::string_view path);
// The file-name part without its extension.
std::string GetFileTitle(std::string_view path);
// The Linux path of a Windows path of the suite.
std::filesystem::path MapFilingPath(std::string_view path);

// A name the operator typed (a snapshot, a rename, a new folder) that may become part of a
// path: why it is refused, or nothing when it may be used. No separator ("\" or "/"), not "."
// nor "..", not empty, at most 259 characters.
std::optional<std::string> CheckTypedName(std::string_view name);

// The snapshot name's cleaning: every character outside the allowed set (space, the digits,
// both alphabets and the punctuation # $ % & ' ( ) + , - . ; = @ _) becomes "_", judged by its
// whole code point; the name ends at its first zero character.
std::string CleanSnapshotName(std::string_view name);

}  // namespace korvane
