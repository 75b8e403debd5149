/*
 * Takes preamp change packets from a socket and applies them to the preamp slot tables. Each
 * accepted change is written into the slot entry first, because the control bytes for the preamp
 * socket are then built from that entry. The screen is told afterwards, once per changed packet.
 * Packets are ignored while the tables are not in refresh, while their unit is offline, or shortly
 * after the slot's state was sent.
 */
#include "deskengine/links/PreampHuiLink.h"

#include <array>

#include "common/wire/EventMessage.h"
#include "common/wire/PreampPackets.h"
#include "common/devices/SocketComms.h"
#include "deskengine/links/PreampTables.h"
#include "deskengine/links/ScreenLinkEngine.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

enum Key : std::uint8_t {
    InputSwitch = 5,
    StatusSwitch5 = 6,  // entry byte 6
    MicSwitch3 = 7,     // entry byte 4
    StatusLinePair = 8, // entry byte 5 (mic) or 8 (line)
    MicSwitch1 = 9,     // entry byte 2
    MicLinePair = 10,   // entry byte 3 (mic) or 9 (line)
    Gain = 11,
};

// Which control carries an entry byte: bytes 1-4 go out with ModeControl, bytes 0, 5 and 6 with
// StatusControl, and the line bytes 7-9 with GainControl.
enum Control : std::uint8_t { ModeControl = 17, StatusControl = 19, GainControl = 65 };

// Sets the entry byte; true when it changed.
bool Set(std::uint8_t& byte, bool on) {
    const auto value = static_cast<std::uint8_t>(on ? 1 : 0);
    if (byte == value) return false;
    byte = value;
    return true;
}

}  // namespace

bool CPreampHuiLink::Service() {
    if (m_pLink == nullptr) return false;
    return Service(*m_pLink, m_Engine, m_Refused);
}

bool CPreampHuiLink::Service(CSocketComms& link, CScreenLinkEngine& engine, CRefusedPacketLog& refused) {
    int taken = 0;
    // The cap keeps a steady stream of packets from holding the calling thread in this loop; the
    // rest wait for the next pass.
    while (taken < kMaxPacketsPerPass && link.GetPacketCount() > 0) {
        const std::unique_ptr<CDataPacket> packet = link.TakePacket(true);
        // An empty packet ends the pass and is not counted. A packet that Handle refuses does
        // count, so the result tells that input was taken, not that anything changed.
        if (packet->GetLength() == 0) break;
        ++taken;
        Handle(packet->Bytes(), engine, refused, platform::uptimeMs());
    }
    return taken > 0;
}

void CPreampHuiLink::Handle(std::span<const std::uint8_t> packet, CScreenLinkEngine& engine,
                            CRefusedPacketLog& refused, std::uint64_t nowMs) {
    const WireResult<PreampChangePacket> decoded = PreampChangePacket::decode(packet);
    if (!decoded) {
        refused.Report(decoded.error().text, nowMs);
        return;
    }
    const int unit = decoded->unit;
    const int slot = decoded->channel;
    const std::uint8_t key = decoded->kind;
    const std::uint8_t v = decoded->value;
    CPreampTables& preamps = engine.GetPreamps();
    if (!preamps.refresh || preamps.online[static_cast<std::size_t>(unit)] == 0) return;
    const std::uint64_t sent = preamps.lastStateSentMs[static_cast<std::size_t>(unit)][static_cast<std::size_t>(slot)];
    // A change arriving within kEchoQuietMs of the last state sent for this slot is treated as an
    // echo and dropped.
    if (nowMs - sent <= kEchoQuietMs) return;

    // A reference into the table, so the writes below change the stored slot at once.
    CPreampTables::SlotState& e = preamps.Slot(unit, slot);
    const auto send = [&](std::uint8_t control, std::uint8_t value) {
        // The slot is the third byte of the record, after the control number.
        const std::array<std::uint8_t, 4> record{static_cast<std::uint8_t>(unit), control,
                                                 static_cast<std::uint8_t>(slot), value};
        engine.GetPreampSocket().Send(record);
    };
    const bool mic = e[0] != 0;
    bool changed = false;
    if (key == Gain) {
        // Mic gain arrives as 4-14 and is stored as 0-10, so 9 is stored as 5. Line gain arrives
        // as 0-4 and is stored unchanged. Values outside these ranges are ignored without a reply.
        if (mic && v >= 4 && v <= 14 && v != e[1] + 4) {
            e[1] = static_cast<std::uint8_t>(v - 4);
            send(ModeControl, CPreampTables::ModeByte(e));
            changed = true;
        } else if (!mic && v <= 4 && v != e[7]) {
            e[7] = v;
            send(GainControl, CPreampTables::GainByte(e));
            changed = true;
        }
    } else if (key == InputSwitch) {
        // Value 2 only asks for the state. Otherwise 0 selects mic and any other value line; after
        // the status byte, the byte holding the newly selected input's settings follows.
        if (v == 2) {
            engine.SendPreampState(unit, slot);
        } else if (Set(e[0], v == 0)) {
            send(StatusControl, CPreampTables::StatusByte(e));
            if (e[0] != 0) {
                send(ModeControl, CPreampTables::ModeByte(e));
            } else {
                send(GainControl, CPreampTables::GainByte(e));
            }
            engine.SendPreampState(unit, slot);
            changed = true;
        }
    } else if (mic) {
        const auto status = [&](std::uint8_t& byte, bool on) {
            if (Set(byte, on)) {
                send(StatusControl, CPreampTables::StatusByte(e));
                changed = true;
            }
        };
        const auto mode = [&](std::uint8_t& byte, bool on) {
            if (Set(byte, on)) {
                send(ModeControl, CPreampTables::ModeByte(e));
                changed = true;
            }
        };
        switch (key) {
            // This key is on only at value 2, so 1 switches it off; the other switches take any
            // nonzero value as on.
            case StatusSwitch5: status(e[6], v == 2); break;
            case StatusLinePair: status(e[5], v != 0); break;
            case MicSwitch1: mode(e[2], v != 0); break;
            case MicSwitch3: mode(e[4], v != 0); break;
            case MicLinePair: mode(e[3], v != 0); break;
            default: break;
        }
    } else if (key == MicLinePair || key == StatusLinePair) {
        // On a line input both pair keys travel in the gain byte, whereas on mic they use the mode
        // and status bytes.
        if (Set(key == MicLinePair ? e[9] : e[8], v != 0)) {
            send(GainControl, CPreampTables::GainByte(e));
            changed = true;
        }
    } else if (v != 0) {
        // A mic-only switch pressed on a line input: the DAW is told the slot's state back.
        engine.SendPreampState(unit, slot);
    }
    // Requests that left the entry as it was stop here, so repeats cause no screen traffic.
    if (!changed) return;

    // Brings the previous copy level with the entry, so comparing the two shows no difference for
    // a change already sent.
    preamps.Previous(unit, slot) = e;
    // Unit and slot lead the event data, and the whole slot entry follows from byte 2.
    std::array<std::uint8_t, 2 + CPreampTables::kSlotBytes> data{static_cast<std::uint8_t>(unit),
                                                                static_cast<std::uint8_t>(slot)};
    std::copy(e.begin(), e.end(), data.begin() + 2);
    engine.GetScreenSocket().Send(EventMessage::withBytes(kSlotStateEvent, data).encode());
    engine.SendPreampSelect(unit, slot);
}

}  // namespace korvane
