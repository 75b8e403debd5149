/*
 * Edits dynamics settings in place in the shared mix setup record, which holds twelve values and
 * two flags a strip; the state kept here is the linked strip, the side shown and a clipboard. Knob
 * actions, pastes and screen parameters change one strip first and then go through Spread, which
 * carries the result round the link ring and marks the strips for the dynamics change set. The
 * side shown decides which values the knobs reach and which flag is toggled. Panel entries and
 * state records are built from the stored values on request and change nothing.
 */
#include "deskengine/engine/DynLink.h"

#include <algorithm>

#include <fmt/printf.h>

#include "deskengine/engine/EqLink.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {

// Values 0-5 the knobs, 6 and 7 switches, 8 a three-way selector, 9-11 switches.
constexpr std::array<std::int16_t, 12> kMax{255, 255, 255, 255, 255, 255, 1, 1, 2, 1, 1, 1};
// The value each knob moves, compressor side and gate/expander side.
constexpr std::array<std::array<int, 3>, 2> kKnobValue{{{0, 1, 4}, {3, 2, 5}}};
// Values spread and pasted: 0-9 (10 and 11 stay with the strip).
constexpr std::size_t kSpreadValues = 10;

std::uint8_t Level(std::int16_t value) { return static_cast<std::uint8_t>(std::clamp<int>(value, 0, 255)); }

// Scales a 0-255 value to 0-1020, which no longer fits one byte, so the panel entry stores it as
// two.
std::uint16_t Times4(std::int16_t value) {
    if (value < 0) return 0;
    if (value >= 256) return 1020;
    return static_cast<std::uint16_t>(value * 4);
}

}  // namespace

CDynLink::CDynLink(SectionLinkParts parts) : m_Parts(std::move(parts)) {}

// Does no range check, so callers must test IsStrip first. The reference points into the shared
// record, so a write through it takes effect there at once.
CDynLink::Entry& CDynLink::Values(int strip) { return m_Parts.mixSetup->dynValues[static_cast<std::size_t>(strip)]; }

bool CDynLink::HasPanel(int strip) const { return m_Parts.HasPanel(strip, enDynamics); }

void CDynLink::LinkChannel(int strip) {
    // Marked before the move, because afterwards m_nStrip may no longer name the old strip.
    m_Parts.Mark(kSelectChangeSet, m_nStrip);
    if (IsStrip(strip) && HasPanel(strip)) m_nStrip = strip;
    m_Parts.Mark(kSelectChangeSet, strip);
}

void CDynLink::LinkChannelAt(int strip) {
    if (!IsStrip(strip)) return;
    m_Parts.Mark(kSelectChangeSet, m_nStrip);
    m_nStrip = strip;
    m_Parts.Mark(kSelectChangeSet, m_nStrip);
    m_Parts.RefreshBypassLamp();
}

int CDynLink::Step(int direction) {
    const int next = StepSectionStrip(m_nStrip, direction, m_Parts.ChannelCount(),
                                      [this](int strip) { return HasPanel(strip); });
    // A negative result means no strip to move to: the link stays and the current strip is
    // returned.
    if (next >= 0) LinkChannelAt(next);
    return m_nStrip;
}

// Switch functions act on release and turns act at once. Both change the linked strip first and
// spread afterwards; an unknown knob or action is swallowed as handled.
bool CDynLink::OnKnob(int knob, int action, int amount) {
    if (knob < 0 || knob > 3 || !IsStrip(m_nStrip)) return true;
    const auto k = static_cast<std::size_t>(knob);
    // A press only waits for its release: the dynamics knobs' turns mean the same held or not.
    if (action == CEqLink::kPressed) return false;
    Entry& v = Values(m_nStrip);
    if (action == CEqLink::kReleased) {
        switch (knob) {
        case 0:
            // Returns without Spread, since only the side shown changes and no strip value does.
            ToggleGateCompressor();
            return true;
        case 1: StepParam(8); break;
        case 2: StepParam(m_nMode == kGateExp ? 7 : 9); break;
        default:
            if (m_nMode == kGateExp) {
                StepParam(6);
            } else if (v[10] == 0 && v[11] == 0) {
                v[10] = 1;
            } else if (v[10] != 0 && v[11] == 0) {
                v[10] = 0;
                v[11] = 1;
            } else {
                v[10] = 0;
                v[11] = 0;
            }
            break;
        }
        Spread(m_nStrip);
        return true;
    }
    if (action != CEqLink::kTurnDown && action != CEqLink::kTurnUp) return true;
    // Knob 3 has only a switch. kKnobValue has three entries a side, so going on would index past
    // its end.
    if (knob == 3) return true;
    const auto index = static_cast<std::size_t>(kKnobValue[m_nMode == kGateExp ? 1 : 0][k]);
    // Worked out as int and clamped before narrowing, so a large step stops at the end of the
    // range: 250 turned up by 10 gives 260, stored as 255.
    const int moved = action == CEqLink::kTurnDown ? v[index] - amount : v[index] + amount;
    v[index] = static_cast<std::int16_t>(std::clamp(moved, 0, 255));
    Spread(m_nStrip);
    return true;
}

