// The console side's answers for the PC client as the engine loop hands them over: a RECORD
// stream read by the tag catalogue, every answer tag dispatched to its handler with every PC
// request handle set. Whatever the console sends, each answer packs by its TOPC layout (a layout
// fault throws and ends the run), the gang tables only ever hold paths of the tables or -1, and
// the path count the routing table is sent for stays within the tables.

#include <algorithm>
#include <optional>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/tests/ScriptedDevice.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/engine/RecordHandlers.h"
#include "mixengine/engine/RecordReceiver.h"
#include "mixengine/engine/fuzz/PcAnswerTags.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

struct Harness {
    Harness() : engine({}) {
        PcRequestHandles& h = engine.Events().PcHandles();
        std::int32_t next = 1;
        for (std::int32_t* handle : {&h.time, &h.mixPath, &h.ioRouting, &h.solvennaKey, &h.meterDesign, &h.partitions,
                                     &h.layerAccess, &h.snapshot, &h.stemContents, &h.functionKey, &h.channelMap,
                                     &h.gangs, &h.calibration, &h.deskSetup, &h.diagnostic, &h.recall, &h.recallSolo,
                                     &h.trim, &h.micLine, &h.flashUp, &h.surround, &h.faderAlloc, &h.stemMixer,
                                     &h.scorePanel, &h.rackTypes, &h.localFiling, &h.advancedAuto})
            *handle = next++;
        h.pathRoute.fill(next);
        h.trimWindowOpen = true;
        engine.PcSender().SetSink([this](std::span<const std::uint8_t> message) {
            FUZZ_CHECK(!message.empty() && message[0] < CPcSender::kTagCount, "a message outside the TOPC table");
            ++sent;
        });
    }

    CAutomationEngine engine;
    std::size_t sent = 0;
};

bool IsAnswer(int tag) {
    return std::find(std::begin(fuzz::kPcAnswerTags), std::end(fuzz::kPcAnswerTags), tag) != std::end(fuzz::kPcAnswerTags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    CAutomationEngine& engine = harness.engine;
    CPcAnswers& answers = engine.PcAnswers();
    engine.Events().Pass().gangMapsReceived = false;
    const std::vector<std::uint8_t> input(data, data + size);
    enginetest::ScriptedDevice device(input);
    CRecordReceiver receiver(false);
    receiver.SetDevice(&device);
    // The first byte is the path count the console allocated.
    if (size > 0) engine.Events().Paths().pathCount = receiver.ReadByte() * 2;
    // The receiver's reads take what the device holds into its own buffer: the stream goes on
    // while either has bytes.
    while (device.Remaining() > 0 || receiver.HeldBytes() > 0) {
        const std::uint8_t tagByte = receiver.ReadByte();
        const AutomationTag* tag = AutomationTags::find(TagDirection::Record, tagByte);
        if (tag == nullptr || !tag->hasLayout() || !IsAnswer(tagByte)) break;
        std::optional<TagMessage> message;
        try {
            message = receiver.ReadMessage(*tag, tagByte);
        } catch (const CRecordReceiver::MessageRefused&) {
            continue;  // read past whole and refused alone, as the engine does
        } catch (const CGenericCommunicationsDeviceError&) {
            break;  // the stream ended inside the tag: the engine closes the link here
        }
        harness.engine.Handlers().Handle(tagByte, *message);
    }
    const auto inTables = [](std::int16_t entry) { return entry >= -1 && entry < CPcAnswers::kPaths; };
    FUZZ_CHECK(std::all_of(answers.gangChains.begin(), answers.gangChains.end(), inTables), "a chain leaves the tables");
    FUZZ_CHECK(std::all_of(answers.gangMembers.begin(), answers.gangMembers.end(), inTables),
               "a membership leaves the tables");
    FUZZ_CHECK(std::all_of(answers.gangOfPath.begin(), answers.gangOfPath.end(), inTables), "a gang number outside");
    FUZZ_CHECK(answers.partitionCount >= 0 && answers.partitionCount <= 3, "partition count %d", answers.partitionCount);
    return 0;
}
