#include "mixengine/console/AutomationLinkChecker.h"

#include "common/devices/GenericError.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/ServerSettings.h"
#include "mixengine/console/FileServerLinkChecker.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/Clock.h"

namespace korvane {

CAutomationLinkChecker::CAutomationLinkChecker(int checkTimeoutSeconds)
    : CTransputerLinkChecker(ServerSettings::AutomationLink, checkTimeoutSeconds) {}

CAutomationLinkChecker::~CAutomationLinkChecker() = default;

bool CAutomationLinkChecker::Check() {
    if (!IsOpen()) return false;
    bool result = false;
    try {
        bool linkUserRuns = false;
        for (std::string_view windowClass : kLinkUserClasses)
            if (platform::WindowDirectory::find(windowClass)) {
                linkUserRuns = true;
                break;
            }
        if (!linkUserRuns) {
            CConsoleConfig(false);
            if (IsDirectLinkConsole(GetConsoleConfiguration().BravikConsoleType)) {
                ResetAllLinks();
            } else {
                ClearLink();
            }
            SetTimeout(m_nNormalTimeout);
        }
        SetTimeout(m_nCheckTimeout);
        if (ProbeLink(1) != 0) {
            platform::sleepMs(kProbePauseMs);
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
