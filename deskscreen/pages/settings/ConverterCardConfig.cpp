/*
 * Converts card records between three forms: stored hexadecimal text, the packed words W0 and W1,
 * and unpacked routing per board. ReadText and ToText cross between text and words, while
 * ConverterBoardRouting reads and writes its fields inside the words through one layout table per
 * board. ConverterWordsAsSent comes last, deriving the words for sending from a stored record
 * without changing that record. The rate helpers map between an index and Hz.
 */
#include "deskscreen/pages/settings/ConverterCardConfig.h"

#include <fmt/printf.h>

#include <array>

namespace korvane {

namespace {

using R = ConverterCardConfig;

// Neighbouring pairs form a rate family, since ConverterRateFamily halves the index: 96000 is
// index 3, family 1. Reordering would break that.
constexpr std::array<std::uint32_t, 6> kRatesHz{44100, 48000, 88200, 96000, 176400, 192000};

// Uppercase digits give -1 as well, which is what makes IsValidText refuse them.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Field positions of the master board (W0) and of the slave board (W0 29-31, then W1).
struct BoardLayout {
    int toDaw, aesTx, dlineIn, dmonIn, dlineSrc, dmonSrc;
};
constexpr BoardLayout kMaster{9, 12, 14, 16, 18, 22};
constexpr BoardLayout kSlave{29, 0, 2, 4, 6, 10};

}  // namespace

// The masks drop bits that ConverterWordsAsSent fills in again, such as the rate in bits 2-4 and
// the clock source in bits 6-7 with its copy in bits 26-27.
std::string ConverterCardConfig::ToText(bool monitor) const {
    const std::array<unsigned, 7> bytes{
        monitor ? 0u : (W1 >> 16) & 0xFFu, monitor ? 0u : (W1 >> 8) & 0xFFu, monitor ? 0u : W1 & 0xFFu,
        monitor ? 0u : (W0 >> 24) & 0xF3u, (W0 >> 16) & 0xFFu,          (W0 >> 8) & 0xFFu,
        W0 & 0x23u};
    std::string text;
    for (unsigned b : bytes) text += fmt::sprintf("%02x", b);
    return text;
}

bool ConverterCardConfig::IsValidText(std::string_view text) {
    if (text.size() != kTextLength) return false;
    for (char c : text)
        if (HexDigit(c) < 0) return false;
    return true;
}

bool ConverterCardConfig::ReadText(std::string_view text) {
    // Checking first keeps the -1 of HexDigit out of the arithmetic and leaves the record
    // untouched on failure.
    if (!IsValidText(text)) return false;
    std::array<std::uint32_t, 7> b{};
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint32_t>(HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]));
    W1 = (W1 & 0xFF000000u) | (b[0] << 16) | (b[1] << 8) | b[2];
    W0 = (b[3] << 24) | (b[4] << 16) | (b[5] << 8) | b[6];
    return true;
}

ConverterBoardRouting ConverterBoardRouting::Read(const ConverterCardConfig& r, bool slave) {
    ConverterBoardRouting out;
    const BoardLayout& l = slave ? kSlave : kMaster;
    // The To-DAW code sits in W0 for both boards; only the slave's other fields come from W1.
    out.toDaw = static_cast<int>(R::Field(r.W0, l.toDaw, 3));
    const std::uint32_t w = slave ? r.W1 : r.W0;
    out.aesTx = static_cast<int>(R::Field(w, l.aesTx, 2));
    out.dlineIn = static_cast<int>(R::Field(w, l.dlineIn, 2));
    out.dmonIn = static_cast<int>(R::Field(w, l.dmonIn, 2));
    out.dlineSrc = static_cast<int>(R::Field(w, l.dlineSrc, 4));
    out.dmonSrc = static_cast<int>(R::Field(w, l.dmonSrc, 4));
    return out;
}

