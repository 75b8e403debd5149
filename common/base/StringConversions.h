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

// Windows-1252 bytes to UTF-8 and back; the whole text, zero bytes included.
std::string AnsiCodePageToUtf8(std::string_view codePageText);
std::string Utf8ToAnsiCodePage(std::string_view text);

}  // namespace korvane
