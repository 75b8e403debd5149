#include "mixengine/console/TransputerLinkChecker.h"

#include "common/devices/GenericError.h"
#include "common/registry/ServerSettings.h"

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

CTransputerLinkChecker::~CTransputerLinkChecker() = default;

void CTransputerLinkChecker::RestoreTimeout() {
    try {
        if (IsOpen()) SetTimeout(m_nNormalTimeout);
    } catch (const CGenericError&) {
    }
}

}  // namespace korvane
