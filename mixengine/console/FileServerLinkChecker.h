#pragma once
// Checks the file-server link (server-settings entry 0): tag 65 out, 24 back.

#include "mixengine/console/TransputerLinkChecker.h"

namespace korvane {

class CFileServerLinkChecker : public CTransputerLinkChecker {
public:
    // The console boot checks with this time-out.
    static constexpr int kBootCheckTimeoutSeconds = 5;
    // While a window of one of these classes exists the link is not cleared before a check.
    static constexpr std::string_view kLinkUserClasses[] = {"MixEngineUniqueClass", "SlotPlannerUniqueClass",
                                                            "SlotPlannerWPKUniqueClass", "SlotPlannerZPKUniqueClass",
                                                            "FileKeeperUniqueClass"};

    explicit CFileServerLinkChecker(int checkTimeoutSeconds);
    ~CFileServerLinkChecker() override;
    bool Check() override;
};

}  // namespace korvane