void CDynLink::ToggleGateCompressor() {
    m_nMode = m_nMode == kCompressor ? kGateExp : kCompressor;
    if (IsConsoleTraceOn()) TraceLine(m_nMode == kCompressor ? "Compressor" : "GateExp");
    m_Parts.RefreshBypassLamp();
}

// Changes only the linked strip; the caller has to call Spread. With a maximum of 2, value 8 runs
// 0, 1, 2, 0.
void CDynLink::StepParam(int index) {
    if (index < 0 || index >= 12 || !IsStrip(m_nStrip)) return;
    std::int16_t& value = Values(m_nStrip)[static_cast<std::size_t>(index)];
    const int next = value + 1;
    value = static_cast<std::int16_t>(next > kMax[static_cast<std::size_t>(index)] || next < 0 ? 0 : next);
}

void CDynLink::ToggleActiveFlag() {
    if (!IsStrip(m_nStrip)) return;
    // The flag belongs to the side shown: B for the gate/expander, A for the compressor.
    auto& flags = m_nMode == kGateExp ? m_Parts.mixSetup->dynFlagsB : m_Parts.mixSetup->dynFlagsA;
    std::uint8_t& flag = flags[static_cast<std::size_t>(m_nStrip)];
    flag = flag != 0 ? 0 : 1;
    Spread(m_nStrip);
    m_Parts.RefreshBypassLamp();
}

void CDynLink::Copy() {
    if (!IsStrip(m_nStrip)) return;
    m_Clip = Values(m_nStrip);
    m_nClipFlagA = GetFlagA(m_nStrip);
    m_nClipFlagB = GetFlagB(m_nStrip);
    m_bClipValid = true;
}

void CDynLink::Paste() {
    if (!m_bClipValid || !IsStrip(m_nStrip)) return;
    Entry& v = Values(m_nStrip);
    // Copy took all twelve values, but only the first ten are written, so the target strip keeps
    // its own values 10 and 11. Both flags are pasted whichever side is shown.
    std::copy_n(m_Clip.begin(), kSpreadValues, v.begin());
    m_Parts.mixSetup->dynFlagsA[static_cast<std::size_t>(m_nStrip)] = m_nClipFlagA;
    m_Parts.mixSetup->dynFlagsB[static_cast<std::size_t>(m_nStrip)] = m_nClipFlagB;
    m_Parts.RefreshBypassLamp();
    Spread(m_nStrip);
}

bool CDynLink::SetParams(std::span<const std::int16_t, 12> values, int strip, int mode, std::uint8_t flagA,
                         std::uint8_t flagB) {
    if (!IsStrip(strip)) return false;
    // Mode 0 or 1 also switches the side shown, even if the strip is not the linked one;
    // kBothSides leaves the side as it is.
    if (mode == kCompressor || mode == kGateExp) m_nMode = mode;
    const auto s = static_cast<std::size_t>(strip);
    MixSetupRecord& record = *m_Parts.mixSetup;
    if (record.dynFlagsA[s] != flagA || record.dynFlagsB[s] != flagB) {
        record.dynFlagsA[s] = flagA;
        record.dynFlagsB[s] = flagB;
        m_Parts.RefreshBypassLamp();
    }
    Entry& v = Values(strip);
    auto take = [&](std::size_t index) {
        v[index] = static_cast<std::int16_t>(std::clamp<int>(values[index], 0, kMax[index]));
    };
    if (mode == kBothSides) {
        for (std::size_t i = 0; i < 6; ++i) take(i);
    } else if (mode == kCompressor || mode == kGateExp) {
        // Only the named side's knob values are taken: mode 1 writes values 3, 2 and 5 and leaves
        // 0, 1 and 4 alone.
        for (const int index : kKnobValue[static_cast<std::size_t>(mode)]) take(static_cast<std::size_t>(index));
    }
    for (std::size_t i = 6; i < v.size(); ++i) v[i] = values[i];
    Spread(strip);
    return true;
}

