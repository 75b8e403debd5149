// DeskEngine's handler of PreampHuiLink's slot changes (port 5511) from any bytes, at any times:
// a packet that is no change packet is counted and changes nothing; one is acted on only while
// DeskScreen wants slot states, its unit is online and the engine's own state has not just gone
// out, and then it changes its own unit's slot alone; every slot's entry stays a valid state
// (switches 0 or 1, mic gain step 0-10, line gain step 0-4); what it asks of the screen names its
// own unit and slot.
//
// Input: 128 bytes of slot states (two a slot), two bytes of online units, a byte whose bit 0 is
// the screen's refresh, then a run of [time step][length][bytes], each one packet.

#include <cstdio>
#include <string>

#include "common/wire/PreampPackets.h"
#include "deskengine/links/PreampHuiLink.h"
#include "deskengine/links/RefusedPacketLog.h"
#include "deskengine/links/tests/FakeScreenLinkEngine.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;

CPreampTables::SlotState SlotFrom(std::uint8_t switches, std::uint8_t gains) {
    CPreampTables::SlotState e{};
    e[0] = switches & 1;
    for (int bit = 1; bit <= 5; ++bit) e[static_cast<std::size_t>(bit + 1)] = (switches >> bit) & 1;
    e[8] = (switches >> 6) & 1;
    e[9] = (switches >> 7) & 1;
    e[1] = gains % 11;
    e[7] = (gains / 11) % 5;
    return e;
}

void CheckValid(const CPreampTables::SlotState& e, int unit, int slot) {
    for (const std::size_t i : {0, 2, 3, 4, 5, 6, 8, 9})
        FUZZ_CHECK(e[i] <= 1, "unit %d slot %d: switch byte %zu is %u", unit, slot, i, e[i]);
    FUZZ_CHECK(e[1] <= 10, "unit %d slot %d: mic gain step %u", unit, slot, e[1]);
    FUZZ_CHECK(e[7] <= 4, "unit %d slot %d: line gain step %u", unit, slot, e[7]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    static testsupport::FakeScreenLinkEngine engine;
    CPreampTables& tables = engine.GetPreamps();
    tables = CPreampTables{};
    engine.takeCalls();
    fuzz::InputReader input(data, size);
    for (int unit = 0; unit < CPreampTables::kUnits; ++unit)
        for (int slot = 0; slot < CPreampTables::kSlots; ++slot) {
            const std::uint8_t switches = input.byte();
            tables.Slot(unit, slot) = tables.Previous(unit, slot) = SlotFrom(switches, input.byte());
        }
    const std::uint16_t online = input.u16();
    for (std::size_t unit = 0; unit < CPreampTables::kUnits; ++unit) tables.online[unit] = (online >> unit) & 1;
    tables.refresh = (input.byte() & 1) != 0;

    CRefusedPacketLog refused("PreampHuiLink");
    std::uint64_t now = 0;
    while (!input.empty()) {
        now += input.byte() * std::uint64_t{8};
        const auto packet = input.piece();
        const CPreampTables before = tables;
        const std::uint64_t refusedBefore = refused.GetRefusedCount();
        CPreampHuiLink::Handle(packet, engine, refused, now);

        const auto decoded = PreampChangePacket::decode(packet);
        FUZZ_CHECK(decoded.ok() == (refused.GetRefusedCount() == refusedBefore), "a packet of %zu bytes %s",
                   packet.size(), decoded.ok() ? "refused" : "taken");
        const int unit = decoded.ok() ? decoded->unit : -1;
        const int slot = decoded.ok() ? decoded->channel : -1;
        const bool acts = decoded.ok() && before.refresh && before.online[static_cast<std::size_t>(unit)] != 0 &&
                          now - before.lastStateSentMs[static_cast<std::size_t>(unit)][static_cast<std::size_t>(slot)] >
                              CPreampHuiLink::kEchoQuietMs;
        for (int u = 0; u < CPreampTables::kUnits; ++u)
            for (int s = 0; s < CPreampTables::kSlots; ++s) {
                CheckValid(tables.Slot(u, s), u, s);
                if (acts && u == unit && s == slot) continue;
                FUZZ_CHECK(tables.Slot(u, s) == before.slotStates[static_cast<std::size_t>(u)][static_cast<std::size_t>(s)] &&
                               tables.Previous(u, s) ==
                                   before.previous[static_cast<std::size_t>(u)][static_cast<std::size_t>(s)],
                           "unit %d slot %d changed by a packet for unit %d slot %d%s", u, s, unit, slot,
                           acts ? "" : " that may not act");
            }
        FUZZ_CHECK(tables.online == before.online && tables.assignment == before.assignment &&
                       tables.refresh == before.refresh,
                   "a change packet changed the units' presence, assignment or refresh");
        for (const std::string& call : engine.takeCalls()) {
            int u = -1, s = -1;
            if (std::sscanf(call.c_str(), "SendPreampState(%d,%d)", &u, &s) == 2 ||
                std::sscanf(call.c_str(), "SendPreampSelect(%d,%d)", &u, &s) == 2)
                FUZZ_CHECK(acts && u == unit && s == slot, "%s for a packet for unit %d slot %d", call.c_str(), unit,
                           slot);
        }
    }
    return 0;
}
