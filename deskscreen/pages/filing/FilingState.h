#pragma once
// The filing page's folders, shared with its network explorer: the user's folder on the system
// drive, the USB root, the UNC prefix, the store folder snapshots are saved into, the passes
// folder the Client column lists, the USB browser's folder, the network explorer's folder, and
// which view the page shows. Paths are in the system's Windows form ("C:\users\...\"), folders
// ending in "\".

#include <string>

namespace korvane {

struct FilingState {
    std::string strUserFolder;
    std::string strUsbRoot;        // set by the filing page's USB button
    std::string strUncPrefix;
    std::string strStoreFolder;
    std::string strPassesFolder;
    std::string strUsbFolder;      // the USB browser's current folder
    std::string strNetworkRoot;
    int nViewMode = 0;
};

}  // namespace korvane