// A set flag leaves its side's level bytes at zero, A for bytes 0, 1, 4 and 5, B for 2, 3, 6 and
// 7; the stored values are untouched. A strip out of range gives an all-zero entry.
std::array<std::uint8_t, CDynLink::kPanelEntryBytes> CDynLink::GetPanelEntry(int strip) const {
    std::array<std::uint8_t, kPanelEntryBytes> out{};
    if (!IsStrip(strip)) return out;
    const Entry& v = m_Parts.mixSetup->dynValues[static_cast<std::size_t>(strip)];
    const bool a = GetFlagA(strip) != 0;
    const bool b = GetFlagB(strip) != 0;
    if (!a) {
        out[0] = Level(v[0]);
        out[1] = Level(v[1]);
        // Sent low byte first: a value of 200 becomes 800, or 0x0320, giving 0x20 in byte 4 and
        // 0x03 in byte 5.
        const std::uint16_t four = Times4(v[4]);
        out[4] = static_cast<std::uint8_t>(four);
        out[5] = static_cast<std::uint8_t>(four >> 8);
    }
    if (!b) {
        out[2] = Level(v[2]);
        out[3] = Level(v[3]);
        const std::uint16_t five = Times4(v[5]);
        out[6] = static_cast<std::uint8_t>(five);
        out[7] = static_cast<std::uint8_t>(five >> 8);
    }
    // Values 6 and 7 have one bit for on and another for off, and the three states of value 8 are
    // split between this byte and the next. The flags play no part here. With values 6-11 all
    // zero, byte 8 is 0x60 and byte 9 is 0x02.
    std::uint8_t bits = 0;
    if (v[6] == 1) bits |= 0x01;
    if (v[9] == 1) bits |= 0x02;
    if (v[7] == 1) bits |= 0x04;
    if (v[11] >= 1) bits |= 0x08;
    if (v[8] == 2) bits |= 0x10;
    if (v[7] == 0) bits |= 0x20;
    if (v[6] == 0) bits |= 0x40;
    if (v[10] >= 1) bits |= 0x80;
    out[8] = bits;
    std::uint8_t selector = 0;
    if (v[8] == 1) selector |= 0x01;
    if (v[8] == 0) selector |= 0x02;
    out[9] = selector;
    return out;
}

std::uint8_t CDynLink::GetFlagA(int strip) const {
    return IsStrip(strip) ? m_Parts.mixSetup->dynFlagsA[static_cast<std::size_t>(strip)] : 0;
}
std::uint8_t CDynLink::GetFlagB(int strip) const {
    return IsStrip(strip) ? m_Parts.mixSetup->dynFlagsB[static_cast<std::size_t>(strip)] : 0;
}
bool CDynLink::IsAnyFlagSet(int strip) const { return GetFlagA(strip) != 0 || GetFlagB(strip) != 0; }
bool CDynLink::IsModeOne(int strip) const {
    return IsStrip(strip) && m_Parts.mixSetup->dynValues[static_cast<std::size_t>(strip)][8] == 1;
}

DynChannelMessage CDynLink::GetStateRecord(int strip) const {
    DynChannelMessage record;
    record.channel = strip == -1 ? m_nStrip : strip;
    record.view = m_nMode;
    // For a strip out of range the record still carries the channel and view, with the rest left
    // as constructed.
    if (!IsStrip(record.channel)) return record;
    const Entry& v = m_Parts.mixSetup->dynValues[static_cast<std::size_t>(record.channel)];
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Each value is split low byte first, going through an unsigned type so that the shift
        // works on the plain bit pattern.
        const auto bits = static_cast<std::uint16_t>(v[i]);
        record.record[2 * i] = static_cast<std::uint8_t>(bits);
        record.record[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
    record.firstTableByte = GetFlagA(record.channel);
    record.secondTableByte = GetFlagB(record.channel);
    return record;
}

// Linked strips receive the source strip's values as they are, not the change made, so differences
// between them are lost. Run it after the strip's own values and flags are final.
void CDynLink::Spread(int strip) {
    if (!IsStrip(strip)) return;
    MixSetupRecord& record = *m_Parts.mixSetup;
    const int element = strip + MixSetupRecord::kMonitorElementBase;
    // The ring table is indexed by element, the strip plus a base. An element that points to
    // itself is linked to nothing, so marking the strip is enough.
    if (record.linkRingsC[static_cast<std::size_t>(element)] == element) {
        m_Parts.Mark(kDynChangeSet, strip);
        return;
    }
    const bool held = m_Parts.holdC != nullptr && *m_Parts.holdC != 0;
    const auto s = static_cast<std::size_t>(strip);
    WalkSectionRing(record.linkRingsC.data(), strip, [&](int member) {
        if (IsConsoleTraceOn()) TraceLine(fmt::sprintf("DYN Link: %d (in_ch: %d)", member, strip));
        // While the hold is on, other members are neither written nor marked. As ten values and
        // both flags are copied each time, the first spread after the hold ends brings them level.
        if (held && member != strip) return;
        const auto m = static_cast<std::size_t>(member);
        if (m != s) {
            std::copy_n(record.dynValues[s].begin(), kSpreadValues, record.dynValues[m].begin());
            record.dynFlagsA[m] = record.dynFlagsA[s];
            record.dynFlagsB[m] = record.dynFlagsB[s];
        }
        m_Parts.Mark(kDynChangeSet, member);
    });
}

}  // namespace korvane
