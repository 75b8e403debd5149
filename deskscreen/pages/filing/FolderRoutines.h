#pragma once
// The folder-tree work under the filing window's file jobs and the start-up move of older store
// folders. Paths are the system's Windows paths; folders end in "\". Every routine goes on past
// an item that fails and adds "<path>: <reason>" for it to the failures it returns, so the
// operator is told what was left and why.

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

using FileFailures = std::vector<std::string>;

// A file to a full destination path (its folder is made first). A copy is written under a
// temporary name beside the destination and renamed over it; a move renames, or copies and then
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
// Whether every file below the source folder has a copy of the same size below the destination.
bool TreeCopied(std::string_view sourceFolder, std::string_view destinationFolder);
// The start-up move of an older folder into its new place: when the old folder holds anything,
// its tree is copied, checked, and only then removed. Returns the failures (none: moved, or
// nothing to move).
FileFailures MoveOldFolder(std::string_view oldFolder, std::string_view destinationFolder);

}  // namespace korvane
