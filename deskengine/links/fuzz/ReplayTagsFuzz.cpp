// The automation tag reader on a replay link that carries whatever comes: a frame ends on tag 2,
// waits for a tag not yet whole or ends with a link error, never reads past what the link had,
// and keeps no more of a peer-given length than its caps (text, gang clears, generic values, trim
// paths, calibration records).

#include <algorithm>
#include <deque>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "deskengine/links/ReplayTagReader.h"
#include "testkit/deskengine/engine/ReplayTagEngineLog.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    InputDevice link;
    link.Open(0);
    link.input.assign(data, data + size);
    testkit::ReplayTagEngineLog engine;
    CReplayTagReader reader(engine, nullptr, &link, nullptr);
    bool ended = false;
    try {
        reader.Service();
        ended = !reader.IsFrameUnderWay();
    } catch (const CGenericCommunicationsDeviceError&) {
    }
    FUZZ_CHECK(link.read <= size, "read %zu of %zu bytes", link.read, size);
    // What the reader asks of the engine stays within what the engine has.
    using Kind = testkit::ReplayTagEngineLog::Call::Kind;
    for (const auto& call : engine.Calls()) {
        const std::int64_t a = call.args[0];
        const std::int64_t b = call.args[1];
        if (call.kind == Kind::SetPathFlag) FUZZ_CHECK(a >= 0, "path flag %lld", static_cast<long long>(a));
        if (call.kind == Kind::SetMixEngineRun) FUZZ_CHECK(a <= 1, "run %lld", static_cast<long long>(a));
        if (call.kind == Kind::SendPathState)
            FUZZ_CHECK(a >= 0 && a < engine.pathCount && (b == 0 || b == 1), "path state %lld kind %lld",
                       static_cast<long long>(a), static_cast<long long>(b));
    }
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
