/*
 * Converts between UTF-8, UTF-16 and Windows-1252 by way of single code points. Each public
 * function takes its input apart into char32_t values and rebuilds them with an append function or
 * toCodePage; decodeUtf8 serves both conversions that start from UTF-8 and hands its characters to
 * a callback. No state is kept between calls.
 */
#include "common/base/StringConversions.h"

#include <array>

namespace korvane {

namespace {

// The code-page table lacks this character, so a malformed sequence ends as "?" in
// Utf8ToAnsiCodePage.
constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 0x80..0x9F. The five bytes the code page leaves undefined map to the C1 control
// of the same value, as the system conversion does, so they survive a round trip.
constexpr std::array<char16_t, 32> kCodePageHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Without a zero, find gives npos and substr then takes the whole text.
std::string_view untilZero(std::string_view text) { return text.substr(0, text.find('\0')); }
std::u16string_view untilZero(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

// Calls emit for each character of a UTF-8 text. A malformed sequence gives one U+FFFD for each
// maximal part of a valid sequence (or single bad byte), so what follows it is read as it stands.
template <typename Emit>
void decodeUtf8(std::string_view text, Emit emit) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            emit(static_cast<char32_t>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        char32_t cp = 0;
        // 0xC0 and 0xC1 are left out because they could only spell characters below 0x80 in two
        // bytes. They fall through to the last branch, as do stray continuation bytes and 0xF5 to
        // 0xFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            // A second byte below 0xA0 would spell a character under 0x800, which has a shorter
            // form; the 0x90 limit after 0xF0 does the same for characters under 0x10000.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;  // no encoded surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            emit(kReplacement);
            ++i;
            continue;
        }
        // Counts the lead byte too. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        std::size_t taken = 1;
        for (; taken < length && i + taken < text.size(); ++taken) {
            const auto next = static_cast<unsigned char>(text[i + taken]);
            const unsigned char lo = taken == 1 ? low : 0x80;
            const unsigned char hi = taken == 1 ? high : 0xBF;
            // The byte that breaks the sequence is not taken: E2 82 41 gives one U+FFFD, and the
            // next round reads 41 as "A".
            if (next < lo || next > hi) break;
            cp = (cp << 6) | (next & 0x3F);
        }
        emit(taken == length ? cp : kReplacement);
        // At least the lead byte is taken, so the loop moves on even when the text ends inside a
        // sequence.
        i += taken;
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // The remaining 20 bits are split in two halves: U+1F600 leaves 0xF600, which gives D83D
        // and DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Does not check for surrogates, so callers must not pass them; WideToAnsi replaces unpaired ones
// beforehand. As an example of three bytes, U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char toCodePage(char32_t cp) {
    // These characters have the same number as their byte. U+0080 to U+009F must go through the
    // table, where U+0081 is found and U+0080 is not, so the latter becomes "?".
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kCodePageHigh.size(); ++i)
        if (kCodePageHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

std::u16string AnsiToWide(std::string_view text) {
    std::u16string out;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    decodeUtf8(untilZero(text), [&](char32_t cp) { appendUtf16(out, cp); });
    return out;
}

std::string WideToAnsi(std::u16string_view wide) {
    wide = untilZero(wide);
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the end
        // of the text drops to the replacement branch.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // Reverses appendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            // The extra step of i skips the low surrogate.
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string AnsiCodePageToUtf8(std::string_view codePageText) {
    std::string out;
    out.reserve(codePageText.size());
    for (const char c : codePageText) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up grow here, 0xE9 to two bytes and 0x80 (U+20AC) to three, so the
        // reserved size is only a lower bound.
        appendUtf8(out, byte >= 0x80 && byte <= 0x9F ? kCodePageHigh[byte - 0x80] : byte);
    }
    return out;
}

std::string Utf8ToAnsiCodePage(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    decodeUtf8(text, [&](char32_t cp) { out.push_back(toCodePage(cp)); });
    return out;
}

}  // namespace korvane
