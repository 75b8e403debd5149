#pragma once
// The folder-tree work under the filing window's file jobs, its settings backup and restore, and
// the start-up move of older store folders. Paths are the system's Windows paths; folders end in
// "\". Every routine goes on past an item that fails and adds "<path>: <reason>" for it to the
// failures it returns, so the operator is told what was left and why.
//
// Copies and moves read no link and write through none: a stick or a second account can put a
// link where a file or folder is expected, and the copy must not read or write what it points
// at. Below a drive's folder (for the USB drive a link to the stick, followed on purpose) each
// folder is opened from the one above it without following a link, so a folder swapped for a
// link meanwhile is not entered either. A link met in a copied folder, or where a copied folder
// goes, is skipped and reported ("<path>: a link; links are skipped"); a link to its own folder
// is therefore never walked.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

using FileFailures = std::vector<std::string>;

// A file to a full destination path (its folder is made first). A copy is written under a
// temporary name of its own beside the destination, made new, and renamed over it (a link at
// the destination is replaced, never written through); a move renames, or copies and then
// removes the source when the two lie on different file systems.
FileFailures CopyOrMoveFile(std::string_view sourceFile, std::string_view destinationPath, bool copy);
// A folder's entries into the destination folder, sub-folders with their contents; after a
// move the emptied source folders are removed.
FileFailures CopyOrMoveFolder(std::string_view sourceFolder, std::string_view destinationFolder, bool copy);
// The same walk for a whole tree (the start-up move of an older folder uses it).
FileFailures CopyFolderTree(std::string_view sourceFolder, std::string_view destinationFolder, bool copy);
// Removes a folder's sub-folders and then the folder, deepest first; files are never deleted,
// so a folder that still holds files stays.
void RemoveFolderTree(std::string_view folder);
// Deletes a file or a folder with everything in it: into the user's trash when toTrash is set
// (the PC), for good otherwise (a USB drive or the network).
FileFailures DeletePath(std::string_view path, bool toTrash);
// Whether every file below the source folder has a copy of the same size below the destination
// (a link in place of the copy is none).
bool TreeCopied(std::string_view sourceFolder, std::string_view destinationFolder);
// The start-up move of an older folder into its new place: when the old folder holds anything,
// its tree is copied, checked, and only then removed. Returns the failures (none: moved, or
// nothing to move).
FileFailures MoveOldFolder(std::string_view oldFolder, std::string_view destinationFolder);

// How a copy tells of its progress: the bytes copied so far and the file's size.
using CopyProgress = std::function<void(std::uintmax_t done, std::uintmax_t total)>;
// One regular file to a destination path, both already mapped onto the suite root, the
// destination's folders made where missing: the copy of the file jobs above, for callers that
// hold mapped paths (the settings backup and restore). A source larger than largest is refused
// unread. Returns why nothing was copied; empty when the copy is in place.
std::string CopyFileWithoutLinks(const std::filesystem::path& source, const std::filesystem::path& destination,
                                 std::uintmax_t largest, const CopyProgress& progress);

}  // namespace korvane
