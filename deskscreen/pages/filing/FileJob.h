#pragma once
// One copy, move or delete job of the filing window, made on the GUI thread and handed whole to
// the worker: its paths are its own copies. What failed is collected for the report at its end.

#include <string>
#include <vector>

#include "deskscreen/pages/filing/FolderRoutines.h"

namespace korvane {

class CFilingWnd;
class CMacListBox;

struct FileJob {
    enum Kind { Copy = 0, Move = 1, Delete = 2 };
    CFilingWnd* pOwner = nullptr;
    std::vector<std::string> sources;       // folders end in "\"
    std::vector<std::string> destinations;  // one per source; a delete holds "N/A"
    int nKind = Copy;
    CMacListBox* pListToRefresh = nullptr;
    bool bToTrash = true;                   // a delete on the PC goes to the user's trash
    FileFailures failures;
};

}  // namespace korvane
