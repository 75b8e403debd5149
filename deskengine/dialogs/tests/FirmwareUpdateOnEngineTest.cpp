// The firmware window on the running engine, the console simulator serving the desk with its
// boards' boot loaders: an auto update brings every board that is behind to its image's version
// while the panels' polling is paused, leaves the boards that are up to date alone, polling
// resumes afterwards, each board holds exactly the image it was sent, and Exit's relaunch is
// broadcast on the bus.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "deskengine/dialogs/FirmwareUpdateDlg.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "deskengine/firmware/FirmwareDevice.h"
#include "deskengine/firmware/FirmwareImageFiles.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/console/ConsoleSimulator.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace enginetest;
using D = CFirmwareUpdateDlg;

// The keyboard's board (PIC) and the external monitor's (PIC32) are one version behind; the
// Rev/Aux panel's backplane and four reverbs are up to date.
constexpr std::string_view kDesk = R"(
link 2
panel id=Keys type=Keyboard
board device=KeyPad version=4
panel id=Master type="ExtMon16 Panel"
board device="Ext Mon16" version=1
link 5
panel id=Master type=Rev/Aux
board device="Rev/Aux Backplane"
board device=Reverb mask=0x0F
)";

std::string HexLine(int type, int address, const std::vector<std::uint8_t>& data) {
    std::string line = fmt::format(":{:02X}{:04X}{:02X}", data.size(), address & 0xFFFF, type);
    unsigned sum = static_cast<unsigned>(data.size()) + ((address >> 8) & 0xFF) + (address & 0xFF) +
                   static_cast<unsigned>(type);
    for (std::uint8_t b : data) {
        line += fmt::format("{:02X}", b);
        sum += b;
    }
    return line + fmt::format("{:02X}\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

// An image of a few 16-byte records, distinct per board; its bytes by address.
std::map<std::uint32_t, std::uint8_t> WriteImage(int panelId, int device, int seed) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::string text;
    for (int r = 0; r < 6; ++r) {
        std::vector<std::uint8_t> data(16);
        for (int j = 0; j < 16; ++j) {
            data[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(seed * 31 + r * 16 + j);
            bytes[static_cast<std::uint32_t>(r * 16 + j)] = data[static_cast<std::size_t>(j)];
        }
        text += HexLine(0, r * 16, data);
    }
    text += HexLine(1, 0, {});
    const std::string path = FirmwareImageFiles::ImagePath(static_cast<std::uint8_t>(panelId),
                                                           static_cast<std::uint8_t>(device));
    EXPECT_FALSE(path.empty()) << device;
    const auto local = platform::SuiteRoot::mapPath(path);
    std::filesystem::create_directories(local.parent_path());
    std::ofstream(local, std::ios::binary) << text;
    return bytes;
}

bool HoldsExactly(const testkit::BoardStatus& status, const std::map<std::uint32_t, std::uint8_t>& image) {
    const auto memory = status.image.memory();
    for (const auto& [address, byte] : image) {
        auto it = memory.find(address);
        if (it == memory.end() || it->second != byte) return false;
    }
    int dataRecords = 0;
    for (const auto& record : status.image.records) dataRecords += record.type == 0 ? 1 : 0;
    return dataRecords == 6;
}

TEST(FirmwareUpdateOnEngineTest, AnAutoUpdateBringsEveryBoardBehindToItsImage) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    UseLocalHost(1);
    CompanionRecorder companions;
    WatchWindow window;
    testkit::EventLogCapture events;
    // The boot loaders' fixed waits (seconds each) pass on the suite clock, moved on in small
    // steps so that a reply the simulator sends at once is never late.
    testkit::ManualTime time(1'000'000);
    const std::jthread moving = time.moveInBackground(10ms);
    const auto keypadImage = WriteImage(10, enFwKeyPad, 1);
    const auto extMonImage = WriteImage(8, enFwExtMon16, 2);

    testkit::ConsoleSimulator simulator(testkit::DeskDescription::parse(kDesk));
    testkit::blockUnservedPorts(suite.root());
    CEngineRoot root(1);
    ASSERT_TRUE(eventually([&] { return root.IsBooted() && root.m_pEngine->IsInMainLoop(); }, 60s));
    const std::uint32_t serviceControl = *root.GetMessages().msgServiceControl;

    std::vector<std::string> boxes;
    CMessageBox::SetAnswerer([&](const MessageBoxRequest& r) -> std::optional<int> {
        boxes.push_back(r.text);
        return (r.style & 0x0F) == MB_YESNO ? IDYES : IDOK;
    });
    {
        D dialog(&root, nullptr);
        ASSERT_TRUE(dialog.Create(D::IDD));

        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_AUTO_UPDATE, BN_CLICKED), 0);
        bool pausedMeanwhile = false;
        ASSERT_TRUE(test::PumpUntil(
            [&] {
                pausedMeanwhile = pausedMeanwhile || root.m_pEngine->GetParts()->State().console.bootloading.load();
                return !dialog.IsExchangeRunning();
            },
            240000));
        test::Pump();
        EXPECT_TRUE(pausedMeanwhile) << "the panels' polling is paused during the exchanges";
        EXPECT_FALSE(root.m_pEngine->GetParts()->State().console.bootloading.load()) << "and resumed after";

        ASSERT_GE(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].rfind("The Console has 2 panels that need updating.", 0), 0u) << boxes[0];
        EXPECT_EQ(boxes.back().rfind("Firmware Update Finished.", 0), 0u) << boxes.back();
        EXPECT_TRUE(dialog.IsUpdated());
        const auto lines = dialog.LogLines();
        std::string log;
        for (const auto& line : lines) log += line + "\n";
        EXPECT_NE(std::find(lines.begin(), lines.end(), " *** FIRMWARE UPDATE FINISHED ***"), lines.end()) << log;
        EXPECT_EQ(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" ERROR", 0) == 0; }),
                  lines.end())
            << log;

        const testkit::PanelAddress keys{10, 8}, extMon{8, 12}, revAux{8, 6};
        const auto keypad = simulator.board(keys, enFwKeyPad);
        const auto ext = simulator.board(extMon, enFwExtMon16);
        ASSERT_TRUE(keypad && ext);
        EXPECT_EQ(keypad->board.version, CurrentVersionOf(enFwKeyPad));
        EXPECT_EQ(ext->board.version, CurrentVersionOf(enFwExtMon16));
        EXPECT_FALSE(keypad->inBootLoader());
        EXPECT_FALSE(ext->inBootLoader());
        EXPECT_TRUE(HoldsExactly(*keypad, keypadImage));
        EXPECT_TRUE(HoldsExactly(*ext, extMonImage));
        for (const auto& board : simulator.boards(revAux)) {
            EXPECT_TRUE(board.image.empty()) << "an up-to-date board is left alone: " << int(board.board.device);
            EXPECT_EQ(board.erasures, 0u);
        }

        // Polling runs again: a key pressed on the keyboard reaches the engine.
        const auto before = root.m_pEngine->GetParts()->Decoder().GetMessageCount();
        const std::uint8_t press[] = {3, 1};
        simulator.queueEvent(keys, testkit::PanelMessage::make(ConsoleMessageType::Button, keys, press));
        EXPECT_TRUE(eventually([&] { return root.m_pEngine->GetParts()->Decoder().GetMessageCount() > before; }, 20s));

        // Exit asks for the relaunch, and the restart request goes out on the bus.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(D::IDC_EXIT, BN_CLICKED), 0);
        EXPECT_TRUE(window.WaitFor(
            [&](const platform::MessageBus::Message& m) { return m.message == serviceControl && m.wParam == 0; }, 1,
            10s));
        EXPECT_EQ(boxes.back().rfind("If firmware has been updated", 0), 0u);
    }
    CMessageBox::SetAnswerer(nullptr);
    // The bootloading switches came in pairs, the last one off.
    std::vector<std::string> switches;
    for (const auto& e : events.entries())
        if (e.text.rfind("Set Bootloading", 0) == 0) switches.push_back(e.text);
    ASSERT_FALSE(switches.empty());
    EXPECT_EQ(switches.back(), "Set Bootloading OFF");
}

}  // namespace
}  // namespace korvane
