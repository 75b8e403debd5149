// The plug-in link fed any blocks a host could send: every mark names a strip 0-75, every panel
// command goes to a panel 0-11, every word written lies in the mix setup, and the channel map in
// force keeps its first channels at most 64 and its groups within channel 64.
//
// Input: [config][then blocks, each a length byte and that many payload bytes]. Config bit 0: the
// timecode source is the DAW; bits 1-2: the active section.

#include <memory>

#include "common/panels/ConsolePanelMap.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/links/PluginLinkEngine.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

bool Strip(int s) { return s >= 0 && s < 76; }

// Answers the link with fixed values and checks the arguments of what it calls back. Touch and
// swap settings are checked and then dropped, so IsTouched still returns false after SetTouched;
// only the mix setup and the panel map hold real state.
class CheckingEngine : public PluginLinkEngine {
public:
    // Registers panels so that commands have somewhere to go: ids 0-7 with five types each, then
    // id 8 with type 0 alone, 41 entries in all. The id is the third byte of an entry and the type
    // the fourth.
    CheckingEngine() : mix(MixSetupRecord::CreateNew()) {
        for (int id = 0; id < 8; ++id)
            for (int type : {0, 1, 2, 3, 13})
                panels.AddFoundPanel(0, {8, 0x66, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type), 0, 0, 0, 0});
        panels.AddFoundPanel(0, {8, 0x66, 8, 0, 0, 0, 0, 0});
    }
    bool IsBootloading() const override { return false; }
    bool IsAutomationRunning() const override { return false; }
    bool IsDawMode() const override { return false; }
    int PathCount() const override { return 76; }
    // Hands out the record itself, so what one block writes is still there when the next block of
    // the same input is handled.
    MixSetupRecord& MixSetup() override { return *mix; }
    const CConsolePanelMap& PanelMap() const override { return panels; }
    int EqStrip() const override { return 3; }
    int DynStrip() const override { return 3; }
    std::string MixSetupName() const override { return "Mix"; }
    bool ShowPluginChannel() const override { return true; }
    int ConsoleTypeSettings() const override { return 0; }
    std::string StoresFolder() const override { return (fuzz::FuzzSuite().root() / "stores").string(); }
    // The comma runs the check first and then yields false; the other getters that take a path do
    // the same.
    bool IsTouched(int path, int) const override { return Check(path), false; }
    void SetTouched(int path, int, bool) override { Check(path); }
    void SetRemoteTouched(int path, int kind, bool) override {
        Check(path);
        FUZZ_CHECK(kind == 0 || kind == 1, "kind %d", kind);
    }
    bool IsGangedPathSet(int path, int) const override { return Check(path), false; }
    bool IsFaderSwapped(int path) const override { return Check(path), false; }
    void SetFaderSwapped(int path, bool) override { Check(path); }
    // Tighter than Check: a swap by button must name a path below 64, so 64-75 fail here though
    // they are valid strips.
    void ButtonFaderSwap(int path) override { FUZZ_CHECK(path >= 0 && path < 64, "swap %d", path); }
    void ClearPathTouch(int path) override { Check(path); }
    bool IsMonitorLaw8(int path) const override { return Check(path), false; }
    void SetSelectedChannel(int channel) override { Check(channel); }
    // Strip and set are checked separately: 43 sets, 0-42, each over the 76 strips.
    void MarkChanged(int set, int strip) override {
        Check(strip);
        FUZZ_CHECK(set >= 0 && set <= 42, "set %d", set);
    }
    void MarkControlChanged(int path, int, int) override { Check(path); }
    void SetMasterBit(int control, int) override { FUZZ_CHECK(control == 103, "master bit %d", control); }
    void SetEq4Values(std::span<const std::int16_t, 12>, int channel, std::uint8_t) override { Check(channel); }
    void SetEqValues(std::span<const std::int16_t, 7>, int channel, std::uint8_t) override { Check(channel); }
    void SetDynParams(std::span<const std::int16_t, 12>, int channel, std::uint8_t, std::uint8_t) override { Check(channel); }
    void EqLinkChannelIfPanel(int channel) override { Check(channel); }
    void DynLinkChannel(int channel) override { Check(channel); }
    void SendEqRecord(int channel) override { Check(channel); }
    void SendEq4Record(int channel) override { Check(channel); }
    void SendDynRecord(int channel) override { Check(channel); }
    // The bound is the panel range, not the panels registered above: ids 9-11 pass although the
    // constructor adds none of them.
    void SendGenericCommand(int id, int, int, std::span<const std::uint8_t>) override {
        FUZZ_CHECK(id >= 0 && id < 12, "panel %d", id);
    }
    void SendKeyboardLamp(int lamp, bool) override { FUZZ_CHECK(lamp >= 0 && lamp <= 4, "lamp %d", lamp); }
    void SendToScreen(std::span<const std::uint8_t>) override {}
    void LogMessage(std::string_view) override {}

    static void Check(int path) { FUZZ_CHECK(Strip(path), "path %d", path); }

    std::unique_ptr<MixSetupRecord> mix;
    CConsolePanelMap panels;
};

}  // namespace

// Engine, mix setup and link are built anew for each input, so a failure depends on this input's
// blocks and not on those of earlier ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    fuzz::InputReader in(data, size);
    const std::uint8_t config = in.byte();
    CheckingEngine engine;
    // The shift binds before the mask, so a config of 5 gives section 2 here and, from bit 0, true
    // for the timecode mode below.
    engine.mix->selectionMode = config >> 1 & 3;
    // Declared after the engine, so the link is destroyed while the engine it points to still
    // exists.
    CPluginLink link(&engine);
    link.SetTimecodeMode4((config & 1) != 0);
    while (!in.empty()) {
        link.HandleBlock(in.piece());
        // Fetched again after each block, since a block may change which map is in force.
        const CPluginChannelMap& map = link.GetCurrentMap();
        for (int c = 0; c < CPluginChannelMap::kChannels; ++c) {
            FUZZ_CHECK(map.Lookup(c) <= 64, "channel %d's first %d", c, map.Lookup(c));
            // A group starting at c ends at c + span - 1, which must not pass 64: channel 60 may
            // span 5 (60-64), while a span of 6 gives 66 and fails.
            FUZZ_CHECK(c + map.Span(c) <= 65, "channel %d's span %d", c, map.Span(c));
        }
    }
    return 0;
}
