// What the preamp units' line answers, as PreampLink's serial link reads it: the input is the
// bytes the line gives, one per read, across twenty poll passes. Whatever they are, every record
// the link sends is a whole status record of a unit 0-15 and a kind it sends, a meter record
// carries levels that match their checksum, a settings record a block whose checksum is right,
// and no pass reads beyond its bounded block search.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "bridges/preamp/PreampLine.h"
#include "bridges/preamp/PreampSerialLink.h"
#include "common/wire/PreampPackets.h"
#include "platform/system/Clock.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

// Gives the input one byte per read; nothing once it is used up.
class ScriptedLine final : public CPreampLine {
public:
    explicit ScriptedLine(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}
    bool ArmTransmitEmpty() override { return true; }
    void Write(std::span<const std::uint8_t>) override {}
    void WaitTransmitEmpty() override {}
    std::size_t Read(std::span<std::uint8_t> buffer) override {
        ++reads;
        if (m_At >= m_Bytes.size() || buffer.empty()) return 0;
        buffer[0] = m_Bytes[m_At++];
        return 1;
    }
    void Purge() override {}
    std::size_t reads = 0;

private:
    std::span<const std::uint8_t> m_Bytes;
    std::size_t m_At = 0;
};

class Records final : public CPreampRecordSink {
public:
    void SendRecord(To, std::span<const std::uint8_t> record) override {
        FUZZ_CHECK(record.size() == PreampStatusRecord::kLength, "a record of %zu bytes", record.size());
        FUZZ_CHECK(record[0] < 16, "a record of unit %d", record[0]);
        const std::uint8_t kind = record[1];
        FUZZ_CHECK(kind == 2 || kind == 3 || kind == 4, "a record of kind %d", kind);
        if (kind == 3) {
            const unsigned sum = record[2] + record[3] + record[4] + record[5];
            FUZZ_CHECK(sum % 128 == record[6], "meters %u against checksum %d", sum, record[6]);
        }
        if (kind == 4) {
            FUZZ_CHECK(PreampSettingsBlock::checksum(record.subspan(2, 18)) == record[20], "a block with a wrong checksum");
            for (const std::size_t separator : {3u, 6u, 9u, 12u})
                FUZZ_CHECK(record[separator] == 0x7F, "no separator at %zu", separator);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ManualClock clock;
    platform::Clock::install(&clock);
    {
        Records records;
        auto line = std::make_unique<ScriptedLine>(std::span(data, size));
        ScriptedLine* script = line.get();
        CPreampSerialLink link(records, std::move(line), false);
        for (int pass = 0; pass < 20; ++pass) {
            const std::size_t before = script->reads;
            link.PollPass();
            // Address, code, five levels, address, the search and the block's last eight bytes.
            FUZZ_CHECK(script->reads - before <= 8 + CPreampSerialLink::kBlockSearchLimit + 8, "a pass of %zu reads",
                       script->reads - before);
        }
    }
    platform::Clock::install(nullptr);
    return 0;
}
