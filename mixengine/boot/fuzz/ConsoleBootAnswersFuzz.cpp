// The console's answers to the boot's exchanges on any bytes: the probe, a boot file's exchange
// and the flash mask. Byte 0 chooses the exchange; the rest is what the console sends.
//
// The probe succeeds exactly when the console answers tag 4 and its 13 bytes follow; a boot
// file goes through exactly when the console answers tag 22 with its word and, after the file,
// a tag and a byte, having asked with the file's type and length and sent its data only after
// the answer; otherwise the boot file fails with the desk's boot failure and nothing else; sending the flash mask never throws.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/registry/ServerSettings.h"
#include "mixengine/boot/ConsoleBoot.h"
#include "mixengine/console/TransputerLinkChecker.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/consolelink/ScriptedLinkDevice.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

constexpr const char* kBootFile = "C:\\Bravik\\Boot\\fuzz.btl";
constexpr int kBootFileType = 5;

class ScriptedChecker : public CTransputerLinkChecker {
public:
    explicit ScriptedChecker(std::unique_ptr<CGenericCommunicationsDevice> device)
        : CTransputerLinkChecker(std::move(device), 5) {}
    bool Check() override { return true; }
};

const std::vector<std::uint8_t>& BootFileBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        fuzz::FuzzSuite();
        std::vector<std::uint8_t> made(300);
        for (std::size_t i = 0; i < made.size(); ++i) made[i] = static_cast<std::uint8_t>(i * 7 + 3);
        const std::filesystem::path file = platform::SuiteRoot::mapPath(kBootFile);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(made.data()),
                                                    static_cast<std::streamsize>(made.size()));
        return made;
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t>& file = BootFileBytes();
    if (size == 0) return 0;
    const int exchange = data[0] % 4;
    const std::vector<std::uint8_t> script(data + 1, data + size);

    ServerSettings settings;
    ReadServerSettings(settings);
    auto owned = std::make_unique<testkit::ScriptedLinkDevice>(script);
    testkit::ScriptedLinkDevice& device = *owned;
    ScriptedChecker link(std::move(owned));
    CConsoleBoot boot(link);

    switch (exchange) {
        case 0:
        case 1: {
            const bool answered = boot.ProbeConsole(exchange == 1);
            const bool expected = settings.LinkLoopback[ServerSettings::FileServerLink] ||
                                  (script.size() >= 14 && script[0] == CConsoleBoot::kProbeAnswer);
            FUZZ_CHECK(answered == expected, "the probe %s", answered ? "succeeded" : "failed");
            break;
        }
        case 2: {
            bool through = true;
            try {
                boot.BootOneFile(kBootFile, kBootFileType, {}, false);
            } catch (enBootFailureError error) {
                FUZZ_CHECK(error == enBootDeskFailed, "a boot file failed with %d", static_cast<int>(error));
                through = false;
            }
            const bool expected = script.size() >= 7 && script[0] == CConsoleBoot::kBootFileAnswer;
            FUZZ_CHECK(through == expected, "the boot file %s", through ? "went through" : "failed");
            // What the boot asked: tag 60, the type, the length; after the console's answer tag 61
            // and the length again (the file's bytes follow on a real link).
            const auto length = static_cast<std::uint32_t>(file.size());
            std::vector<std::uint8_t> asked = {CConsoleBoot::kBootFileRequest, kBootFileType};
            for (int i = 0; i < 4; ++i) asked.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
            if (script.size() >= 5 && script[0] == CConsoleBoot::kBootFileAnswer) {
                asked.push_back(CConsoleBoot::kBootFileData);
                for (int i = 0; i < 4; ++i) asked.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
            }
            FUZZ_CHECK(device.Written() == asked, "the boot wrote %zu bytes, not the %zu of its exchange",
                       device.Written().size(), asked.size());
            break;
        }
        default:
            boot.SendFlashMask();
            break;
    }
    return 0;
}
