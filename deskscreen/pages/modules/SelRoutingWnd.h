#pragma once
// The routing page's base: the console's bus routing of its 76 signal paths (64 channels, the
// 8-track returns 8T1-8T8 and the reverb returns R1-R4) in one record shaped like the engine's
// type-6 record (byte 0 the type, a 4-byte entry per path from byte 1), the selected path, the
// per-channel flags of event 8 and the channel view they switch on, and the grid's scroll
// position. It applies the engine's records, toggles cells, and sends one path (type 5) after a
// cell or the whole record (type 6) after the clear, set-all and link buttons. The screen class
// (CLSSelRoutingWindow, with the channel grid CLSSelChannelsWindow) draws it.

#include <array>
#include <cstdint>
#include <string>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CSelRoutingWnd : public CScreenPage {
public:
    static constexpr int kPaths = 76;
    static constexpr int kChannels = 64;
    static constexpr int kGridRows = 12;
    static constexpr int kVisibleBlocks = 2;
    static constexpr int kSelectorEvent = 7;
    // How a cell is drawn.
    enum Look { Empty = 0, Set = 1, Link = 2, Highlight = 3, Disabled = 4 };
    enum Selector { ChannelPath = 0, MonitorPath = 1 };

    explicit CSelRoutingWnd(CPageSink& console);
    ~CSelRoutingWnd() override;

    CPageSink& GetSocket() const { return m_ConsoleSocket; }

    // Type 5: one path's entry; the path becomes selected. A path outside 0-75 is dropped.
    virtual void SetPathEntry(const RoutingSelectMessage& record);
    // Type 6: every path's entry.
    virtual void SetRoutingTable(const RoutingMessage& record);
    // Event 7 (channel view only): the monitor path (on) or the channel path is edited.
    virtual void SetMonitorPath(bool on);
    // Event 8: a channel's flags A and B; the first one with A switches the channel view on.
    // A channel outside 0-63 is dropped.
    virtual void SetChannelFlags(int channel, int a, int b);
    // The console's channel count: whole blocks of eight; nothing when it is the last one.
    virtual void SetNumberOfChannels(int channels);
    // Selects a path (the display shows it) and, with send, sends its entry.
    virtual void SelectPath(int path, bool send);
    // Redraws the page and its grid.
    virtual void RedrawCells() = 0;

    // The path label: "01"-"64", "8T1"-"8T8", "R1"-"R4".
    static std::string PathLabel(int path);
    std::uint8_t& EntryByte(int path, int byte);
    std::uint8_t EntryByte(int path, int byte) const;
    std::int32_t EntryValue(int path) const;
    RoutingMessage Table() const;

    int GetSelectedPath() const { return m_nSelectedPath; }
    int GetSelector() const { return m_nSelector; }
    int GetViewMode() const { return m_nViewMode; }
    bool IsChannelView() const { return m_bChannelView; }
    bool IsLinkView() const { return m_bLinkView; }
    bool IsPresent(int channel) const;
    bool BothFlags(int channel) const;
    int GetNumberOfChannels() const { return m_nChannelCount; }
    int GetScrollPosition() const { return m_nScrollPos; }
    int GetHighestPosition() const { return m_nHighest; }
    int GetFirstVisibleChannel() const { return m_nScrollPos * 8; }

    // How grid cell (channel, row) looks, and a click on it.
    Look GridLook(int channel, int row) const;
    void OnGridClick(int channel, int row);
    // An 8T path (64-71) has cells 0-1, a reverb path (72-75) cells 0-3.
    Look ReturnLook(int path, int cell) const;
    void OnReturnClick(int path, int cell);
    // The buttons. Clear asks first (the prompt's text by view and selector); Cancel changes
    // nothing.
    std::string ClearPrompt() const;
    void OnClear();
    void OnSetAll();
    void OnLinkAll();
    // The selector buttons (channel view only).
    void OnSelector(int selector);
    // Scroll requests from the grid's bar.
    void Scroll(unsigned code, int position);

    bool SendPath(int path);
    bool SendTable();

protected:
    // The view flags of event 8 (never cleared); the screen class shows the controls of the mode.
    virtual void SetViewFlags(bool channelView, bool linkView);
    // Screen hooks.
    virtual void ShowSelectedPath(const std::string& label, bool eightTrack) = 0;
    virtual void ApplyViewMode() = 0;
    virtual void ApplyScroll() = 0;
    virtual bool AskClear(const std::string& prompt) = 0;

    bool BusCellOf(int channel, int& byte) const;
    std::uint8_t LinkBit() const { return m_nSelector == MonitorPath ? 0x02 : 0x01; }

    std::array<std::uint8_t, RoutingMessage::kLength> m_Record{};
    std::array<std::uint8_t, kChannels> m_FlagA{};
    std::array<std::uint8_t, kChannels> m_FlagB{};
    std::array<std::uint8_t, kChannels> m_Present{};
    int m_nSelectedPath = 0;
    int m_nSelector = ChannelPath;
    bool m_bChannelView = false;
    bool m_bLinkView = false;
    int m_nViewMode = 0;
    int m_nScrollPos = 0;
    int m_nHighest = 6;
    int m_nChannelCount = 64;
    CPageSink& m_ConsoleSocket;
};

}  // namespace korvane
