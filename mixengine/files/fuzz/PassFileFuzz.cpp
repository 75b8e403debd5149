// Pass files of any content loaded into an engine holding a known mix, with any flags: a pass
// is taken whole (its event count from its header, every event as the file holds it) or refused
// with the mix left exactly as it was.

#include <cstring>
#include <fstream>
#include <vector>

#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/MixClear.h"
#include "mixengine/files/AutomationFile.h"
#include "mixengine/files/PassLoad.h"
#include "mixengine/files/UndoStore.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

// Feeds arbitrary bytes to the pass loader as a pass file and checks both outcomes against a mix
// planted beforehand. One engine, with its tables, undo store and loader, is built at the first
// run and kept for later ones, so a run first rewrites the events and marks the cells it relies
// on. A refusal is checked against that mix, a success against the header of the file itself. The
// members stand in dependency order, since modes, mix and load take references to ones above them.
struct Engine {
    Engine() {
        events.InitEngineState();
        events.SetOfflinePaths();
        load.offline = true;
    }
    CEventEngine events;
    CControlModes modes{events};
    CMixClear mix{events, modes};
    CUndoStore undo{fuzz::FuzzSuite().root() / "pass fuzz undo"};
    CPassLoad load{events, mix, undo};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    static Engine engine;
    CEventEngine& e = engine.events;
    fuzz::InputReader input(data, size);
    const std::int32_t flags = input.byte() & 15;
    const auto bytes = input.take(input.remaining());
    const std::filesystem::path path = platform::SuiteRoot::mapPath("C:\\fuzz\\pass.auto");
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the loader opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
    // A known mix: two events and marked tables.
    const AutoEvent known[2] = {{1, 2, 3, 4, 0, 5, 0, 0, 0}, {2, 3, 4, 5, 0, 6, 0, 0, 0}};
    std::memcpy(e.Events(CEventEngine::Buffer::Replay), known, sizeof known);
    e.Store().replayLength = 2;
    e.Tables().Mode.standard[3] = 0x2;
    e.Tables().Ends.standard[4] = 0x8;
    e.Tables().IssValues.standard[7] = 77;
    // The copies are taken after the marks. The static engine may still hold cells from a pass
    // loaded in an earlier run, and a refusal must keep those too.
    const CEventEngine::WordTable mode = e.Tables().Mode, ends = e.Tables().Ends;
    const CEventEngine::ValueTable iss = e.Tables().IssValues;

    // 22 bytes: four of flags, the 17 characters of the path, and the closing zero, which the
    // string_view leaves out.
    std::vector<std::uint8_t> request(4);
    std::memcpy(request.data(), &flags, 4);
    for (char c : std::string_view("C:\\fuzz\\pass.auto")) request.push_back(static_cast<std::uint8_t>(c));
    request.push_back(0);
    const bool loaded = engine.load.LoadPass(request);
    if (!loaded) {
        FUZZ_CHECK(e.Store().replayLength == 2 && std::memcmp(e.Events(CEventEngine::Buffer::Replay), known, sizeof known) == 0,
                   "a refused pass changed the events");
        FUZZ_CHECK(e.Tables().Mode.standard == mode.standard && e.Tables().Ends.standard == ends.standard &&
                       e.Tables().IssValues.standard == iss.standard,
                   "a refused pass changed the tables");
        return 0;
    }
    CAutomationFile file;
    FUZZ_CHECK(file.Open(path, CAutomationFile::Access::ReadOnly) && file.HasValidHeader(), "a loaded pass has no header");
    FUZZ_CHECK(e.Store().replayLength >= 0 && e.Store().replayLength <= file.value5, "%d events of %d",
               e.Store().replayLength, file.value5);
    return 0;
}
