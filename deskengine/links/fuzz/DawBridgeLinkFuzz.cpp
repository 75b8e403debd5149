// The DAW bridge link fed any packets a bridge could send, under any surface state and bridge
// type: every mark names a strip 0-75 or a bank 0-9, master bits stay 94-111, DAW keys go to a
// strip or to 253/254 with a state of 0 or 1, and the selected DAW channel stays a strip.
//
// Input: [config][then packets, each a length byte and that many bytes; length 255 instead
// selects a channel: [255][channel][send key]]. Config bits: 0-1 the bridge type, 2 DAW mode,
// 3 N-DAW mode, 4 the DAW page's switch, 5 the DAW console type, 6 EQ selection mode.

#include <memory>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskengine/links/DawBridgeEngine.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/links/MdacEngine.h"
#include "testkit/deskengine/engine/DawOutletLog.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

bool Strip(int s) { return s >= 0 && s < DawState::kStrips; }

class CheckingEngine : public DawBridgeEngine {
public:
    DawState& GetDawState() override { return state; }
    CHuiMidiSettings& GetHuiMidiSettings() override { return *settings; }
    int SurfaceMode() const override { return (config >> 5 & 1) != 0 ? 1 : 0; }
    bool IsDawMode() const override { return (config >> 2 & 1) != 0; }
    bool IsNDawMode() const override { return (config >> 3 & 1) != 0; }
    bool IsDawModeSwitchOn() const override { return (config >> 4 & 1) != 0; }
    int DawFaderBase() const override { return 8; }
    int SelectionMode() const override { return (config >> 6 & 1) != 0 ? 1 : 3; }
    bool IsDawFader(int path) const override { return path == -1 ? IsDawMode() : IsDawMode() && InBucket(path); }
    bool IsDawChannel(int path) const override { return path == -1 ? IsNDawMode() : IsNDawMode() && InBucket(path); }
    std::uint32_t MsSinceConsoleFaderMove(int channel) const override {
        FUZZ_CHECK(Strip(channel), "fader time of %d", channel);
        return 100;
    }
    void MarkChanged(int kind, int strip) override {
        FUZZ_CHECK(kind >= 0 && kind < 43 && Strip(strip), "mark %d %d", kind, strip);
    }
    void MarkBankChanged(int kind, int bank) override {
        FUZZ_CHECK(kind >= 0 && kind < 43 && bank >= 0 && bank <= 9, "bank mark %d %d", kind, bank);
    }
    void SetMasterBit(int control, int state) override {
        FUZZ_CHECK(control >= 94 && control <= 111 && (state == 0 || state == 1), "master %d %d", control, state);
    }
    bool OnHuiAutoTB(std::uint8_t, std::uint8_t) override { return false; }
    bool OnHuiSpecialKey(std::uint8_t, std::uint8_t) override { return false; }
    void SendDawButton(int channel, int button, int state) override {
        FUZZ_CHECK(Strip(channel) || channel == 253 || channel == 254, "key to %d", channel);
        FUZZ_CHECK(button >= 0 && button <= 255 && (state == 0 || state == 1), "key %d %d", button, state);
    }
    void SendDawAllButton(int code, int state) override {
        FUZZ_CHECK((code == 16 || code == 17 || code == 137 || code == 138) && (state == 0 || state == 1), "all %d %d", code,
                   state);
    }
    void SendToScreen(std::span<const std::uint8_t>) override {}
    void SendToConsole(std::span<const std::uint8_t>) override {}
    int TitleMirrorId() const override { return 8; }
    void SetWindowTitle(const std::string&) override {}
    bool IsConsoleTraceOn() const override { return false; }
    void Trace(std::string_view) override {}
    void LogMessage(std::string_view) override {}

    bool InBucket(int path) const { return path >= 0 && settings->MapChannelToBucket(path, false) < 6; }

    CHuiMidiSettings* settings = nullptr;
    DawState state;
    std::uint8_t config = 0;
};

// Ports 0 (strips 0-7), 1 (64-71), 3 (beyond the strips) and 4 (40-47) in use.
CHuiMidiSettings& Settings() {
    static CHuiMidiSettings* settings = [] {
        CLocalMachineRegistryObject machine;
        const int ports[][3] = {{0, 0, 0}, {1, 1, 8}, {3, 2, 9}, {4, 3, 5}};
        for (const auto& p : ports) {
            machine.WriteInt(SuiteRegistryKey, HuiMidiChanValueNameFor(p[0] + 1), p[1]);
            machine.WriteInt(SuiteRegistryKey, HuiMidiBucketValueNameFor(p[0] + 1), p[2]);
        }
        return new CHuiMidiSettings();
    }();
    return *settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    fuzz::InputReader input(data, size);
    CheckingEngine engine;
    engine.settings = &Settings();
    engine.config = input.byte();
    testkit::DawOutletLog outlet;
    CDawBridgeLink link(nullptr, outlet, engine, engine.config & 3);
    std::uint64_t now = 1000;
    while (!input.empty()) {
        const std::uint8_t length = input.byte();
        if (length == 255) {
            const int channel = input.byte();
            link.ApplyDawFader(channel, (input.byte() & 1) != 0);
        } else {
            link.Handle(input.take(length), ++now);
        }
        FUZZ_CHECK(Strip(link.SelectedChannel()), "selected channel %d", link.SelectedChannel());
    }
    return 0;
}
