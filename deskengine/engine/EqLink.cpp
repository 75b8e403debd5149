/*
 * Changes one strip's EQ entry in the mix setup record, then has Spread copy it round the strip's
 * link ring and mark the strips it touched as changed. The strip's panel kind decides which value
 * table, ring table, hold byte and change set are used, and three-band wins where both kinds are
 * reported. Edits are written to the record first because Spread reads the new state from there.
 * The getters only read the record, so a bypassed strip keeps its stored values while its panel is
 * sent neutral ones.
 */
#include "deskengine/engine/EqLink.h"

#include <algorithm>

#include <fmt/printf.h>

#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {

// Value ranges: three-band knobs 0-2, then the selectors 3-5 and the switch 6.
constexpr std::array<std::int16_t, 7> kMax3{255, 255, 255, 4, 3, 6, 1};
// Four-band: knobs 0-8, switches 9-11.
constexpr std::array<std::int16_t, 12> kMax4{255, 255, 255, 255, 255, 255, 255, 255, 255, 1, 1, 1};
// Knob row to value index for a plain turn. The order is not straight: row 1 turns value 2 and row
// 2 turns value 1.
constexpr std::array<int, 3> kTurnValue3{0, 2, 1};
// The same rows turned while pressed reach the selectors: row 1 steps value 5, whose limit in
// kMax3 is 6.
constexpr std::array<int, 3> kHeldValue3{3, 5, 4};
constexpr int kRingWalkBase = MixSetupRecord::kMonitorElementBase;

// The sum is made in int and clamped before it is narrowed, so 250 turned up by 10 stops at 255
// and 3 turned down by 10 stops at 0.
std::int16_t Move(std::int16_t value, int action, int amount, std::int16_t max) {
    const int moved = action == CEqLink::kTurnDown ? value - amount : value + amount;
    return static_cast<std::int16_t>(std::clamp(moved, 0, static_cast<int>(max)));
}

