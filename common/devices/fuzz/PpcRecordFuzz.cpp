// The PPC clients' 20-byte records, as the client server reads them off a connection, and the
// translator that acts on them: a record decodes and encodes to the same bytes, and any run of
// records the clients send is handled without a fault, within the translator's budget; a record
// the server lets go unread is one the translator does nothing with.

#include "common/devices/PpcRecord.h"
#include "common/devices/StarCommand.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

class CountingConsoleLink : public StarConsoleLink {
public:
    void SendClientValue(int, int index, const std::uint8_t* data, int length) override {
        FUZZ_CHECK(length >= 0 && (length == 0 || data != nullptr), "a client value of %d bytes", length);
        (void)index;
        ++values;
    }
    void HandleClientRecord(int, int, int, int) override { ++records; }
    int values = 0;
    int records = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    CountingConsoleLink console;
    CStarCommand translator(console);
    std::size_t queued = 0;
    for (std::size_t at = 0; size - at >= PpcRecord::kSize; at += PpcRecord::kSize) {
        const std::span<const std::uint8_t, PpcRecord::kSize> bytes(data + at, PpcRecord::kSize);
        const PpcRecord record = PpcRecord::Decode(bytes);
        const auto encoded = record.Encode();
        FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin()), "record %zu re-encodes otherwise",
                   at / PpcRecord::kSize);
        (void)record.TraceText();
        if (!record.IsServedRequest()) {
            // What the server lets go at the door is what the translator would do nothing with.
            CountingConsoleLink alone;
            CStarCommand fresh(alone);
            fresh.QueueRecord(record);
            fresh.ProcessClientRecords();
            FUZZ_CHECK(alone.values == 0 && alone.records == 0 && !fresh.IsRefreshRequested(),
                       "record %zu is let go, yet acted on: %s", at / PpcRecord::kSize, record.TraceText().c_str());
        }
        if (translator.QueueRecord(record)) ++queued;
    }
    // Each call takes at most its budget; enough calls take everything.
    for (std::size_t call = 0; call <= queued; ++call) translator.ProcessClientRecords();
    return 0;
}
