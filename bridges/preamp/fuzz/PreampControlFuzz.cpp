// A DAW's datagrams as PreampHuiLink's socket and port read them: the preamp-control dialect
// queues no presence query, request or pressure message and answers only those two kinds, and
// every message the parameter table stores lands on an entry and parameter of the table.

#include <cstdint>
#include <span>

#include "bridges/core/MulticastSocket.h"
#include "bridges/preamp/PreampControlDialect.h"
#include "bridges/preamp/PreampParameterTable.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const CPreampControlDialect dialect;
    CMulticastSocket socket;  // not open: the answers go nowhere
    socket.SetDialect(&dialect);
    socket.OnDatagram(std::span(data, size));
    CPreampParameterTable table;
    for (const ByteArray& record : socket.TakeRecords()) {
        FUZZ_CHECK(record.size() >= 2 && record[0] == record.size() - 1, "a record of %zu bytes", record.size());
        if (record.size() != 4) continue;
        const std::uint8_t status = record[1];
        const std::uint8_t controller = record[2];
        FUZZ_CHECK(!(status >= 0xA0 && status <= 0xAF), "a pressure message was queued");
        if (status >= 0xB0 && status <= 0xB7) {
            FUZZ_CHECK(controller != 0x0A, "a presence query was queued");
            FUZZ_CHECK(!((controller & 0x0F) == 6 && record[3] == 0x7F), "a request was queued");
        }
        const CPreampParameterTable before = table;
        const bool stored = table.Store(status, controller, record[3]);
        const auto address = CPreampParameterTable::Locate(status, controller);
        FUZZ_CHECK(stored == (address.has_value() && (address->byteIndex != 0 || record[3] <= 2)),
                   "stored %d for %02X %02X %02X", stored, status, controller, record[3]);
        if (stored) {
            FUZZ_CHECK(table.Get(address->entry, address->byteIndex) == record[3], "the value is not where it belongs");
        } else {
            FUZZ_CHECK(table.Bytes() == before.Bytes(), "a refused message changed the table");
        }
    }
    return 0;
}
