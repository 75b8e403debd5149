/*
 * Splits console report text into pairs of a list id and a line, and draws summary lines and a
 * ready flag from phrases in it. Distribute first searches the whole chunk, then loops over
 * GetNextConsoleLine, which adds its summaries to the same entries. The current list and the error
 * flag are members, so they carry over from one chunk to the next.
 */
#include "mixengine/boot/ConsoleReportLines.h"

#include <algorithm>
#include <cctype>

#include "platform/system/NoCase.h"

namespace korvane {

namespace {

bool Contains(std::string_view text, std::string_view phrase) { return text.find(phrase) != std::string_view::npos; }

std::string Trimmed(std::string_view text) {
    // std::isspace is undefined for negative values other than EOF, so the char goes through
    // unsigned char first.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

bool CConsoleReportLines::GetNextConsoleLine(std::string_view text, std::string& line, int& list,
                                             std::size_t& position, std::vector<Entry>& summary) {
    if (position >= text.size()) return false;
    const std::size_t end = std::min(text.find_first_of("\r\n", position), text.size());
    std::string_view piece = text.substr(position, end - position);
    // Steps over one terminator only, so "\r\n" yields an extra empty line, which Distribute
    // drops. At the end of the text position becomes size + 1 and the next call returns false.
    position = end + 1;
    list = m_nCurrentList;
    // A bare "IOS>" of four characters is not routed: it stays as text and goes to the current
    // list.
    if (piece.size() > 4) {
        for (const Prefix& prefix : kPrefixes) {
            if (piece.substr(0, 4) != prefix.text) continue;
            list = m_nCurrentList = prefix.list;
            piece.remove_prefix(4);
            if (Contains(piece, "FAILED")) {
                summary.emplace_back(kMainList, std::string(piece));
                m_bSspErrors = true;
            }
            if (Contains(piece, "rock 'n' roll !")) summary.emplace_back(kMainList, std::string(kDspReady));
            if (Contains(piece, "Allocation booted ok")) summary.emplace_back(kMainList, std::string(kAutomationReady));
            break;
        }
    }
    line = Trimmed(piece);
    return true;
}

CConsoleReportLines::Distribution CConsoleReportLines::Distribute(std::string_view text, bool consoleRebootMode) {
    Distribution result;
    if (Contains(text, "IOS tested")) result.entries.emplace_back(kMainList, std::string(kAudioReady));
    if (consoleRebootMode) {
        if (Contains(platform::lowerAscii(text), "waiting for lr handshake")) {
            result.entries.emplace_back(kMainList, std::string(kDeskReadyForEngine));
            result.ready = true;
        }
    } else if (Contains(text, "Mix setup allocated")) {
        result.entries.emplace_back(kMainList, std::string(kDeskAllocated));
        result.ready = true;
    }
    std::size_t position = 0;
    std::string line;
    int list = 0;
    while (GetNextConsoleLine(text, line, list, position, result.entries))
        if (!line.empty()) result.entries.emplace_back(list, line);
    return result;
}

}  // namespace korvane
