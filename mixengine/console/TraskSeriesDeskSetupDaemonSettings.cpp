#include "mixengine/console/TraskSeriesDeskSetupDaemonSettings.h"

#include "framework/dialogs/MessageBox.h"

namespace korvane {

CTraskSeriesDeskSetupDaemonSettings::CTraskSeriesDeskSetupDaemonSettings() = default;

CTraskSeriesDeskSetupDaemonSettings::~CTraskSeriesDeskSetupDaemonSettings() = default;

std::optional<std::uint32_t> CTraskSeriesDeskSetupDaemonSettings::DecideRestore() const {
    bool ask = false;
    ReadBool(kKey, kAskValue, ask, false);
    bool restore = false;
    if (ask) {
        restore = MessageBox(nullptr, kQuestionText, kQuestionCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    } else {
        int atRestart = 0;
        ReadInt(kKey, kAtRestartValue, atRestart, 0);
        restore = atRestart != 0;
    }
    if (!restore) return std::nullopt;
    std::uint32_t mask = 0xFFFFFFFF;
    ReadDword(kKey, kLoadMaskValue, mask, 0xFFFFFFFF);
    return mask;
}

}  // namespace korvane
