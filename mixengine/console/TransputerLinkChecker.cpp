#include "mixengine/console/TransputerLinkChecker.h"

#include "common/devices/GenericError.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/ServerSettings.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

CTransputerLinkChecker::CTransputerLinkChecker(std::size_t entry, int checkTimeoutSeconds)
    : m_nCheckTimeout(checkTimeoutSeconds) {
    try {
        ServerSettings settings;
        ReadServerSettings(settings);
        m_nCheckedLink = settings.LinkNumber.at(entry);
        m_nNormalTimeout = settings.Timeout;
        Attach(m_nCheckedLink);
        if (IsOpen()) SetTimeout(m_nNormalTimeout);
    } catch (const CGenericError&) {
        throw CLinkDriverMissing();
    }
}

CTransputerLinkChecker::CTransputerLinkChecker(std::unique_ptr<CGenericCommunicationsDevice> device,
                                               int checkTimeoutSeconds)
    : CTransputerLink(std::move(device)), m_nCheckTimeout(checkTimeoutSeconds) {
    ServerSettings settings;
    ReadServerSettings(settings);
    m_nNormalTimeout = settings.Timeout;
}

CTransputerLinkChecker::~CTransputerLinkChecker() = default;

bool IsDirectLinkConsole(int consoleType) { return consoleType == 1 || consoleType == 6 || consoleType == 8; }

void CTransputerLinkChecker::PrepareLinkForCheck(std::span<const std::string_view> linkUserClasses) {
    bool linkUserRuns = false;
    for (std::string_view windowClass : linkUserClasses)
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
}

void CTransputerLinkChecker::RestoreTimeout() {
    try {
        if (IsOpen()) SetTimeout(m_nNormalTimeout);
    } catch (const CGenericError&) {
    }
}

}  // namespace korvane
