/*
 * Filters the shared call log, writes bytes as hex and gives the recall fake its live values and
 * answers. The recall setters log first and check ranges afterwards, so a call with a bad index
 * shows in the log but changes nothing. The recall getters leave no line.
 */
#include "testkit/screen/pages/PageFakes.h"

#include <fmt/printf.h>

#include <algorithm>

#include "common/panels/ConsolePanelMap.h"
#include "deskscreen/pages/modules/DeskSetupRecord.h"

namespace korvane::test {

std::vector<std::string> CPageCallLog::With(std::string_view prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : m_Lines) {
        if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
}

std::string HexOf(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        // The blank goes before every byte but the first: 0A and FF give "0A FF", and no bytes
        // give an empty text.
        if (!text.empty()) text += ' ';
        text += fmt::sprintf("%02X", byte);
    }
    return text;
}

namespace {

bool Holds(const std::vector<int>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

bool InRecall(int strip, int section) {
    return strip >= 0 && strip < CRecallWnd::kStrips && section >= 0 && section < CRecallWnd::kSections;
}

}  // namespace

// Sections other than 1 are never stored, whatever m_StoredStrips holds.
bool CFakeRecallWnd::HasStoredSection(int strip, int section) const { return section == 1 && Holds(m_StoredStrips, strip); }

void CFakeRecallWnd::SetLiveSection(int strip, int section, std::span<const std::uint8_t> values, int count) {
    // At most four bytes are logged; the minimum keeps first() within a shorter span.
    Log("SetLiveSection", strip, section, values.first(std::min<std::size_t>(values.size(), 4)), count);
    if (!InRecall(strip, section)) return;
    auto& live = m_Live[static_cast<std::size_t>(strip)][static_cast<std::size_t>(section)];
    // Copies as many bytes as both sides have. After a shorter span the rest of the section keeps
    // its old values; count has no effect here.
    std::copy_n(values.begin(), std::min(values.size(), live.size()), live.begin());
}

void CFakeRecallWnd::ClearLiveSection(int strip, int section) {
    Log("ClearLiveSection", strip, section);
    if (InRecall(strip, section)) m_Live[static_cast<std::size_t>(strip)][static_cast<std::size_t>(section)].fill(0);
}

std::uint8_t CFakeRecallWnd::GetLiveValue(int strip, int section, int control) const {
    // An index out of range reads as 0, the same as a cleared value.
    if (!InRecall(strip, section) || control < 0 || control >= kRecallSectionValues) return 0;
    return m_Live[static_cast<std::size_t>(strip)][static_cast<std::size_t>(section)][static_cast<std::size_t>(control)];
}

void CFakeRecallWnd::SetLiveValue(int strip, int section, int control, std::uint8_t value) {
    Log("SetLiveValue", strip, section, control, value);
    if (!InRecall(strip, section) || control < 0 || control >= kRecallSectionValues) return;
    m_Live[static_cast<std::size_t>(strip)][static_cast<std::size_t>(section)][static_cast<std::size_t>(control)] = value;
}

// Strip 3, control 12 is looked up as 312. The key is unique for controls 0 to 99; control 100 of
// strip 1 would equal control 0 of strip 2.
bool CFakeRecallWnd::IsControlChecked(int strip, int control) const { return Holds(m_CheckedControls, strip * 100 + control); }

int CFakeRecallWnd::GetControlFlag(int strip, int control) const { return Holds(m_FlaggedControls, strip * 100 + control) ? 1 : 0; }

void CFakeDiagnosticDlg::SetPanelTable(const CConsolePanelMap& panelTable) {
    // Only the number of found panels is logged, so two tables with equal counts give the same
    // line.
    Log("SetPanelTable", panelTable.GetFoundPanelCount());
}

void CFakeDiagnosticDlg::SetPanelTableAndDeskSetup(const CConsolePanelMap& panelTable, const DeskSetupRecord& previous) {
    Log("SetPanelTableAndDeskSetup", panelTable.GetFoundPanelCount(), static_cast<int>(previous.nPanelCount));
}

}  // namespace korvane::test