// Low byte first, whatever the host's byte order: 0x0102 is written as 02, 01.
void PutI16(std::span<std::uint8_t> out, std::size_t at, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out[at] = static_cast<std::uint8_t>(bits);
    out[at + 1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace

CEqLink::CEqLink(SectionLinkParts parts) : m_Parts(std::move(parts)) {}

CEqLink::Entry3& CEqLink::Values3(int strip) { return m_Parts.mixSetup->eqValues[static_cast<std::size_t>(strip)]; }
CEqLink::Entry4& CEqLink::Values4(int strip) { return m_Parts.mixSetup->eq4Values[static_cast<std::size_t>(strip)]; }
std::uint8_t& CEqLink::Flag(int strip) { return m_Parts.mixSetup->eqFlags[static_cast<std::size_t>(strip)]; }

bool CEqLink::HasEqPanel(int strip) const { return m_Parts.HasPanel(strip, enEQ); }
bool CEqLink::HasEq4Panel(int strip) const { return m_Parts.HasPanel(strip, enEq4Band); }

void CEqLink::LinkChannel(int strip) {
    if (!IsStrip(strip)) return;
    // The old strip must be marked before m_nStrip changes, or its select display would not be
    // refreshed.
    m_Parts.Mark(kSelectChangeSet, m_nStrip);
    m_nStrip = strip;
    m_Parts.Mark(kSelectChangeSet, m_nStrip);
    m_Parts.RefreshBypassLamp();
}

// Unlike LinkChannel this does not refresh the bypass lamp. A refused strip leaves the link where
// it was, and that strip is then marked twice.
void CEqLink::LinkChannelIfPanel(int strip) {
    m_Parts.Mark(kSelectChangeSet, m_nStrip);
    if (IsStrip(strip) && HasAnyEqPanel(strip)) m_nStrip = strip;
    m_Parts.Mark(kSelectChangeSet, m_nStrip);
}

int CEqLink::Step(int direction) {
    const int next = StepSectionStrip(m_nStrip, direction, m_Parts.ChannelCount(),
                               [this](int strip) { return HasAnyEqPanel(strip); });
    // A negative result means no strip to go to; the link then stays and the current strip is
    // returned.
    if (next >= 0) LinkChannel(next);
    return m_nStrip;
}

bool CEqLink::OnKnob(int row, int action, int amount) {
    if (row < 0 || row > 3 || !IsStrip(m_nStrip)) return true;
    // The held state is noted before the panel kind is looked at, because both knob handlers read
    // it on later turns to choose the value they move.
    if (action == kReleased || action == kPressed) m_KnobHeld[static_cast<std::size_t>(row)] = action;
    if (HasEqPanel(m_nStrip)) return OnKnob3(row, action, amount);
    if (HasEq4Panel(m_nStrip)) return OnKnob4(row, action, amount);
    return true;
}

bool CEqLink::OnKnob3(int row, int action, int amount) {
    Entry3& v = Values3(m_nStrip);
    if (action == kReleased || action == kPressed) {
        // Row 3 toggles its switch on release; its press, and presses and releases of rows 0-2,
        // change no value here.
        if (row == 3 && action == kReleased) {
            v[6] = v[6] == 0 ? 1 : 0;
            Spread(m_nStrip);
        }
        return true;
    }
    if ((action != kTurnDown && action != kTurnUp) || row > 2) return true;
    const auto r = static_cast<std::size_t>(row);
    if (m_KnobHeld[r] != 0) {
        const auto index = static_cast<std::size_t>(kHeldValue3[r]);
        // Selectors move one position per turn message, whatever the amount, so a fast turn cannot
        // skip positions.
        v[index] = Move(v[index], action, 1, kMax3[index]);
    } else {
        const auto index = static_cast<std::size_t>(kTurnValue3[r]);
        v[index] = Move(v[index], action, amount, kMax3[index]);
    }
    Spread(m_nStrip);
    return true;
}

bool CEqLink::OnKnob4(int row, int action, int amount) {
    if (action != kTurnDown && action != kTurnUp) return true;
    Entry4& v = Values4(m_nStrip);
    // With bit 0x02 of value 9 set, row 0 works on value 8, and only while held; a plain turn of
    // it is ignored. With the bit clear, held rows 0-3 move values 4-7 and plain turns move values
    // 0-3.
    const bool rowZeroMoved = (v[9] & 0x02) != 0;
    std::size_t index = 0;
    if (m_KnobHeld[static_cast<std::size_t>(row)] != 0) {
        index = static_cast<std::size_t>(row == 0 && rowZeroMoved ? 8 : row + 4);
    } else {
        if (row == 0 && rowZeroMoved) return true;
        index = static_cast<std::size_t>(row);
    }
    v[index] = Move(v[index], action, amount, kMax4[index]);
    Spread(m_nStrip);
    return true;
}

void CEqLink::Eq4Switch(int code) {
    if (!IsStrip(m_nStrip) || !HasEq4Panel(m_nStrip)) return;
    Entry4& v = Values4(m_nStrip);
    switch (code) {
    // Only bit 0x02 is flipped, so other bits in the value survive; OnKnob4 reads this bit.
    case 9: v[9] = static_cast<std::int16_t>(v[9] ^ 0x02); break;
    case 10: v[10] = v[10] == 0 ? 1 : 0; break;
    case 11: v[11] = v[11] == 0 ? 1 : 0; break;
    default: return;
    }
    Spread(m_nStrip);
}

void CEqLink::ToggleFlag() {
    if (!IsStrip(m_nStrip)) return;
    Flag(m_nStrip) = Flag(m_nStrip) != 0 ? 0 : 1;
    Spread(m_nStrip);
    m_Parts.RefreshBypassLamp();
}

// Each panel kind has its own clipboard, so copying a three-band strip leaves an earlier four-band
// copy ready to paste. A strip with neither panel changes neither clipboard.
void CEqLink::Copy() {
    if (!IsStrip(m_nStrip)) return;
    if (HasEqPanel(m_nStrip)) {
        m_Clip3 = Values3(m_nStrip);
        m_nClip3Flag = Flag(m_nStrip);
        m_bClip3Valid = true;
    } else if (HasEq4Panel(m_nStrip)) {
        m_Clip4 = Values4(m_nStrip);
        m_nClip4Flag = Flag(m_nStrip);
        m_bClip4Valid = true;
    }
}

// The target strip's kind picks the clipboard. If nothing of that kind was copied yet, the strip
// is left untouched and nothing is spread.
void CEqLink::Paste() {
    if (!IsStrip(m_nStrip)) return;
    if (HasEqPanel(m_nStrip)) {
        if (!m_bClip3Valid) return;
        Values3(m_nStrip) = m_Clip3;
        Flag(m_nStrip) = m_nClip3Flag;
    } else if (HasEq4Panel(m_nStrip)) {
        if (!m_bClip4Valid) return;
        Values4(m_nStrip) = m_Clip4;
        Flag(m_nStrip) = m_nClip4Flag;
    } else {
        return;
    }
    m_Parts.RefreshBypassLamp();
    Spread(m_nStrip);
}

bool CEqLink::SetEqValues(std::span<const std::int16_t, 7> values, int strip, std::uint8_t flag) {
    if (!IsStrip(strip)) return false;
    Entry3& v = Values3(strip);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = i <= 2 ? static_cast<std::int16_t>(std::clamp<int>(values[i], 0, 255)) : values[i];
    // This carries the strip's present flag along with the new values. A different flag then goes
    // through StoreFlag, which spreads again and refreshes the lamp.
    Spread(strip);
    if (Flag(strip) != flag) StoreFlag(strip, flag);
    return true;
}

bool CEqLink::SetEq4Values(std::span<const std::int16_t, 12> values, int strip, std::uint8_t flag) {
    if (!IsStrip(strip)) return false;
    Entry4& v = Values4(strip);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = i <= 8 ? static_cast<std::int16_t>(std::clamp<int>(values[i], 0, 255)) : values[i];
    Spread(strip);
    if (Flag(strip) != flag) StoreFlag(strip, flag);
    return true;
}

void CEqLink::StoreFlag(int strip, std::uint8_t flag) {
    if (!IsStrip(strip)) return;
    Flag(strip) = flag;
    Spread(strip);
    m_Parts.RefreshBypassLamp();
}

CEqLink::Entry3 CEqLink::GetPanelEntry(int strip) const {
    if (!IsStrip(strip)) return {128, 128, 128, 0, 0, 0, 0};
    const Entry3& v = m_Parts.mixSetup->eqValues[static_cast<std::size_t>(strip)];
    if (GetFlag(strip) == 0) return v;
    // The bypassed entry still carries the real switch value 6; the other six are neutral.
    return {128, 128, 128, 0, 0, 0, v[6]};
}

CEqLink::Entry4 CEqLink::GetEq4Entry(int strip, bool raw) const {
    if (!IsStrip(strip)) return {127, 127, 127, 127, 127, 127, 127, 127, 0, 0, 0, 0};
    const Entry4& v = m_Parts.mixSetup->eq4Values[static_cast<std::size_t>(strip)];
    // raw returns the stored values even while the strip is bypassed.
    if (raw || GetFlag(strip) == 0) return v;
    return {127, 127, 127, 127, 127, 127, 127, 127, 0, v[9], v[10], v[11]};
}

std::uint8_t CEqLink::GetFlag(int strip) const {
    return IsStrip(strip) ? m_Parts.mixSetup->eqFlags[static_cast<std::size_t>(strip)] : 0;
}

EqChannelMessage CEqLink::GetStateRecord(int strip) const {
    EqChannelMessage record;
    record.channel = strip == -1 ? m_nStrip : strip;
    // An invalid strip gives back a record with just its channel number set. For a valid one the
    // stored values go out even under bypass, with the flag beside them.
    if (!IsStrip(record.channel)) return record;
    const Entry3& v = m_Parts.mixSetup->eqValues[static_cast<std::size_t>(record.channel)];
    for (std::size_t i = 0; i < v.size(); ++i) PutI16(record.record, 2 * i, v[i]);
    record.tableByte = GetFlag(record.channel);
    return record;
}

Eq4BandMessage CEqLink::GetEq4StateRecord(int strip) const {
    Eq4BandMessage record;
    record.channel = strip == -1 ? m_nStrip : strip;
    if (!IsStrip(record.channel)) return record;
    const Entry4& v = m_Parts.mixSetup->eq4Values[static_cast<std::size_t>(record.channel)];
    for (std::size_t i = 0; i < v.size(); ++i) PutI16(record.values, 2 * i, v[i]);
    record.flags = GetFlag(record.channel);
    return record;
}

void CEqLink::Spread(int strip) {
    if (!IsStrip(strip)) return;
    const bool three = HasEqPanel(strip);
    if (!three && !HasEq4Panel(strip)) return;
    MixSetupRecord& record = *m_Parts.mixSetup;
    const MixSetupRecord::LinkRing& ring = three ? record.linkRingsB : record.linkRingsD;
    const std::uint8_t* hold = three ? m_Parts.holdB : m_Parts.holdD;
    const int changeSet = three ? kEqChangeSet : kEq4ChangeSet;
    const int element = strip + kRingWalkBase;
    // A ring entry that points at itself means the strip is linked to nobody, so marking it is
    // enough.
    if (ring[static_cast<std::size_t>(element)] == element) {
        m_Parts.Mark(changeSet, strip);
        return;
    }
    // While the hold byte is set the ring is still walked, but members other than the changed
    // strip are passed over, so links survive without being followed.
    const bool held = hold != nullptr && *hold != 0;
    WalkSectionRing(ring.data(), strip, [&](int member) {
        if (IsConsoleTraceOn())
            TraceLine(fmt::sprintf(three ? "EQ Link: %d (in_ch: %d)" : "EQ4 Link: %d (in_ch: %d)", member, strip));
        if (held && member != strip) return;
        if (three)
            Values3(member) = Values3(strip);
        else
            Values4(member) = Values4(strip);
        Flag(member) = Flag(strip);
        m_Parts.Mark(changeSet, member);
    });
}

}  // namespace korvane
