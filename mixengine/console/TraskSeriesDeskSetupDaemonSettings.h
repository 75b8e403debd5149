#pragma once
// Whether the last desk setup is restored after a reboot, and which parts of it: HKLM
// "SOFTWARE\ZETVELK\ZULSERVER" "TraskSeriesAskDeskLoad" (ask the operator), otherwise
// "TraskSeriesDeskAtRestart"; the parts are "TraskSeriesDeskLoadMask" (all when absent).

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

class CTraskSeriesDeskSetupDaemonSettings : public CLocalMachineRegistryObject {
public:
    static constexpr std::string_view kKey = "SOFTWARE\\ZETVELK\\ZULSERVER";
    static constexpr std::string_view kAskValue = "TraskSeriesAskDeskLoad";
    static constexpr std::string_view kAtRestartValue = "TraskSeriesDeskAtRestart";
    static constexpr std::string_view kLoadMaskValue = "TraskSeriesDeskLoadMask";
    static constexpr std::string_view kQuestionCaption = "Reboot...";
    static constexpr std::string_view kQuestionText = "Do you want to restore the last known valid desk setup ?";

    CTraskSeriesDeskSetupDaemonSettings();
    ~CTraskSeriesDeskSetupDaemonSettings() override;

    // The load mask when the last desk setup is to be restored, nothing when not. Asks the
    // operator (Yes/No box, owned by the main window's last active pop-up) when the settings say
    // so.
    std::optional<std::uint32_t> DecideRestore() const;
};

}  // namespace korvane
