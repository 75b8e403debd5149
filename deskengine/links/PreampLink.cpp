/*
 * Takes status records off the PreampLink connection and turns them into changes of the engine's
 * CPreampTables. Service drains the link and passes the bytes to Handle, which decodes them and
 * branches on the record's kind. A settings report overwrites Slot, while Previous keeps the state
 * last passed on; the difference between the two decides whether the panel and PreampHuiLink are
 * told.
 */
#include "deskengine/links/PreampLink.h"

#include <array>

#include <fmt/printf.h>

#include "common/wire/PreampPackets.h"
#include "common/devices/SocketComms.h"
#include "deskengine/links/PreampTables.h"
#include "deskengine/links/ScreenLinkEngine.h"
#include "platform/system/Clock.h"

namespace korvane {

bool CPreampLink::Service() {
    if (m_pLink == nullptr) return false;
    return Service(*m_pLink, m_Engine, m_Refused);
}

bool CPreampLink::Service(CSocketComms& link, CScreenLinkEngine& engine, CRefusedPacketLog& refused) {
    int taken = 0;
    while (taken < kMaxPacketsPerPass && link.GetPacketCount() > 0) {
        const std::unique_ptr<CDataPacket> packet = link.TakePacket(true);
        // An empty packet ends the pass and is not counted, so a pass that met nothing else
        // returns false.
        if (packet->GetLength() == 0) break;
        ++taken;
        Handle(packet->Bytes(), engine, refused);
    }
    return taken > 0;
}

void CPreampLink::Handle(std::span<const std::uint8_t> packet, CScreenLinkEngine& engine, CRefusedPacketLog& refused) {
    const WireResult<PreampStatusRecord> decoded = PreampStatusRecord::decode(packet);
    if (!decoded) {
        refused.Report(decoded.error().text, platform::uptimeMs());
        return;
    }
    const PreampStatusRecord& record = *decoded;
    const int unit = record.unit;
    CPreampTables& preamps = engine.GetPreamps();
    switch (record.kind) {
        case PreampStatusRecord::Presence: {
            const std::int32_t online = record.data[0] != 0 ? 1 : 0;
            std::int32_t& stored = preamps.online[static_cast<std::size_t>(unit)];
            // Any non-zero byte was made 1 above, so reports of 1 and then 5 are no change and the
            // assignment is not sent again.
            if (online == stored) return;
            stored = online;
            if (online != 0) {
                const std::array<std::uint8_t, 4> assign{static_cast<std::uint8_t>(unit), kAssignControl, 0,
                                                         preamps.assignment[static_cast<std::size_t>(unit)]};
                engine.GetPreampSocket().Send(assign);
            } else {
                for (int slot = 0; slot < CPreampTables::kSlots; ++slot) preamps.Previous(unit, slot).fill(0);
            }
            return;
        }
        case PreampStatusRecord::Settings:
            for (int slot = 0; slot < CPreampTables::kSlots; ++slot) {
                // Slot 2, for example, has data bytes 6 to 8 and flag byte 14.
                const std::span<const std::uint8_t, 3> block(record.data.data() + 3 * slot, 3);
                const CPreampTables::SlotState state = CPreampTables::FromReport(block, record.data[12 + slot]);
                preamps.Slot(unit, slot) = state;
                if (state == preamps.Previous(unit, slot)) continue;
                preamps.Previous(unit, slot) = state;
                // These calls are given no state, only the unit and slot, so both tables are
                // updated before them.
                engine.SendPreampSelect(unit, slot);
                engine.SendPreampState(unit, slot);
            }
            return;
        default:
            engine.Trace(fmt::sprintf("Unknown Q290 Control: %x\n", record.kind));
            return;
    }
}

}  // namespace korvane
