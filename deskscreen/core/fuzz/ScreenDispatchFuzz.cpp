// DeskScreen's dispatcher fed whatever its four servers could receive, with the pages in any
// state: a packet the catalogues refuse reaches no page (only the EQ page in use may follow the
// type byte of 10 and 30), the DAW page is never given a strip outside 0-75, PreampLink's and
// the monitor link's records reach their page once and only when they decode, and the panel
// table never holds more than 96 panels or 64 channels.
//
// Input: [config][then packets: [server][length low][length high][bytes]], server 0 DeskEngine
// (5501), 1 a DAW bridge (5502), 2 PreampLink (5510), 3 the monitor link (5503). Config bits:
// 0 the EQ module page shown, 1 the 4-band page shown, 2 recall running, 3-4 the timecode
// window's source mode (0, 1, 4, 3), 5-7 the bucket of port 0 (-1, 0, 1 ... 6).

#include <algorithm>
#include <string>
#include <vector>

#include "common/panels/ConsolePanelMap.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/DeskMessage.h"
#include "common/wire/PreampPackets.h"
#include "deskscreen/core/DlgPacketDataProcessing.h"
#include "framework/dialogs/MessageBox.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"
#include "testkit/screen/pages/PageFakes.h"

namespace {

using namespace korvane;
using korvane::test::CFakePageBase;
using korvane::test::CPageCallLog;

class Timecode : public CTimecodeWindowTarget {
public:
    void SetSourceState(std::int32_t) override {}
    int GetSourceMode() const override { return mode; }
    void ShowDawText(std::string_view) override {}
    bool GetPluginFlag() const override { return plugin; }
    void SetPluginFlag(bool on) override { plugin = on; }
    int mode = 0;
    bool plugin = false;
};

class Keypad : public CConsoleKeyTarget {
public:
    void OnConsoleKey(std::uint8_t, bool) override {}
};

class Dispatcher : public CDlgPacketDataProcessing {
public:
    int ShowPage(int page, bool) override {
        FUZZ_CHECK(page >= 0 && page <= 13, "page %d", page);
        const int switched = page == shown ? 0 : 1;
        shown = page;
        return switched;
    }
    int shown = 0;
};

bool IsEqSwitch(const std::string& line) {
    return line == "EQ.Show(0)" || line == "EQ.Show(5)" || line == "EQ4.Show(0)" || line == "EQ4.Show(5)";
}

int FirstArgument(const std::string& line) { return std::stoi(line.substr(line.find('(') + 1)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    int boxes = 0;
    CMessageBox::SetAnswerer([&boxes](const MessageBoxRequest&) -> std::optional<int> {
        ++boxes;
        return IDOK;
    });

    fuzz::InputReader input(data, size);
    const std::uint8_t config = input.byte();
    korvane::test::CFakePages pages;
    Timecode timecode;
    Keypad keypad;
    CConsolePanelMap panelMap;
    Dispatcher dispatcher;
    CScreenPages& p = dispatcher.m_Pages;
    p = {&pages.eq, &pages.dyn, &pages.eq4, &pages.preamp, &pages.ord, &pages.daw, &pages.settings, &pages.routing,
         &pages.twoTrack, &pages.filing, &pages.recall, &pages.extMon, &pages.configurator, &timecode,
         &keypad, &panelMap};
    pages.eq.m_bShown = config & 1;
    pages.eq4.m_bShown = config >> 1 & 1;
    pages.recall.CRecallWnd::SetRecallActive(config >> 2 & 1);
    timecode.mode = std::array{0, 1, 4, 3}[config >> 3 & 3];

    while (!input.empty()) {
        const int server = input.byte() % 4;
        const std::size_t length = std::min<std::size_t>(input.u16(), 21000);
        const std::vector<std::uint8_t> packet = fuzz::toVector(input.take(length));
        const std::size_t before = pages.log.Lines().size();
        const int boxesBefore = boxes;
        bool accepted = false;
        switch (server) {
            case 0:
                accepted = DeskMessage::decode(packet).ok();
                dispatcher.Dispatch(packet);
                break;
            case 1:
                accepted = BridgePacket::decodeFromBridge(packet).ok();
                dispatcher.ParseDawMessage(packet);
                break;
            case 2:
                accepted = PreampStatusRecord::decode(packet).ok();
                dispatcher.OnPreampPacket(packet);
                break;
            default:
                accepted = MonitorSelectMessage::decode(packet).ok();
                dispatcher.OnMonitorPacket(packet);
                break;
        }
        const std::vector<std::string> added(pages.log.Lines().begin() + static_cast<std::ptrdiff_t>(before),
                                             pages.log.Lines().end());
        if (!accepted) {
            FUZZ_CHECK(boxes == boxesBefore, "a notice for a refused packet on server %d", server);
            const bool eqType = server == 0 && !packet.empty() && (packet[0] == 10 || packet[0] == 30);
            for (const std::string& line : added) {
                FUZZ_CHECK(eqType && IsEqSwitch(line), "a refused packet on server %d reached a page: %s", server,
                           line.c_str());
            }
        }
        if (server >= 2) FUZZ_CHECK(added.size() == (accepted ? 1u : 0u), "server %d: %zu calls", server, added.size());
        for (const std::string& line : added) {
            if (line.starts_with("DAW.SetPort") || line.starts_with("DAW.SetVPot") || line.starts_with("DAW.SetChannel")) {
                const int port = FirstArgument(line);
                FUZZ_CHECK(port >= 0 && port < CDAWWnd::kPorts, "%s", line.c_str());
            }
        }
        FUZZ_CHECK(panelMap.GetFoundPanelCount() <= 96, "%d panels", panelMap.GetFoundPanelCount());
        FUZZ_CHECK(panelMap.GetChannelCount() >= 0 && panelMap.GetChannelCount() <= 64 &&
                       panelMap.GetChannelCount() % 8 == 0,
                   "%d channels", panelMap.GetChannelCount());
        pages.log.Clear();
    }
    CMessageBox::SetAnswerer(nullptr);
    return 0;
}
