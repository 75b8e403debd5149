/*
 * Adjusts three stored things in turn: the link types in the server settings, a registry value of
 * the current user, and a marker file under the suite root. Each step keeps what already suits, so
 * a second call leaves the same state.
 */
#include "testkit/consolelink/SimulatedConsoleLinks.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "platform/system/SuiteRoot.h"

namespace korvane::testkit {

namespace {

constexpr std::string_view kAutomationTypeValueName = "AutomationType";
constexpr int kMixEngineAutomation = 1;
constexpr int kOtherAutomation = 2;
constexpr const char* kAutomationPackageProgram = "C:\\bravik\\BravikPlus.exe";

}  // namespace

std::vector<int> UseSimulatedConsoleLinks() {
    ServerSettings settings;
    ReadServerSettings(settings);
    for (const std::size_t link : {ServerSettings::FileServerLink, ServerSettings::AutomationLink}) {
        // A reference, so the change lands in the settings written back below.
        std::int32_t& type = settings.LinkType[link];
        if (type != ServerSettings::SocketLinkType && type != ServerSettings::SharedMemoryLinkType)
            type = ServerSettings::SocketLinkType;
    }
    WriteServerSettings(settings);

    CCurrentUserRegistryObject user;
    int automationType = 0;
    user.ReadInt(SuiteRegistryKey, kAutomationTypeValueName, automationType, 0);
    // A missing value was read as 0, so it ends as 1 like anything else but 2.
    if (automationType != kOtherAutomation) user.WriteDword(SuiteRegistryKey, kAutomationTypeValueName, kMixEngineAutomation);
    const std::filesystem::path marker = platform::SuiteRoot::mapPath(kAutomationPackageProgram);
    if (!std::filesystem::exists(marker)) {
        std::filesystem::create_directories(marker.parent_path());
        std::ofstream out(marker);
        out << "Stands in on the simulated console for the automation package DeskEngine looks for.\n";
        // A failed open leaves the stream failed as well, so this one test covers it.
        if (!out) throw std::runtime_error("cannot write " + marker.string());
    }
    return {settings.LinkNumber[ServerSettings::FileServerLink]};
}

}  // namespace korvane::testkit
