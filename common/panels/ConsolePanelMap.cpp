/*
 * Records which console panels were found on which link and answers questions about them. Reset
 * clears earlier findings and loads the card start channels from the registry; AddFoundPanel then
 * enters each reply into the link map, the channel count, the poll list of its link and the list
 * of found panels. The card start channels decide which card groups count as fitted, and they can
 * be zeroed in registry and memory together.
 */
#include "common/panels/ConsolePanelMap.h"

#include <stdexcept>
#include <string>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"

namespace korvane {

namespace {

std::string CardValueName(bool slave, int card) {
    return slave ? SlaveCardStartChannelValueName(card) : CardStartChannelValueName(card);
}

// The types whose panels serve channel strips, eight per panel ID.
bool HasChannelBase(int panelType) {
    // The range test depends on the order of the enum: a type placed between enFaders and enMeters
    // would count as a channel panel.
    return (panelType >= enFaders && panelType <= enMeters) || panelType == enAesFirewire || panelType == enEq4Band;
}

// Guards the link map, whose row is the panel ID and whose column is the type. It must run before
// the casts to size_t, which would turn a negative value into a huge index.
bool InGrid(int panelId, int panelType) {
    return panelId >= 0 && panelId < CConsolePanelMap::kPanelIds && panelType >= 0 &&
           panelType < CConsolePanelMap::kPanelTypes;
}

}  // namespace

CConsolePanelMap::CConsolePanelMap() {
    // A link of -1 means that no panel was found at that ID and type, since 0 is a valid link.
    for (auto& row : m_nLinkMap) row.fill(-1);
    for (PollList& list : m_PollLists) list.Reset();
}

void CConsolePanelMap::Reset() {
    m_nFirstBoot = 0;
    for (auto& row : m_nLinkMap) row.fill(-1);
    for (PollList& list : m_PollLists) list.Reset();
    m_FoundPanels.clear();
    m_nChannelCount = 0;
    const CLocalMachineRegistryObject machine;
    for (int card = 0; card < kCards; ++card) {
        std::uint8_t start = 0;
        machine.ReadByte(SuiteRegistryKey, CardValueName(false, card), start, 0);
        m_nMasterCardStart[static_cast<std::size_t>(card)] = start;
        // Cleared so that the master's value cannot carry over to the slave card.
        start = 0;
        machine.ReadByte(SuiteRegistryKey, CardValueName(true, card), start, 0);
        m_nSlaveCardStart[static_cast<std::size_t>(card)] = start;
    }
}

// Returns false and changes nothing when the link, ID or type is out of range.
bool CConsolePanelMap::AddFoundPanel(int link, const std::array<std::uint8_t, 8>& reply) {
    const int panelId = reply[2];
    const int panelType = reply[3];
    if (link < 0 || link >= kLinks || !InGrid(panelId, panelType)) return false;
    m_nLinkMap[static_cast<std::size_t>(panelId)][static_cast<std::size_t>(panelType)] = link;

    if (HasChannelBase(panelType)) {
        const int base = panelId * 8;
        // The count only grows, so replies may arrive in any order. Panel ID 3 has base 24 and
        // raises the count to at least 32.
        if (base <= kMaxChannels - 1 && m_nChannelCount < base + 8) m_nChannelCount = base + 8;
    }

    PollList& list = m_PollLists[static_cast<std::size_t>(link)];
    // A full poll list takes no further entry, but the panel is still kept in the link map and the
    // found list.
    if (list.m_nCount < PollList::kMaxEntries) {
        const int mode = reply[4];
        // Uses the count before it is raised, which is the index this entry is about to take.
        if (mode == 1) list.m_nMasterIndex = list.m_nCount;
        if (mode >= 2 && mode <= 5) list.m_nSlavePanelIds[static_cast<std::size_t>(mode)] = panelId;
        const auto at = static_cast<std::size_t>(list.m_nCount);
        list.m_wEntries[at] = PanelAddress{reply[2], reply[3]}.Packed();
        list.m_nMasterBitmaps[at] = reply[6];
        list.m_nSlaveBits[at] = reply[7];
        ++list.m_nCount;
        list.m_bEnabled = true;
    }

    PanelEntry entry;
    entry.reply = reply;
    entry.link = link;
    m_FoundPanels.push_back(entry);
    return true;
}

int CConsolePanelMap::GetPanelLink(int panelId, int panelType) const {
    if (!InGrid(panelId, panelType)) return -1;
    return m_nLinkMap[static_cast<std::size_t>(panelId)][static_cast<std::size_t>(panelType)];
}

bool CConsolePanelMap::IsChannelPanelPresent(int channel, int panelType) const {
    // Negative channels must be refused here because integer division rounds towards zero: -1 / 8
    // would give panel 0. Channels 0 to 95 lead to panel IDs 0 to 11.
    if (channel < 0 || channel > 95) return false;
    return IsPanelPresent(channel / 8, panelType);
}

bool CConsolePanelMap::IsCardGroupFitted(int group) const {
    if (group < 0 || group > 8) return false;
    if (group == 8) return IsPanelPresent(4, enAesFirewire);
    for (int card = 0; card < kCards; ++card) {
        const int master = m_nMasterCardStart[static_cast<std::size_t>(card)];
        // Start channels count from 1, and 0 means none. Without this skip, (0 - 1) / 8 would
        // round to 0 and match group 0. A card without a master start also has its slave ignored.
        if (master == 0) continue;
        // A start channel of 9 gives (9 - 1) / 8 = 1, so the card belongs to group 1.
        if ((master - 1) / 8 == group) return true;
        const int slave = m_nSlaveCardStart[static_cast<std::size_t>(card)];
        if (slave != 0 && (slave - 1) / 8 == group) return true;
    }
    return false;
}

// Returns the earliest match in the order of adding. The index fits GetFoundPanel and holds until
// Reset empties the list.
std::optional<int> CConsolePanelMap::FindPanelOfType(int panelType) const {
    for (std::size_t i = 0; i < m_FoundPanels.size(); ++i) {
        if (m_FoundPanels[i].panelType() == panelType) return static_cast<int>(i);
    }
    return std::nullopt;
}

PanelEntry CConsolePanelMap::GetFoundPanel(int index) const {
    if (index < 0 || index >= GetFoundPanelCount()) {
        throw std::invalid_argument("no found panel " + std::to_string(index));
    }
    return m_FoundPanels[static_cast<std::size_t>(index)];
}

void CConsolePanelMap::ClearCardStartChannels() {
    for (int id = 0; id < kCards; ++id) {
        // One such panel among the card IDs is enough to keep every stored start channel.
        if (IsPanelPresent(id, enAesFirewire)) return;
    }
    const CLocalMachineRegistryObject machine;
    for (int card = 0; card < kCards; ++card) {
        machine.WriteDword(SuiteRegistryKey, CardValueName(false, card), 0);
        machine.WriteDword(SuiteRegistryKey, CardValueName(true, card), 0);
    }
    // The copies in memory are cleared as well, so IsCardGroupFitted follows without another
    // Reset.
    m_nMasterCardStart.fill(0);
    m_nSlaveCardStart.fill(0);
}

// These are the eight channels that the division in IsChannelPanelPresent assigns to panel ID 8.
bool IsRevChannel(int channel) { return channel >= 64 && channel <= 71; }

}  // namespace korvane
