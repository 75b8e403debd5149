// The engine's handler of what DeskScreen sends (port 5501), on sequences of messages against
// the engine as the screen link sees it (every engine operation logged, a real mix setup and
// preamp tables): no message or sequence faults, and whatever the handler writes into the mix
// setup passes the check a loaded record gets.
//
// The input is a sequence of [u16 length][payload] pieces (length modulo 1200).

#include "deskengine/links/ScreenMessageHandler.h"
#include "deskengine/links/tests/FakeScreenLinkEngine.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"
#include "platform/system/Clock.h"

namespace {

using namespace korvane;

// The handler's pauses (after a converter configuration, a plug-in text) pass at once.
void UseManualClock() {
    static platform::ManualClock clock;
    static const bool installed = [] {
        platform::Clock::install(&clock);
        return true;
    }();
    (void)installed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    UseManualClock();
    // One engine for the run (its mix setup is a good half megabyte), put back to the same
    // state before each input: the fake keeps nothing else between calls.
    static testsupport::FakeScreenLinkEngine engine;
    static const std::unique_ptr<MixSetupRecord> defaults = MixSetupRecord::CreateNew();
    *engine.mixSetup = *defaults;
    engine.preamps = CPreampTables();
    engine.presentPanels = {{9, 7}, {8, 0}, {10, 8}, {0, 1}, {0, 2}, {0, 3}, {0, 13}};
    engine.calls.clear();
    engine.traces.clear();
    CScreenMessageHandler handler(engine, engine);
    fuzz::InputReader input(data, size);
    while (!input.empty()) {
        const auto payload = input.take(input.u16() % 1200);
        handler.Handle(payload);
        engine.calls.clear();
        engine.traces.clear();
    }
    const MixSetupRecord::Repairs repairs = engine.mixSetup->CheckLoaded();
    FUZZ_CHECK(!repairs.any(),
               "the screen link left the mix setup needing repairs: rings %d%d%d%d, gang rows %d, entries %d, "
               "index %d, snapshot lengths %d, insert orders %d",
               repairs.brokenRings[0], repairs.brokenRings[1], repairs.brokenRings[2], repairs.brokenRings[3],
               repairs.gangRowsCleared, repairs.gangEntriesCleared, repairs.gangIndexCorrected,
               repairs.snapshotLengthsCleared, repairs.insertOrdersReset);
    return 0;
}
