/*
 * Keeps one registry value that Note only ever replaces with a newer release.
 */
#include "updater/check/SignedReleaseRecord.h"

#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/system/LinuxSettings.h"
#include "updater/check/CompareVersions.h"

namespace korvane {

std::string SignedReleaseRecord::Newest() {
    const std::string noted = platform::LinuxSettings::read(kValueName).value_or("");
    // Comparing a text with itself tests its form: 0 when well formed, -21 when malformed or
    // empty.
    return CompareVersions(noted, noted) == 0 ? noted : std::string();
}

void SignedReleaseRecord::Note(const std::string& release) {
    if (CompareVersions(release, release) != 0) return;
    const std::string newest = Newest();
    // A malformed stored value reads as empty, so it is overwritten.
    if (!newest.empty() && CompareVersions(release, newest) != 1) return;
    CLocalMachineRegistryObject().WriteString(platform::LinuxSettings::kKey, kValueName, release);
}

}  // namespace korvane
