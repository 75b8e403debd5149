#pragma once
// The generic command numbers the console sends the plug-in host with its data block.

namespace KCP {

enum kCommands : int {
    kSetupName = 0,
    kSectionMode = 5,
    kDynamicsMeter = 6,
    kChannelNames = 7,
    kChannelRefreshed = 10,
    kText = 11,
    kTransportButton = 14,
};

}  // namespace KCP
