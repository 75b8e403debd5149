#pragma once
// MixEngine's process-wide switches: single bytes, each written by one thread and polled by the
// others, chosen at start from the server settings and the console type and toggled from the
// tray menu.

#include <atomic>

namespace korvane {

struct EngineFlags {
    std::atomic<bool> EngineOffline{false};
    std::atomic<bool> AutomationLinkEnabled{false};
    std::atomic<bool> AutomationLinkSharedMemory{false};
    std::atomic<bool> DebugMode{false};
    std::atomic<bool> DebugTags{false};
    std::atomic<bool> BufferDebug{false};
    std::atomic<bool> StartDebug{false};
    std::atomic<bool> ThinningOnTheFly{false};
    // Stop requests of the link bridges and of their supervisor.
    std::atomic<bool> LinkStop{false};
    std::atomic<bool> SupervisorStop{false};
    // Written by the auto-keep watcher.
    std::atomic<int> RevisionThreshold{1};

    // The three link flags from the settings and the console type: types 1 and 6 never use the
    // automation link; type 8 always uses it, over shared memory.
    void ChooseLink(bool loopback, bool panelMapperEnable, bool panelMapperLoopback, bool sharedMemComms,
                    int consoleType);
};

EngineFlags& Flags();

}  // namespace korvane
