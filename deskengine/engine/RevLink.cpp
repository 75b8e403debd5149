/*
 * Moves one section from strip to strip and lets its keys flip bits in the linked strip's routing
 * entry. LinkChannel and SetMode choose the strip and what the mix keys act on; OnKey edits the
 * record in place, so BuildMdacRecord and GetPathLevelBytes read the new bits at once. Linking,
 * mode changes and key edits raise the master flag and mark change sets, with reverb strips marked
 * eight strips lower.
 */
#include "deskengine/engine/RevLink.h"

#include "deskengine/base/MixSetupRecord.h"

namespace korvane {

namespace {

constexpr int kReverbFlag = 1;
constexpr int kFirstBusKey = 47;
constexpr int kLastBusKey = 54;

bool IsReverb(int strip) { return strip >= 72 && strip <= 76; }
bool IsEightTrack(int strip) { return strip >= 64 && strip <= 71; }
void Toggle(std::uint8_t& byte, int bit) { byte = static_cast<std::uint8_t>(byte ^ (1u << bit)); }

}  // namespace

CRevLink::CRevLink(SectionLinkParts parts, std::function<void(int flag)> raiseMasterFlag,
                   const std::array<std::uint8_t, 8>* eightTrackEnable)
    : m_pEightTrackEnable(eightTrackEnable), m_Parts(std::move(parts)), m_RaiseMasterFlag(std::move(raiseMasterFlag)) {
    RaiseFlag();
    m_Parts.Mark(kSelectChangeSet, 0);
}

void CRevLink::RaiseFlag() const {
    if (m_RaiseMasterFlag) m_RaiseMasterFlag(kReverbFlag);
}

std::uint8_t* CRevLink::EntryBytes(int strip) {
    if (strip < 0 || strip >= MixSetupRecord::kStripCount) return nullptr;
    return m_Parts.mixSetup->routing[static_cast<std::size_t>(strip)].data();
}

CRevLink::Entry CRevLink::GetEntry(int strip) const {
    if (strip < 0 || strip >= MixSetupRecord::kStripCount) return {};
    return m_Parts.mixSetup->routing[static_cast<std::size_t>(strip)];
}

// The old position is marked before it is replaced, so the change set holds both strips. Linking
// drops a chosen mix mode: on a channel strip the mix keys do nothing until key 120 or 121 picks a
// path again.
void CRevLink::LinkChannel(int strip) {
    if (strip < 0 || strip > kLastPosition) return;
    m_Parts.Mark(kSelectChangeSet, MappedPosition(m_nPosition));
    m_nPosition = strip;
    m_Parts.Mark(kSelectChangeSet, strip);
    RaiseFlag();
    m_nMode = kBothShown;
}

void CRevLink::SetMode(int mode) {
    RaiseFlag();
    m_Parts.Mark(kSelectChangeSet, MappedPosition(m_nPosition));
    m_nMode = mode;
    if (mode != kNoMix) m_Parts.Mark(kRoutingChangeSet, MappedPosition(m_nPosition));
}

bool CRevLink::IsEightTrackEnabled(int strip) const {
    if (m_pEightTrackEnable == nullptr || strip < 0 || strip >= 64) return false;
    // One byte per bank of eight strips: strip 13 is bit 5 of byte 1.
    return ((*m_pEightTrackEnable)[static_cast<std::size_t>(strip / 8)] >> (strip % 8) & 1) != 0;
}

int CRevLink::OnKey(int key) {
    const int p = m_nPosition;
    std::uint8_t* entry = EntryBytes(p);
    bool toggled = false;
    if (key >= kFirstBusKey && key <= kLastBusKey) {
        const int x = key - kFirstBusKey;
        if (IsEightTrack(p)) {
        } else if (IsReverb(p)) {
            // A reverb strip has just its own pair of buses: strip 73 takes x 2 and 3, so keys 49
            // and 50.
            if (entry != nullptr && (x == 2 * p - 144 || x == 2 * p - 143)) {
                Toggle(entry[0], x);
                toggled = true;
            }
        } else if (entry != nullptr) {
            if (m_b8TRouting != 0 && m_nSide != 0) {
                if (IsEightTrackEnabled(p)) {
                    Toggle(entry[2], x);
                    toggled = true;
                }
            } else {
                Toggle(entry[0], x);
                toggled = true;
            }
        }
    } else if (key == 55 || key == 56) {
        const int b = key - 55;
        if (entry == nullptr) {
        } else if (IsEightTrack(p)) {
            Toggle(entry[1], b);
            toggled = true;
        } else if (IsReverb(p)) {
            Toggle(entry[1], b + 2);
            toggled = true;
        } else if (m_nMode == kChannelMix || m_nMode == kMonitorMix) {
            // Bits 0 and 1 are the channel path's pair, bits 2 and 3 the monitor path's.
            Toggle(entry[1], m_nMode == kChannelMix ? b : b + 2);
            toggled = true;
        }
    } else if (key == 120 || key == 121) {
        if (IsChannelStrip(p)) {
            if (key == 120)
                SetMode(m_nMode == kChannelMix ? kNoMix : kChannelMix);
            else
                SetMode(m_nMode == kMonitorMix ? kNoMix : kMonitorMix);
        }
        // A mode change returns 0, since the entry stays as it was; SetMode has raised the flag
        // and made the marks itself.
        return 0;
    }
    if (!toggled) return 0;
    RaiseFlag();
    m_Parts.Mark(kRoutingChangeSet, MappedPosition(p));
    return 1;
}

// Turns the flag on when some bank has an enable; it does not turn it off.
void CRevLink::Update8TFlag() {
    if (m_pEightTrackEnable == nullptr) return;
    for (int bank = 0; bank < 8; ++bank)
        if ((*m_pEightTrackEnable)[static_cast<std::size_t>(bank)] != 0) m_b8TRouting = 1;
}

std::uint16_t CRevLink::BuildMdacRecord(bool on) const {
    if (!on) return 0;
    const Entry e = GetEntry(m_nPosition);
    std::uint16_t bits = m_b8TRouting != 0 && m_nSide != 0 ? e[2] : e[0];
    const auto set = [&bits](int bit, bool value) {
        if (value) bits = static_cast<std::uint16_t>(bits | 1u << bit);
    };
    const std::uint8_t mix = e[1];
    switch (m_nMode) {
    case kChannelMix:
        set(8, true);
        set(10, (mix & 0x01) != 0);
        set(11, (mix & 0x02) != 0);
        break;
    case kMonitorMix:
        set(9, true);
        set(10, (mix & 0x04) != 0);
        set(11, (mix & 0x08) != 0);
        break;
    // Either path sets a side here. With mix bits 0x06 on a channel strip, bit 1 sets 8 and 11 and
    // bit 2 sets 9 and 10, so all four come on.
    case kBothShown:
        if (IsChannelStrip(m_nPosition)) {
            set(8, (mix & 0x03) != 0);
            set(9, (mix & 0x0C) != 0);
        }
        set(10, (mix & 0x05) != 0);
        set(11, (mix & 0x0A) != 0);
        break;
    default: break;
    }
    return bits;
}

// Strips 64-67 and 72-76 are read with their partner: byte 0 comes from the partner alone, byte 1
// is both OR-ed. So strip 64 gives the buses set on 72, whose changes are marked under 64, and its
// own mix bits 0 and 1 together with 72's bits 2 and 3.
CRevLink::Entry CRevLink::GetPathLevelBytes(int strip) const {
    Entry out = GetEntry(strip);
    int partner = -1;
    if (IsReverb(strip)) partner = strip - 8;
    else if (strip >= 64 && strip <= 67) partner = strip + 8;
    if (partner >= 0) {
        const Entry other = GetEntry(partner);
        out[0] = other[0];
        out[1] = static_cast<std::uint8_t>(out[1] | other[1]);
    }
    return out;
}

}  // namespace korvane
