#pragma once
// The console's older programs, group by group, as the console boot's reboot dialog ends them
// before it starts the PC file server: first the client program, then each group in turn unless
// the caller belongs to it, or (without force) a running member holds the group's named lock.
// MixEngine's own copy never ends: the toolkit never kills the calling process.

#include <array>
#include <string_view>
#include <vector>

namespace korvane {

struct ConsoleProgramGroup {
    // The caller kind that spares the group.
    int sparedBy;
    std::vector<std::string_view> images;
    // The named lock a running member holds.
    std::string_view instanceLock;
};

class ConsolePrograms {
public:
    // Caller kinds.
    static constexpr int kAnyCaller = 0;
    static constexpr int kPanelMapper = 1;
    static constexpr int kSlotPlanner = 2;
    static constexpr int kAutomation = 3;
    static constexpr int kSurfaceControl = 4;  // stops before the surface-control group
    static constexpr int kIoManager = 5;

    static constexpr std::string_view kClientImage = "ZulClient";

    // The groups in the order they are ended.
    static const std::vector<ConsoleProgramGroup>& Groups();
    // Ends the client program, then the groups as above. Each image is killed with the
    // toolkit's short wait.
    static void KillConsolePrograms(int callerKind, bool force);
};

}  // namespace korvane
