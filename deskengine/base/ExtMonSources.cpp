/*
 * Edits the external monitor's record in place: the class holds a reference to the caller's 29
 * bytes, so a change shows there at once and the record must outlive the object. Toggle turns a
 * number into a SetSource call or a flip of the show flag, and SetSource applies the rule that
 * ties source 0 to sources 3 to 18.
 */
#include "deskengine/base/ExtMonSources.h"

namespace korvane {

namespace {

constexpr std::size_t kLitAt = 1;
constexpr std::size_t kShowAt = 20;
constexpr std::size_t kGroupAt = 24;
constexpr std::size_t kRememberedAt = 28;
constexpr int kFirstGrouped = 3;
constexpr int kFirstOfSecondGroup = 11;

}  // namespace

std::int32_t CExtMonSources::GetInt(std::size_t offset) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_Record[offset]) |
                                     static_cast<std::uint32_t>(m_Record[offset + 1]) << 8 |
                                     static_cast<std::uint32_t>(m_Record[offset + 2]) << 16 |
                                     static_cast<std::uint32_t>(m_Record[offset + 3]) << 24);
}

void CExtMonSources::SetInt(std::size_t offset, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) m_Record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

bool CExtMonSources::IsLit(int source) const {
    return source >= 0 && source < kSources && m_Record[kLitAt + static_cast<std::size_t>(source)] != 0;
}

std::int32_t CExtMonSources::GetShow() const { return GetInt(kShowAt); }

std::int32_t CExtMonSources::GetGroup() const { return GetInt(kGroupAt); }

void CExtMonSources::SetSource(int p, std::uint8_t v) {
    if (p < 0 || p >= kSources) return;
    std::uint8_t& state = m_Record[kLitAt + static_cast<std::size_t>(p)];
    // Sources 1 and 2 stand apart: they touch neither the group flag nor the remembered source.
    if (p == 1 || p == 2) {
        state = v;
        return;
    }
    // With 5 chosen while source 0 is off, turning 0 on and adding 12 lights both; turning 0 off
    // clears 3 to 18 and lights 5 again.
    if (p == 0) {
        if (v != state) state = v;
        if (v == 0) {
            for (int s = kFirstGrouped; s < kSources; ++s) m_Record[kLitAt + static_cast<std::size_t>(s)] = 0;
            const std::uint8_t remembered = m_Record[kRememberedAt];
            // Only a remembered source that exists lights again.
            if (remembered >= kFirstGrouped && remembered < kSources) m_Record[kLitAt + remembered] = 1;
        }
        return;
    }
    SetInt(kGroupAt, p < kFirstOfSecondGroup ? 0 : 1);
    // While source 0 is off, a new choice clears both groups first, so at most one of 3 to 18 is
    // lit afterwards; a value of 0 leaves kNone remembered.
    if (!IsLit(0)) {
        for (int s = kFirstGrouped; s < kSources; ++s) m_Record[kLitAt + static_cast<std::size_t>(s)] = 0;
        m_Record[kRememberedAt] = v != 0 ? static_cast<std::uint8_t>(p) : kNone;
    }
    state = v;
}

void CExtMonSources::Toggle(int p) {
    if (p < 0) return;
    if (p < kSources) {
        SetSource(p, IsLit(p) ? 0 : 1);
    } else {
        SetInt(kShowAt, GetShow() != 0 ? 0 : 1);
    }
}

}  // namespace korvane
