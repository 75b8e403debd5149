// MixEngine's names records (queued records of kinds 23 and 24: 25-byte records of a strip, a
// 12-byte channel name and a 12-byte monitor name) applied by the automation control: a strip at
// or above 76 is refused, only the names of strips a whole record names change, nothing else of
// the mix setup changes, and only strips that exist are marked.

#include <memory>
#include <set>
#include <span>

#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/tests/QuietAutomationHost.h"
#include "deskengine/base/MixSetupRecord.h"
#include "testkit/deskengine/engine/ReplayTagEngineLog.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

class NamesHost : public enginetest::QuietAutomationHost {
public:
    explicit NamesHost(MixSetupRecord& mix) : m_Mix(mix) {}
    bool IsAutomationEnabled() const override { return false; }
    void SendTag(const ByteArray&) override {}
    void AskMixEngine(const ByteArray&, std::uint8_t, std::uint64_t, CReplayTagReader::Answer answer) override { answer(nullptr); }
    MixSetupRecord& MixSetup() override { return m_Mix; }
    int ChannelCount() const override { return 48; }
    bool IsPanelPresent(int, int) const override { return false; }
    void MarkChanged(int changeSet, int path) override {
        FUZZ_CHECK(changeSet == CAutomationControl::kStripNameChangeSet, "change set %d", changeSet);
        FUZZ_CHECK(path >= 0 && path < CAutomationControl::kNameStrips, "strip %d marked", path);
    }
    void SendPanelLed(int, int, int, int) override {}
    void SendGenericCommand(int, int, int, std::span<const std::uint8_t>) override {}
    void SendAudioCal(int, int, int, int, std::span<const std::uint8_t>) override {}
    void SendToScreen(std::span<const std::uint8_t>) override {}
    void PostFrontPanel(std::int32_t, std::int32_t) override {}
    void ShowMessageBox(std::string_view) override {}
    void Pause(std::uint32_t) override {}
    void NamePluginChannel(int strip) override {
        FUZZ_CHECK(strip >= 0 && strip < CAutomationControl::kNameStrips, "plug-in channel %d named", strip);
    }

private:
    MixSetupRecord& m_Mix;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    static const std::unique_ptr<MixSetupRecord> kStart = MixSetupRecord::CreateNew();
    auto mix = std::make_unique<MixSetupRecord>(*kStart);
    NamesHost host(*mix);
    AutomationState state;
    state.pathCount = 76;
    CAutomationControl control(host, state);
    testkit::ReplayTagEngineLog engine;
    CReplayTagReader reader(engine, nullptr, nullptr, nullptr);
    // The input: a kind byte (even: 23, odd: 24), then the record's bytes.
    const bool single = size > 0 && (data[0] & 1) != 0;
    const std::span<const std::uint8_t> body = size > 0 ? std::span(data + 1, size - 1) : std::span<const std::uint8_t>();
    CReplayTagReader::CalibrationRecord record;
    record.id = single ? 24 : 23;
    record.length = static_cast<std::int32_t>(body.size());
    record.data.assign(body.begin(), body.end());
    reader.m_CalibrationQueue.push_back(record);
    control.OnAutomationMessage(reader, 0, false);
    FUZZ_CHECK(reader.m_CalibrationQueue.empty(), "the queue is taken");

    // The strips whose names may change: those a whole record names below 76 (a single record
    // only its first).
    std::set<int> named;
    for (std::size_t at = 0; at + CAutomationControl::kNameRecordBytes <= body.size(); at += CAutomationControl::kNameRecordBytes) {
        if (body[at] < CAutomationControl::kNameStrips) named.insert(body[at]);
        if (single && body[at] < CAutomationControl::kNameStrips) break;
    }
    for (int strip = 0; strip < MixSetupRecord::kStripCount; ++strip) {
        if (named.count(strip) != 0) continue;
        const auto s = static_cast<std::size_t>(strip);
        FUZZ_CHECK(mix->channelNames[s] == kStart->channelNames[s] && mix->monitorNames[s] == kStart->monitorNames[s],
                   "strip %d renamed without a record", strip);
    }
    // Nothing but the names moves: with the names put back the record is what it was.
    mix->channelNames = kStart->channelNames;
    mix->monitorNames = kStart->monitorNames;
    FUZZ_CHECK(*mix == *kStart, "the mix setup changed beyond the names");
    return 0;
}
