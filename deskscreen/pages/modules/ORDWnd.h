#pragma once
// The processing-order page's base: for the channel the engine reports, which of the four
// module kinds (1 dynamics, 2 EQ, 3 and 4) sit in which slot of its two signal paths, their
// switch states and the paths' names. It applies event 18 (the channel's state) and event 33
// (eight channels' path names), works out where a dragged item lands and sends the new order
// (event 18) and the switch events (12, 11, 20, 21) on the console socket. The screen class
// (CLSORDWindow) places the items, follows the mouse and blinks the switched-on items.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CORDWnd : public CScreenPage {
public:
    static constexpr int kRows = 2;
    static constexpr int kSlots = 4;
    static constexpr int kKinds = 4;
    static constexpr int kChannels = 76;
    static constexpr int kNameBytes = 12;
    static constexpr int kOrderEvent = 18;
    static constexpr int kFirstSlotX = 200, kSlotStep = 90, kItemSize = 41;
    static constexpr int kRowY[kRows] = {51, 109};
    using Row = std::array<std::uint8_t, kSlots>;

    explicit CORDWnd(CPageSink& console);
    ~CORDWnd() override;

    CPageSink& GetSocket() const { return m_ConsoleSocket; }

    // Event 18's data: channel, flags, row-1 slots, row-2 slots. Slot values outside 1-4 leave
    // the slot empty.
    virtual void SetChannelState(std::span<const std::uint8_t> data) = 0;
    // Event 33's data: first channel, eight path-1 names, eight path-2 names of 12 bytes each;
    // names for channels past the 76th are dropped.
    virtual void SetPathNames(std::span<const std::uint8_t> data);
    virtual void UpdateTimers() = 0;

    int GetChannel() const { return m_nChannel; }
    const Row& GetRow(int row) const { return m_Rows[static_cast<std::size_t>(row)]; }
    bool GetKindState(int kind) const { return kind >= 1 && kind <= kKinds && m_KindStates[kind - 1]; }
    // The names of a channel's two paths (empty for a channel outside 0-75).
    std::string PathName(int path, int channel) const;

    // The switch event of a kind: 12, 11, 20 or 21.
    static int SwitchEvent(int kind);
    // Sends the kind's switch event: data 0 for kinds 1 and 2, the state for 3 and 4.
    bool SendSwitch(int kind, bool state);
    // Sends the rows as event 18.
    bool SendOrder();
    // A dragged item of a kind let go with its left edge at x and the mouse
    // at y: the rows take the new order (packed), and the order goes out.
    void Drop(int kind, int x, int y);
    // The row a drop at y targets, or -1.
    static int RowAt(int y);
    // The "all" button of a row.
    void OnAllButton(int row);

protected:
    std::array<Row, kRows> m_Rows{};
    std::array<bool, kKinds> m_KindStates{};
    std::array<bool, kRows> m_MasterFlags{};
    std::array<std::string, kChannels> m_Path1Names;
    std::array<std::string, kChannels> m_Path2Names;
    int m_nChannel = 0;
    CPageSink& m_ConsoleSocket;
};

}  // namespace korvane
