#pragma once
// The engine's process-wide settings: established once while the engine root is built, before
// any engine thread runs, and read by every part afterwards without a lock. The front-panel
// update switch and the main window's handle change later, from the GUI thread, so every field
// is atomic.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <string_view>

#include "deskengine/base/FrontPanelUpdate.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/net/PeerAllowList.h"

namespace korvane {

// HKCU under SuiteRegistryKey: the work pass logs its own period every 50 passes while set.
inline constexpr std::string_view TcDebugValueName = "TCdebug";
// HKCU under SuiteRegistryKey: the front-panel update switch's start value.
inline constexpr std::string_view ForceDlgValueName = "ForceDlg";

// The code of the front-panel update that is posted whatever the update switch says.
inline constexpr std::int32_t kAlwaysPostedUpdate = FrontPanelUpdate::kBootLoader;
// The engine's own "AssignDlgUpdate" code, posted whatever the switch says: the main window takes
// the title the engine thread asked for (CEngineMdacLink::TakeWindowTitle) on its own thread.
inline constexpr std::int32_t kWindowTitleUpdate = 0x7F000001;
// The engine asks the front panel's thread to show the message boxes it queued.
inline constexpr std::int32_t kMessageBoxUpdate = 0x7F000002;
// The timecode receiver decided a new frame rate (the value): the main window shows it in its title.
inline constexpr std::int32_t kFrameRateTitleUpdate = 0x7F000003;

struct EngineSettings {
    // "NewComputer" as read (HKLM, default 1): 0 is the embedded-host configuration.
    std::atomic<std::uint32_t> nNewComputer{1};
    std::atomic<bool> bTcDebug{false};
    // The in-memory "ForceDlg": front-panel updates are posted only while it is not 0.
    std::atomic<std::int32_t> nForceDlg{1};
    // DeskEngine's main window, 0 while it does not exist.
    std::atomic<platform::WindowHandle> hMainWindow{0};
    // The number the bus gave "AssignDlgUpdate" in this suite root; 0 before registration.
    std::atomic<std::uint32_t> nAssignDlgUpdate{0};
    // The front panel's "Recall Loopback": the snapshot store answers an unanswered recall itself.
    std::atomic<bool> bRecallLoopback{false};
};

EngineSettings& GetEngineSettings();

// The embedded console host's address: the machine setting, else the console network's
// default address of the host.
std::string ReadEmbeddedHostAddress();

// The address of this computer's interface towards the host at hostAddress, for the servers the
// host connects to: loopback for a host on this computer, and also when the host's address names
// no host or no interface leads to it (nothing is served beyond this computer by accident).
std::string HostFacingBindAddress(std::string_view hostAddress);

// The one peer the link for the host at hostAddress serves: that address, looked up once; nobody
// when it names no host (the engine then waits for its host in vain and says so).
platform::PeerAllowList EmbeddedHostPeers(std::string_view hostAddress);

}  // namespace korvane
