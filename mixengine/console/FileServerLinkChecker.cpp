#include "mixengine/console/FileServerLinkChecker.h"

#include "common/devices/GenericError.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/ServerSettings.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

bool IsDirectLinkConsole(int consoleType) { return consoleType == 1 || consoleType == 6 || consoleType == 8; }

CFileServerLinkChecker::CFileServerLinkChecker(int checkTimeoutSeconds)
    : CTransputerLinkChecker(ServerSettings::FileServerLink, checkTimeoutSeconds) {}

CFileServerLinkChecker::~CFileServerLinkChecker() = default;

bool CFileServerLinkChecker::Check() {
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
        DrainInput();
        result = CheckFileServerLink();
    } catch (const CGenericError&) {
        result = false;
    }
    RestoreTimeout();
    return result;
}

}  // namespace korvane
