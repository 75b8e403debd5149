#pragma once
// Rebooting or shutting down the computer. The suite does not do this itself: the machine's
// owner names a command in the HKLM setting "Software\ZETVELK\Korvane\Linux" "PowerCommand"
// (an absolute program path, e.g. a script calling systemctl), which is run with the word
// "reboot" or "poweroff" as its only argument. Without the setting nothing happens.

#include <string_view>

#include "platform/system/Clock.h"

#include "platform/system/LinuxSettings.h"

namespace korvane::platform {

class PowerActions {
public:
    enum class Action { Reboot, PowerOff };
    enum class Outcome {
        Performed,      // the command ran and exited with 0
        NotConfigured,  // no setting: nothing was done
        Failed,         // the command could not be started, failed, or did not end in time
    };

    static constexpr std::string_view kSettingKey = LinuxSettings::kKey;
    static constexpr std::string_view kSettingValue = "PowerCommand";
    // How long the command may take to accept the request.
    static constexpr Clock::Millis kCommandTimeout{60000};

    static Outcome reboot() { return perform(Action::Reboot); }
    static Outcome powerOff() { return perform(Action::PowerOff); }
    // Runs the command without a shell and waits for it; every outcome but Performed is
    // reported on stderr.
    static Outcome perform(Action action);

    static std::string_view word(Action action) { return action == Action::Reboot ? "reboot" : "poweroff"; }
};

}  // namespace korvane::platform
