#pragma once
// Which panels answered on which of the 15 serial links, and how each link polls them. The
// boot scan fills the map before any thread of the panel link runs; afterwards the muxer, the
// poll threads and the engine only read it (each poll thread moves its own list's cursors).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/wire/PanelListMessage.h"
#include "common/panels/PanelAddress.h"
#include "common/panels/PollList.h"

namespace korvane {

class CConsolePanelMap {
public:
    static constexpr int kLinks = 15;
    static constexpr int kPanelIds = 12;
    static constexpr int kPanelTypes = 15;
    static constexpr int kCards = 4;
    static constexpr int kMaxChannels = 64;

    // A fresh map is empty; Reset also reads the card start channels.
    CConsolePanelMap();

    void Reset();
    // Records one panel from its identity reply. A link outside 0..14, or a reply whose panel
    // ID or type lies outside the grid, is refused (false) and nothing changes. A link whose
    // poll list is full still routes and lists the panel, but does not poll it.
    bool AddFoundPanel(int link, const std::array<std::uint8_t, 8>& reply);

    // The link serving the panel; -1 when no such panel was found or the pair is outside the grid.
    int GetPanelLink(int panelId, int panelType) const;
    bool IsPanelPresent(int panelId, int panelType) const { return GetPanelLink(panelId, panelType) >= 0; }
    // Channel 0..95 belongs to panel ID channel / 8.
    bool IsChannelPanelPresent(int channel, int panelType) const;
    // Whether an AES/FireWire card serves the group of 8 channels (0..7), or, for group 8,
    // whether the AES/Firewire panel with ID 4 is there.
    bool IsCardGroupFitted(int group) const;
    // The index of the first found panel of the type.
    std::optional<int> FindPanelOfType(int panelType) const;
    // Throws std::invalid_argument for an index outside the list.
    PanelEntry GetFoundPanel(int index) const;
    int GetFoundPanelCount() const { return static_cast<int>(m_FoundPanels.size()); }
    const std::vector<PanelEntry>& GetFoundPanels() const { return m_FoundPanels; }
    // Clears the card start channels, in the map and the settings, unless an AES/Firewire panel
    // with ID 0..3 is there.
    void ClearCardStartChannels();

    PollList& GetPollList(int link) { return m_PollLists.at(static_cast<std::size_t>(link)); }
    const PollList& GetPollList(int link) const { return m_PollLists.at(static_cast<std::size_t>(link)); }
    std::int32_t GetChannelCount() const { return m_nChannelCount; }
    std::int32_t GetFirstBoot() const { return m_nFirstBoot; }
    void SetFirstBoot(std::int32_t firstBoot) { m_nFirstBoot = firstBoot; }
    // The monitor panel's FB value; a store load sets it to 0.
    std::int32_t GetMonitorFb() const { return m_nMonitorFb; }
    void SetMonitorFb(std::int32_t value) { m_nMonitorFb = value; }
    std::uint8_t GetMasterCardStart(int card) const { return m_nMasterCardStart.at(static_cast<std::size_t>(card)); }
    std::uint8_t GetSlaveCardStart(int card) const { return m_nSlaveCardStart.at(static_cast<std::size_t>(card)); }

private:
    std::vector<PanelEntry> m_FoundPanels;
    std::array<PollList, kLinks> m_PollLists;
    std::array<std::array<std::int32_t, kPanelTypes>, kPanelIds> m_nLinkMap{};
    std::array<std::uint8_t, kCards> m_nMasterCardStart{};
    std::array<std::uint8_t, kCards> m_nSlaveCardStart{};
    std::int32_t m_nChannelCount = 0;
    std::int32_t m_nFirstBoot = 0;
    std::int32_t m_nMonitorFb = 0;
};

// Channels 64..71: the eight Rev/Aux strips after the 64 channel strips.
bool IsRevChannel(int channel);

}  // namespace korvane