// Bits outside this board's fields survive, so the other board's routing is kept. Values too wide
// are cut to the field: a toDaw of 8 is stored as 0.
void ConverterBoardRouting::Write(ConverterCardConfig& r, bool slave) const {
    const BoardLayout& l = slave ? kSlave : kMaster;
    R::SetField(r.W0, l.toDaw, 3, static_cast<std::uint32_t>(toDaw));
    std::uint32_t& w = slave ? r.W1 : r.W0;
    R::SetField(w, l.aesTx, 2, static_cast<std::uint32_t>(aesTx));
    R::SetField(w, l.dlineIn, 2, static_cast<std::uint32_t>(dlineIn));
    R::SetField(w, l.dmonIn, 2, static_cast<std::uint32_t>(dmonIn));
    R::SetField(w, l.dlineSrc, 4, static_cast<std::uint32_t>(dlineSrc));
    R::SetField(w, l.dmonSrc, 4, static_cast<std::uint32_t>(dmonSrc));
}

// Codes 0 and 6, and anything out of range, mean no source. As ToDawCode also gives 0 for all
// three sources, that combination does not survive a round trip.
ConverterBoardRouting::Sources ConverterBoardRouting::ToDawSources(int code) {
    switch (code) {
        case 1: return {true, false, true};
        case 2: return {false, true, true};
        case 3: return {true, true, false};
        case 4: return {true, false, false};
        case 5: return {false, true, false};
        case 7: return {false, false, true};
        default: return {};
    }
}

int ConverterBoardRouting::ToDawCode(Sources s) {
    if (s.directOut && s.dline && s.dmon) return 0;
    if (s.directOut) return s.dline ? 3 : s.dmon ? 1 : 4;
    if (s.dline) return s.dmon ? 2 : 5;
    return s.dmon ? 7 : 0;
}

// Pass the stored record, never an earlier result: the XOR steps below would flip their bits back.
ConverterCardConfig ConverterWordsAsSent(const ConverterCardConfig& stored, int card, const ConverterSendOptions& o) {
    ConverterCardConfig r = stored;
    R::SetBit(r.W0, 1, o.detected);
    R::SetField(r.W0, 2, 3, static_cast<std::uint32_t>(o.rateIndex));
    const bool master = o.syncMaster && !o.clearSyncMaster;
    R::SetBit(r.W0, 5, master);
    R::SetField(r.W0, 6, 2, master ? static_cast<std::uint32_t>(o.clockSource) : 0u);
    // Bits 6-7 must be final here, because bit 8 and later the copies in bits 26-28 derive from
    // them. A sync master with clock source 2 gets 2 in bits 6-7 and 26-27, and 1 in bits 8 and
    // 28.
    R::SetBit(r.W0, 8, R::Field(r.W0, 6, 2) != 0);
    if (card == R::kMonitorCard) {
        r.W0 ^= 1u << 15;
        R::SetField(r.W0, 16, 2, o.monitorPhaseInvert ? 3u : 0u);
    } else {
        R::SetField(r.W0, 26, 2, R::Field(r.W0, 6, 2));
        R::SetBit(r.W0, 28, R::Bit(r.W0, 8));
        // Inverts the converter fields dlineSrc and dmonSrc, the master's here and the slave's in
        // W1 below, so they are sent in the opposite sense to the stored one.
        r.W0 ^= 0xFFu << 18;
        r.W1 ^= 0xFFu << 6;
        R::SetBit(r.W1, 14, false);
        R::SetBit(r.W1, 15, true);
        R::SetBit(r.W1, 16, true);
    }
    return r;
}

// An unlisted rate falls back to index 0, the same as 44100, so the caller cannot tell the two
// apart.
int ConverterRateIndexFromHz(std::uint32_t hz) {
    for (std::size_t i = 0; i < kRatesHz.size(); ++i)
        if (kRatesHz[i] == hz) return static_cast<int>(i);
    return 0;
}

std::uint32_t ConverterRateHz(int rateIndex) {
    return rateIndex >= 0 && rateIndex < static_cast<int>(kRatesHz.size()) ? kRatesHz[static_cast<std::size_t>(rateIndex)]
                                                                          : kRatesHz[0];
}

}  // namespace korvane
