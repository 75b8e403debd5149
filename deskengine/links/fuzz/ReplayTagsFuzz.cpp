// The automation tag reader on a replay link that carries whatever comes: a frame ends on tag 2
// or with a link error, never reads past what the link had, and keeps no more of a peer-given
// length than its caps (text, gang clears, generic values, trim paths, calibration records).

#include <algorithm>
#include <deque>
#include <span>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "deskengine/links/ReplayTagReader.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

class InputDevice : public CGenericCommunicationsDevice {
public:
    std::deque<std::uint8_t> input;
    std::size_t read = 0;
    int GetHandle() override { return -1; }
    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    void Write(const void*, int) override {}
    int BytesAvailable() override { return static_cast<int>(input.size()); }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, input.size()));
        std::copy_n(input.begin(), got, static_cast<std::uint8_t*>(buffer));
        input.erase(input.begin(), input.begin() + got);
        read += got;
    }
    // What has come, in pieces of changing sizes, so messages are split across the reader's
    // buffer in every way.
    void ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        static constexpr std::uint32_t kPieces[] = {1, 5, 64, 4096, 2, 13};
        Read(buffer, std::min(length, kPieces[reads++ % std::size(kPieces)]), got);
    }
    std::size_t reads = 0;
};

class QuietEngine : public CReplayTagEngine {
public:
    std::int32_t filing = 0;
    bool IsAutomationEnabled() const override { return true; }
    std::int32_t GetCyclePhase() const override { return 0; }
    std::int32_t GetPathCount() const override { return 76; }
    void SetFrameRunning(bool) override {}
    void SetMixValue(std::uint32_t, std::int16_t) override {}
    bool SetPathFlag(std::int32_t index) override {
        FUZZ_CHECK(index >= 0, "path flag %d", index);
        return index < 132;
    }
    void SetFrameRateCode(std::int32_t) override {}
    void SetFunctionKeysEnabled(std::uint8_t) override {}
    void SetMixEngineRun(std::uint8_t run) override { FUZZ_CHECK(run <= 1, "run %d", run); }
    void SetGangMapFromPc(std::int32_t, std::span<const std::int16_t>) override {}
    bool SetFilingState(std::int32_t state) override {
        const bool changed = state != filing;
        filing = state;
        return changed;
    }
    void SetFunctionKey(std::uint8_t) override {}
    void SendPathState(std::int32_t path, std::int32_t kind, std::uint8_t) override {
        FUZZ_CHECK(path >= 0 && path < 76 && (kind == 0 || kind == 1), "path state %d kind %d", path, kind);
    }
    void OnAutomationMessage() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    InputDevice link;
    link.Open(0);
    link.input.assign(data, data + size);
    QuietEngine engine;
    CReplayTagReader reader(engine, nullptr, &link, nullptr);
    bool ended = false;
    try {
        reader.ReadFrame();
        ended = true;
    } catch (const CGenericCommunicationsDeviceError&) {
    }
    FUZZ_CHECK(link.read <= size, "read %zu of %zu bytes", link.read, size);
    if (ended) FUZZ_CHECK(reader.m_nCurrentTag == 2 && !reader.m_bFrameActive, "a frame ended on tag %d", reader.m_nCurrentTag);
    FUZZ_CHECK(reader.m_GangClear.size() <= CReplayTagReader::kMaxGangClear, "gang clears %zu", reader.m_GangClear.size());
    FUZZ_CHECK(reader.m_GenericValues.size() <= CReplayTagReader::kMaxGeneric, "generic values %zu",
               reader.m_GenericValues.size());
    FUZZ_CHECK(reader.m_TrimPaths.size() <= CReplayTagReader::kMaxTrimPaths, "trim paths %zu", reader.m_TrimPaths.size());
    FUZZ_CHECK(reader.m_CalibrationQueue.size() <= CReplayTagReader::kMaxCalibrationQueue, "queue %zu",
               reader.m_CalibrationQueue.size());
    for (const auto& record : reader.m_CalibrationQueue)
        FUZZ_CHECK(record.data.size() <= CReplayTagReader::kMaxCalibrationBytes, "calibration %zu", record.data.size());
    return 0;
}
