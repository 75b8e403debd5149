// DeskEngine's handlers of PreampLink's status records (port 5509) from any bytes: only a whole
// 21-byte record of a unit 0-15 is acted on, and it changes that unit's entries alone; the
// presence flag is 0 or 1; every preamplifier record asked of the screen names a unit and slot
// that exist; a refused packet changes nothing and is counted.
//
// Input: a run of pieces [length][bytes], each one packet.

#include <cstdio>
#include <string>

#include "common/wire/PreampPackets.h"
#include "deskengine/links/PreampLink.h"
#include "deskengine/links/RefusedPacketLog.h"
#include "deskengine/links/tests/FakeScreenLinkEngine.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

bool SameUnit(const CPreampTables& a, const CPreampTables& b, std::size_t unit) {
    return a.assignment[unit] == b.assignment[unit] && a.online[unit] == b.online[unit] && a.slotStates[unit] == b.slotStates[unit] &&
           a.previous[unit] == b.previous[unit];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    static testsupport::FakeScreenLinkEngine engine;
    engine.GetPreamps() = CPreampTables{};
    engine.takeCalls();
    CRefusedPacketLog refused("PreampLink");
    fuzz::InputReader input(data, size);
    for (std::size_t unit = 0; unit < CPreampTables::kUnits; ++unit) engine.GetPreamps().assignment[unit] = input.byte();
    while (!input.empty()) {
        const auto packet = input.piece();
        const CPreampTables before = engine.GetPreamps();
        const std::uint64_t refusedBefore = refused.GetRefusedCount();
        CPreampLink::Handle(packet, engine, refused);
        const CPreampTables& after = engine.GetPreamps();
        const bool whole = PreampStatusRecord::decode(packet).ok();
        FUZZ_CHECK(whole == (refused.GetRefusedCount() == refusedBefore), "a packet of %zu bytes %s", packet.size(),
                   whole ? "refused" : "taken");
        for (std::size_t unit = 0; unit < CPreampTables::kUnits; ++unit) {
            if (whole && unit == packet[0]) continue;
            FUZZ_CHECK(SameUnit(before, after, unit), "unit %zu changed by a packet for %d", unit,
                       packet.empty() ? -1 : packet[0]);
        }
        for (std::size_t unit = 0; unit < CPreampTables::kUnits; ++unit)
            FUZZ_CHECK(after.online[unit] == 0 || after.online[unit] == 1, "unit %zu online %d", unit, after.online[unit]);
        for (const std::string& call : engine.takeCalls()) {
            int unit = -1, slot = -1;
            if (std::sscanf(call.c_str(), "SendPreampState(%d,%d)", &unit, &slot) == 2 ||
                std::sscanf(call.c_str(), "SendPreampSelect(%d,%d)", &unit, &slot) == 2)
                FUZZ_CHECK(CPreampTables::IsSlot(unit, slot), "%s", call.c_str());
        }
    }
    return 0;
}
