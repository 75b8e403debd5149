/*
 * Turns an update code and its value into one posted window message, reading the switch, window
 * and message number afresh from the engine settings on each call.
 */
#include "deskengine/base/AssignDlgUpdate.h"

#include "deskengine/base/EngineSettings.h"
#include "platform/bus/MessageBus.h"

namespace korvane {

bool PostAssignDlgUpdate(std::int32_t code, std::int32_t value) {
    EngineSettings& settings = GetEngineSettings();
    if (settings.nForceDlg.load() == 0 && code != kAlwaysPostedUpdate) return false;
    const platform::WindowHandle window = settings.hMainWindow.load();
    const std::uint32_t message = settings.nAssignDlgUpdate.load();
    if (window == 0 || message == 0) return false;
    // Passing through uint32_t stops sign extension: code -1 travels as 0xFFFFFFFF, not as 64 set
    // bits.
    return platform::MessageBus::post(window, message, static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)),
                                      value) == platform::MessageBus::PostResult::Posted;
}

}  // namespace korvane
