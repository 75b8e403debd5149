#pragma once
// Text conversions and two small parsers.
//
// A program's own text is UTF-8 here (std::string), so the conversions to and from UTF-16 work
// on UTF-8. The 8-bit ANSI code page (Windows-1252) only appears where a file or a peer holds
// text in it; AnsiCodePageToUtf8 and Utf8ToAnsiCodePage convert at that boundary.
//
// No conversion fails: a malformed sequence (a stray UTF-8 byte, an unpaired surrogate) becomes
// U+FFFD, and a character the code page lacks becomes "?", as the system conversions do.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Program text to UTF-16, up to the first zero character (a text from a zero-filled field
// ends there).
std::u16string AnsiToWide(std::string_view text);
// UTF-16 to program text, up to the first zero character.
std::string WideToAnsi(std::u16string_view wide);
void WideToString(std::u16string_view wide, std::string& out);

// Windows-1252 bytes to UTF-8 and back; the whole text, zero bytes included.
std::string AnsiCodePageToUtf8(std::string_view codePageText);
std::string Utf8ToAnsiCodePage(std::string_view text);

// The number in a text of the form prefix + digits, such as "Link12" for the prefix "Link":
// the text up to its first digit must equal the prefix (case matters), and the digits run up
// to the next blank or the end. -1 when the text has no digit, the prefix differs, the number
// holds anything but digits, or it does not fit an int.
int ParseIndexedName(std::string_view prefix, std::string_view text);

// The two ends of a text "FROM a - b". False, with both outs untouched, unless the text starts
// with "FROM " and holds a "-". One blank on each side of the first "-" belongs to the
// separator, so "FROM a-b" gives the same ends.
bool ParseFromTo(std::string_view text, std::string& first, std::string& second);

// Bits 0 to 12 of a word of thirteen one-bit flags, as one mask.
int FlagMaskOf13(std::uint32_t flagWord);

}  // namespace korvane
