// The DAW and preamplifier pages' state taken from any records: PreampLink's records (kind 2
// presence, 3 levels, 4 settings), the engine's channel states, a gain drag and switch clicks on
// the preamplifier page, and the DAW bridge's record setters with any port, strip, channel and
// text on the DAW page. No index from a record is used unbounded, and what the pages show stays
// inside its tables: gain steps 0-10 (mic) or 0-4 (line), knob frames among the eleven, kept
// texts of at most 99 characters.
//
// Input: [op][bytes]... op % 8: 0 a PreampLink record [rack][kind][n][n data bytes], 1 an engine
// channel state [n][n bytes], 2 a drag [strip][y0][y1], 3 a switch click [strip][switch], 4 a
// DAW key [setter][port][index][value], 5 a DAW text [setter][port][index][n][n bytes],
// 6 a shown port [port], 7 a channel count [count].

#include <cstdint>
#include <string>

#include "deskscreen/pages/modules/DAWWnd.h"
#include "deskscreen/pages/modules/Q290Wnd.h"
#include "deskscreen/pages/tests/MemoryPageSink.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

class Preamp : public CQ290Wnd {
public:
    using CQ290Wnd::CQ290Wnd;
    BOOL Create(const char*, DWORD, const CRect&, CWnd*, UINT) override { return TRUE; }
    void Show(int) override {}
    bool IsPageVisible() const override { return true; }
    void Redraw() override {}
};

class Daw : public CDAWWnd {
public:
    using CDAWWnd::CDAWWnd;
    BOOL Create(const char*, DWORD, const CRect&, CWnd*, UINT) override { return TRUE; }
    void Show(int command) override { RememberShowState(command); }
    bool IsPageVisible() const override { return true; }
    void Redraw() override {}
    void Refresh() override {}
    void SetCheck(bool) override {}
};

void DawKey(Daw& daw, int setter, int port, int index, int value) {
    switch (setter % 10) {
        case 0: daw.SetVPotValue(port, index, value); break;
        case 1: daw.SetPortViewMode(port, value, true); break;
        case 2: daw.SetFlipState(port, value != 0); break;
        case 3: daw.SetChannelSelect(port, index, value != 0); break;
        case 4: daw.SetChannelRecArm(port, index, value); break;
        case 5: daw.SetAutomationModes(port, index, value); break;
        case 6: daw.SetPortIndicatorA(port, value); break;
        case 7: daw.SetPortIndicatorB(port, value); break;
        case 8: daw.SetPortByte(port, value); break;
        default: daw.SetActivePort(port, value); break;
    }
}

void DawText(Daw& daw, int setter, int port, int index, const std::string& text) {
    switch (setter % 3) {
        case 0: daw.SetParameterText(port, index, text); break;
        case 1: daw.SetPortLine(port, index, text); break;
        default: daw.SetPortTitle(port, text); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    fuzz::InputReader input(data, size);
    // No engine on the console link, as before the console attaches.
    test::CMemoryPageSink link{test::CMemoryPageSink::Closed};
    Preamp preamp(link);
    Daw daw(link);
    daw.Show(SW_SHOW);
    while (!input.empty()) {
        const int op = input.byte() % 8;
        // Signed on purpose: negative indexes must be refused as well.
        const auto signedByte = [&] { return static_cast<int>(static_cast<std::int8_t>(input.byte())); };
        switch (op) {
            case 0: {
                const int rack = signedByte();
                const int kind = input.byte();
                preamp.OnPreampPacket(rack, kind, input.piece());
                break;
            }
            case 1: preamp.SetChannelState(input.piece()); break;
            case 2: {
                const int strip = signedByte();
                const int from = input.byte();
                const int to = signedByte();
                preamp.BeginDrag(strip, 30, from);
                preamp.DragTo(30, to, true);
                preamp.EndDrag();
                break;
            }
            case 3: {
                const int strip = signedByte();
                preamp.ClickSwitch(strip, static_cast<CQ290Wnd::Switch>(input.byte() % CQ290Wnd::kSwitches));
                break;
            }
            case 4: {
                const int setter = input.byte();
                const int port = signedByte();
                const int index = signedByte();
                DawKey(daw, setter, port, index, input.byte());
                break;
            }
            case 5: {
                const int setter = input.byte();
                const int port = signedByte();
                const int index = signedByte();
                const auto bytes = input.piece();
                DawText(daw, setter, port, index, std::string(bytes.begin(), bytes.end()));
                break;
            }
            case 6: daw.SelectPort(signedByte()); break;
            default: preamp.SetChannelCount(signedByte() * 8); break;
        }
    }
    for (int rack = 0; rack < CQ290Wnd::kRacks; ++rack) {
        for (int c = 0; c < CQ290Wnd::kChannels; ++c) {
            const CQ290Wnd::StripView view = preamp.ViewOf(rack, c);
            FUZZ_CHECK(view.step >= 0 && view.step <= 10, "a shown step lies in the mic range");
            FUZZ_CHECK(view.knobFrame >= CQ290Wnd::kFirstKnobFrame && view.knobFrame <= CQ290Wnd::kFirstKnobFrame + 10,
                       "the knob shows one of its frames");
            FUZZ_CHECK(view.gain.size() == 2, "the gain shows two digits");
        }
    }
    FUZZ_CHECK(preamp.GetBlockCount() >= 0, "no negative block count");
    FUZZ_CHECK(daw.GetShownPort() >= 0 && daw.GetShownPort() < 6, "the shown port is one of the six");
    const DawState& state = daw.GetState();
    for (const auto& port : state.parameterTexts)
        for (const std::string& text : port) FUZZ_CHECK(CDAWWnd::TextLength(text) <= 99, "kept texts are short");
    FUZZ_CHECK(daw.GetShownChannel() == CDAWWnd::kNoChannel || daw.GetShownChannel() < 73, "a shown channel is a channel");
    return 0;
}
