/*
 * Runs a cheap probe first and sends the real check exchange only when the probe gives a nonzero
 * result. A closed link, a failed probe or a CGenericError gives false.
 */
#include "mixengine/console/AutomationLinkChecker.h"

#include "common/devices/GenericError.h"
#include "common/registry/ServerSettings.h"
#include "platform/system/Clock.h"

namespace korvane {

CAutomationLinkChecker::CAutomationLinkChecker(int checkTimeoutSeconds)
    : CTransputerLinkChecker(ServerSettings::AutomationLink, checkTimeoutSeconds) {}

CAutomationLinkChecker::~CAutomationLinkChecker() = default;

bool CAutomationLinkChecker::Check() {
    if (!IsOpen()) return false;
    bool result = false;
    try {
        PrepareLinkForCheck(kLinkUserClasses);
        if (ProbeLink(1) != 0) {
            platform::sleepMs(kProbePauseMs);
            // Set here so that the check exchange runs under this checker's own time-out, whatever
            // the earlier steps left in force.
            SetTimeout(m_nCheckTimeout);
            DrainInput();
            result = CheckAutomationLink();
        }
    } catch (const CGenericError&) {
        result = false;
    }
    RestoreTimeout();
    return result;
}

}  // namespace korvane
