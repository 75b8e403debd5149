/*
 * Prepares what a console boot needs and reads back what it did. The constructor edits the stored
 * server settings and boot source and then, if asked, starts the simulator, so a boot begun
 * afterwards finds all of it in place. While the boot runs on its own thread, Step handles waiting
 * events and then moves the window timers and the clock on. Results are read from the disk and
 * from the simulator's state.
 */
#include "mixengine/boot/gui/tests/BootTestSupport.h"

#include <fstream>
#include <iterator>

#include "common/registry/BootSource.h"
#include "common/registry/ServerSettings.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "mixengine/boot/BootResources.h"
#include "mixengine/boot/ConsoleBoot.h"
#include "platform/system/SuiteRoot.h"

namespace korvane::boottest {

BootSuite::BootSuite(const BootSetup& setup)
    : m_suite(testkit::ScopedSuite::Ports::Leased), m_consoleType(setup.consoleType) {
    CBootResources::Register();

    ServerSettings settings;
    // Read first, so that the settings not assigned below keep their stored values when the whole
    // set is written back.
    ReadServerSettings(settings);
    settings.LinkType[ServerSettings::FileServerLink] = ServerSettings::SocketLinkType;
    settings.LinkNumber[ServerSettings::FileServerLink] = 0;
    settings.LinkLoopback[ServerSettings::FileServerLink] = setup.loopbackFileServer;
    settings.LinkLoopback[2] = setup.loopbackBootLink;
    settings.Timeout = kNormalTimeout;
    WriteServerSettings(settings);
    BootSource source;
    source.BootFromWhat = setup.bootFromWhat;
    source.ControlCard = setup.controlCard;
    WriteBootSource(source);

    if (setup.simulator) {
        testkit::ConsoleLinkSimulator::Options options;
        options.fileServer = true;
        m_simulator = std::make_unique<testkit::ConsoleLinkSimulator>(0, options);
        m_simulator->fileServer().SetBootLoader(true);
    }
}

BootSuite::~BootSuite() {
    m_simulator.reset();
}

void BootSuite::Step() {
    test::Pump();
    // One step is 100 ms of the test's clock, so a five-second countdown takes 50 steps.
    test::AdvanceTimers(m_time, 100);
}

void BootSuite::HandleEvents() { test::Pump(); }

Bytes BootSuite::Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    // i / 253 breaks the 256-byte period of i * 7: with seed 1, byte 0 is 31 but byte 256 is 32,
    // so a repeated or misplaced block shows.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + i / 253);
    return bytes;
}

void BootSuite::WriteFile(const std::string& windowsPath, const Bytes& bytes) {
    const std::filesystem::path path = platform::SuiteRoot::mapPath(windowsPath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes BootSuite::ReadFile(const std::string& windowsPath) {
    // A file that is not there reads as empty.
    std::ifstream in(platform::SuiteRoot::mapPath(windowsPath), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BootSuite::InstallBootFiles(const std::string& setFolder, std::uint8_t seed) {
    // setFolder must start and end with a backslash, as the parts are joined without one.
    const std::string base = "C:\\Bravik\\Analog Boot";
    WriteFile(base + setFolder + "bravik.btl", Pattern(40000, static_cast<std::uint8_t>(200 + seed)));
    WriteFile(base + setFolder + "bravikPC.btl", Pattern(70000, static_cast<std::uint8_t>(201 + seed)));
    for (int type = 0; type < CConsoleBoot::kDeskSetupType - 1; ++type)
        WriteFile(base + setFolder + CConsoleBoot::kBootFiles[type].name,
                  Pattern(100 + static_cast<std::size_t>(type) * 997, static_cast<std::uint8_t>(type + seed)));
    WriteFile(base + setFolder + "chanK7fl.btl", Pattern(3000, static_cast<std::uint8_t>(99 + seed)));
    // Goes to the base folder whatever setFolder is.
    WriteFile(base + "\\desksetup.dat", Pattern(5000, 22));
}

std::vector<std::uint32_t> TimeoutsSet(const testkit::ConsoleLinkSimulator::State& state) {
    std::vector<std::uint32_t> seconds;
    // Kept in the order sent, so back() is the last time-out set; the data 37, 0, 0, 0 reads as
    // 37.
    for (const auto& request : state.serviceRequests)
        if (request.code == testkit::ConsoleLinkSimulator::kSetTimeout && request.data.size() == 4)
            seconds.push_back(request.data[0] | request.data[1] << 8 | request.data[2] << 16 |
                              static_cast<std::uint32_t>(request.data[3]) << 24);
    return seconds;
}

}  // namespace korvane::boottest
