#pragma once
// Checks the automation link (server-settings entry 1): the probe (tag 1, answer 16), then tag
// 91 out and 47 back. MixEngine itself never builds one; service tools do.

#include "mixengine/console/TransputerLinkChecker.h"

namespace korvane {

class CAutomationLinkChecker : public CTransputerLinkChecker {
public:
    static constexpr int kProbePauseMs = 100;
    static constexpr std::string_view kLinkUserClasses[] = {"MixEngineUniqueClass", "SlotPlannerUniqueClass"};

    explicit CAutomationLinkChecker(int checkTimeoutSeconds);
    ~CAutomationLinkChecker() override;
    bool Check() override;
};

}  // namespace korvane
