/*
 * Checks the file-server link with a single exchange and no probe before it; a closed link or a
 * CGenericError gives false.
 */
#include "mixengine/console/FileServerLinkChecker.h"

#include "common/devices/GenericError.h"
#include "common/registry/ServerSettings.h"

namespace korvane {

CFileServerLinkChecker::CFileServerLinkChecker(int checkTimeoutSeconds)
    : CTransputerLinkChecker(ServerSettings::FileServerLink, checkTimeoutSeconds) {}

CFileServerLinkChecker::~CFileServerLinkChecker() = default;

bool CFileServerLinkChecker::Check() {
    if (!IsOpen()) return false;
    bool result = false;
    try {
        PrepareLinkForCheck(kLinkUserClasses);
        // Bytes left from earlier traffic could otherwise be read as the answer.
        DrainInput();
        result = CheckFileServerLink();
    } catch (const CGenericError&) {
        result = false;
    }
    RestoreTimeout();
    return result;
}

}  // namespace korvane
