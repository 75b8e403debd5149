/*
 * Edits the console's routing directly in the bytes of one record and builds the 32-bit values
 * from them when a path or the whole table is sent. Records from the console are written into
 * those bytes and redrawn without being sent back, while a click flips a bit first and then
 * selects its path with send set, because sending reads the entry as it then stands. The view
 * flags and the selector decide which byte and bit a grid row means, so GridLook and OnGridClick
 * have to map rows alike, as do ReturnLook and OnReturnClick.
 */
#include "deskscreen/pages/modules/SelRoutingWnd.h"

#include <algorithm>

#include <fmt/printf.h>

#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"

namespace korvane {

namespace {

// Keeps an entry index inside the record: path 80 reads path 75's entry and path -1 reads path
// 0's. A caller that has to refuse a bad path must therefore test it before asking for a byte.
int Bounded(int path) { return std::clamp(path, 0, CSelRoutingWnd::kPaths - 1); }

}  // namespace

// Byte 0 holds the record type for good; the entries start at byte 1, which is why OnClear starts
// its fill there.
CSelRoutingWnd::CSelRoutingWnd(CPageSink& console) : m_ConsoleSocket(console) { m_Record[0] = RoutingMessage::kType; }

CSelRoutingWnd::~CSelRoutingWnd() = default;

std::string CSelRoutingWnd::PathLabel(int path) {
    if (path >= 0 && path <= 63) return fmt::sprintf("%02d", path + 1);
    if (path >= 64 && path <= 71) return fmt::sprintf("8T%d", path - 63);
    if (path >= 72 && path <= 75) return fmt::sprintf("R%d", path - 71);
    return {};
}

// Byte b of path p lies at 1 + 4p + b, so path 2's byte 3 is record byte 12.
std::uint8_t& CSelRoutingWnd::EntryByte(int path, int byte) {
    return m_Record[1 + 4 * static_cast<std::size_t>(Bounded(path)) + static_cast<std::size_t>(std::clamp(byte, 0, 3))];
}

std::uint8_t CSelRoutingWnd::EntryByte(int path, int byte) const {
    return m_Record[1 + 4 * static_cast<std::size_t>(Bounded(path)) + static_cast<std::size_t>(std::clamp(byte, 0, 3))];
}

// Byte 0 is the lowest, the same order in which SetPathEntry and SetRoutingTable split a value, so
// an entry survives the round trip. The top byte is widened to unsigned before the shift because
// shifting a promoted int by 24 could reach its sign bit.
std::int32_t CSelRoutingWnd::EntryValue(int path) const {
    const std::uint32_t value = EntryByte(path, 0) | (EntryByte(path, 1) << 8) | (EntryByte(path, 2) << 16) |
                                (static_cast<std::uint32_t>(EntryByte(path, 3)) << 24);
    return static_cast<std::int32_t>(value);
}

RoutingMessage CSelRoutingWnd::Table() const {
    RoutingMessage table;
    for (int p = 0; p < kPaths; ++p) table.values[static_cast<std::size_t>(p)] = EntryValue(p);
    return table;
}

bool CSelRoutingWnd::IsPresent(int channel) const {
    return channel >= 0 && channel < kChannels && m_Present[static_cast<std::size_t>(channel)] != 0;
}

bool CSelRoutingWnd::BothFlags(int channel) const {
    return channel >= 0 && channel < kChannels && m_FlagA[static_cast<std::size_t>(channel)] != 0 &&
           m_FlagB[static_cast<std::size_t>(channel)] != 0;
}

void CSelRoutingWnd::SetPathEntry(const RoutingSelectMessage& record) {
    // The record's path indexes the table: anything but a path of the console is refused.
    if (record.channel < 0 || record.channel >= kPaths) return;
    const auto value = static_cast<std::uint32_t>(record.value);
    for (int b = 0; b < 4; ++b) EntryByte(record.channel, b) = static_cast<std::uint8_t>(value >> (8 * b));
    // Selected without send, so the console's own record is not echoed to it; this also scrolls a
    // hidden channel into view.
    SelectPath(record.channel, false);
    RedrawCells();
}

void CSelRoutingWnd::SetRoutingTable(const RoutingMessage& record) {
    for (int p = 0; p < kPaths; ++p) {
        const auto value = static_cast<std::uint32_t>(record.values[static_cast<std::size_t>(p)]);
        for (int b = 0; b < 4; ++b) EntryByte(p, b) = static_cast<std::uint8_t>(value >> (8 * b));
    }
    RedrawCells();
}

void CSelRoutingWnd::SetMonitorPath(bool on) {
    if (!m_bChannelView) return;
    m_nSelector = on ? MonitorPath : ChannelPath;
    ApplyViewMode();
    RedrawCells();
}

// The first event for a channel marks it present; until then its grid cells look Disabled and
// ignore clicks.
void CSelRoutingWnd::SetChannelFlags(int channel, int a, int b) {
    if (channel < 0 || channel >= kChannels) return;
    m_FlagA[static_cast<std::size_t>(channel)] = a != 0 ? 1 : 0;
    m_FlagB[static_cast<std::size_t>(channel)] = b != 0 ? 1 : 0;
    m_Present[static_cast<std::size_t>(channel)] = 1;
    SetViewFlags(a != 0, b != 0);
    RedrawCells();
}

// Both flags latch: a later false leaves them set. With the channel view alone mode 0 becomes 2,
// and once the link view is on as well it becomes 1 and stays there. A link flag that arrives
// first is remembered but has no effect until the channel view is on. The selector falls back to
// the channel path only when the mode changes, so further flag events keep the operator's choice.
void CSelRoutingWnd::SetViewFlags(bool channelView, bool linkView) {
    if (channelView) m_bChannelView = true;
    if (linkView) m_bLinkView = true;
    if (!m_bChannelView) return;
    const int before = m_nViewMode;
    if (m_bLinkView && m_nViewMode != 1) m_nViewMode = 1;
    else if (m_nViewMode == 0) m_nViewMode = 2;
    if (m_nViewMode != before) {
        m_nSelector = ChannelPath;
        ApplyViewMode();
    }
}

void CSelRoutingWnd::SetNumberOfChannels(int channels) {
    if (channels == m_nChannelCount) return;
    m_nChannelCount = channels;
    // The last scroll position leaves two blocks visible: 64 channels make 8 blocks and a highest
    // position of 6, 48 channels give 4, and 16 or fewer give 0.
    const int blocks = std::clamp(channels, 0, kChannels) / 8;
    m_nHighest = blocks < 2 ? 0 : blocks - 2;
    // Fewer blocks than the grid is scrolled to: the grid comes back to the last ones there are.
    m_nScrollPos = std::min(m_nScrollPos, m_nHighest);
    ApplyScroll();
}

void CSelRoutingWnd::SelectPath(int path, bool send) {
    if (path < 0 || path >= kPaths) return;
    if (path != m_nSelectedPath) {
        m_nSelectedPath = path;
        ShowSelectedPath(PathLabel(path), path >= 64 && path <= 71);
    }
    // Sent even when the path was selected already, since another cell of the same path may just
    // have changed.
    if (send) SendPath(path);
    // A path chosen by the console is brought into view.
    if (!send && path < kChannels) {
        // The path's block becomes the left one where it can: from position 0, path 40 scrolls to
        // 5. Path 63 is in block 7 but stops at 6, which shows channels 48-63.
        const int first = GetFirstVisibleChannel();
        if (path < first || path >= first + 8 * kVisibleBlocks) {
            m_nScrollPos = std::min(path / 8, m_nHighest);
            ApplyScroll();
        }
    }
}

// Bus bits are in byte 0, or in byte 2 for the monitor path, which needs the channel's flag A. The
// channel indexes the flags directly, so callers check IsPresent first.
bool CSelRoutingWnd::BusCellOf(int channel, int& byte) const {
    byte = (m_bChannelView && m_nSelector == MonitorPath) ? 2 : 0;
    return !(m_bChannelView && m_nSelector == MonitorPath && m_FlagA[static_cast<std::size_t>(channel)] == 0);
}

CSelRoutingWnd::Look CSelRoutingWnd::GridLook(int channel, int row) const {
    if (!IsPresent(channel) || row < 0 || row >= kGridRows) return Disabled;
    const std::uint8_t route = EntryByte(channel, 1);
    const bool linked = (EntryByte(channel, 3) & LinkBit()) != 0 && BothFlags(channel);
    if (row < 4) {
        if (m_bChannelView) {
            if (row == 2 && m_bLinkView) {
                if (!BothFlags(channel)) return Disabled;
                return (EntryByte(channel, 3) & LinkBit()) != 0 ? Link : Empty;
            }
            if (row > 1) return Empty;
            // Rows 0 and 1 stand for bits 0 and 1 on the channel path and bits 2 and 3 on the
            // monitor path.
            const int bit = row + (m_nSelector == MonitorPath ? 2 : 0);
            if ((route & (1 << bit)) == 0) return Empty;
            return linked ? Highlight : Set;
        }
        if ((route & (1 << row)) == 0) return Empty;
        return linked ? Highlight : Set;
    }
    int byte = 0;
    if (!BusCellOf(channel, byte)) return Disabled;
    if ((EntryByte(channel, byte) & (1 << (row - 4))) == 0) return Empty;
    // Rows 4-11 are bits 0-7 of the bus byte; the last row keeps the plain Set look even on a
    // linked channel.
    return linked && row != 11 ? Highlight : Set;
}

void CSelRoutingWnd::OnGridClick(int channel, int row) {
    if (!IsPresent(channel) || row < 0 || row >= kGridRows) return;
    if (row < 4) {
        if (m_bChannelView && row == 2) {
            if (!BothFlags(channel)) return;
            EntryByte(channel, 3) ^= LinkBit();
        } else if (m_bChannelView && row > 1) {
            return;
        } else {
            const int bit = row + (m_bChannelView && m_nSelector == MonitorPath ? 2 : 0);
            EntryByte(channel, 1) ^= static_cast<std::uint8_t>(1 << bit);
        }
    } else {
        int byte = 0;
        if (!BusCellOf(channel, byte)) return;
        EntryByte(channel, byte) ^= static_cast<std::uint8_t>(1 << (row - 4));
    }
    RedrawCells();
    SelectPath(channel, true);
}

CSelRoutingWnd::Look CSelRoutingWnd::ReturnLook(int path, int cell) const {
    if (path >= 64 && path <= 71 && cell >= 0 && cell <= 1)
        return (EntryByte(path, 1) & (1 << cell)) != 0 ? Set : Empty;
    if (path >= 72 && path <= 75 && cell >= 0 && cell <= 3) {
        // Cells 0-1 are bits 2-3 of byte 1. Cells 2-3 are a bit pair of byte 0 that moves with the
        // return: path 73, cell 3 gives r = 1 and bit 3.
        const int r = path - 72;
        const bool on = cell < 2 ? (EntryByte(path, 1) & (1 << (2 + cell))) != 0
                                 : (EntryByte(path, 0) & (1 << (2 * r + cell - 2))) != 0;
        return on ? Set : Empty;
    }
    return Empty;
}

void CSelRoutingWnd::OnReturnClick(int path, int cell) {
    if (path >= 64 && path <= 71 && cell >= 0 && cell <= 1) {
        EntryByte(path, 1) ^= static_cast<std::uint8_t>(1 << cell);
    } else if (path >= 72 && path <= 75 && cell >= 0 && cell <= 3) {
        const int r = path - 72;
        if (cell < 2) EntryByte(path, 1) ^= static_cast<std::uint8_t>(1 << (2 + cell));
        else EntryByte(path, 0) ^= static_cast<std::uint8_t>(1 << (2 * r + cell - 2));
    } else {
        return;
    }
    RedrawCells();
    SelectPath(path, true);
}

std::string CSelRoutingWnd::ClearPrompt() const {
    if (!m_bChannelView) return "Clear All Routing?";
    return m_nSelector == MonitorPath ? "Clear all 'Monitor Path' and 'Reverb/8T' routing?"
                                      : "Clear all 'Channel Path' and 'Reverb/8T' routing?";
}

void CSelRoutingWnd::OnClear() {
    if (!AskClear(ClearPrompt())) return;
    if (!m_bChannelView) {
        std::fill(m_Record.begin() + 1, m_Record.end(), 0);
    } else {
        const bool monitor = m_nSelector == MonitorPath;
        for (int c = 0; c < kChannels; ++c) {
            // Only the edited path's two route bits, link bit and bus byte go; the other path's
            // routing and the upper bits of byte 1 stay.
            EntryByte(c, 1) &= static_cast<std::uint8_t>(monitor ? ~0x0C : ~0x03);
            EntryByte(c, 3) &= static_cast<std::uint8_t>(~LinkBit());
            EntryByte(c, monitor ? 2 : 0) = 0;
        }
        for (int p = kChannels; p < kPaths; ++p) {
            // The low four bits cover both kinds of return, as the 8T cells use bits 0-1 and the
            // reverb cells bits 2-3.
            EntryByte(p, 1) &= 0xF0;
            EntryByte(p, 0) = 0;
        }
    }
    SendTable();
    RedrawCells();
}

void CSelRoutingWnd::OnSetAll() {
    const std::uint8_t bits = (m_bChannelView && m_nSelector == MonitorPath) ? 0x0C : 0x03;
    for (int c = 0; c < kChannels; ++c) EntryByte(c, 1) |= bits;
    SendTable();
    RedrawCells();
}

void CSelRoutingWnd::OnLinkAll() {
    for (int c = 0; c < kChannels; ++c) {
        if (m_bChannelView) {
            // Bits are set, not toggled, so pressing the button again changes nothing. Channels
            // lacking either flag are passed over, as their link cell is Disabled.
            if (BothFlags(c)) EntryByte(c, 3) |= LinkBit();
        } else {
            EntryByte(c, 1) |= 0x0C;
        }
    }
    SendTable();
    RedrawCells();
}

void CSelRoutingWnd::OnSelector(int selector) {
    if (!m_bChannelView) return;
    m_nSelector = selector == MonitorPath ? MonitorPath : ChannelPath;
    ApplyViewMode();
    RedrawCells();
    m_ConsoleSocket.Send(EventMessage::withValue(kSelectorEvent, m_nSelector).encode().span());
}

// The codes are the Windows scroll bar requests, and positions count blocks of eight channels, so
// a page moves sixteen. Other codes, such as the end of a scroll, change nothing.
void CSelRoutingWnd::Scroll(unsigned code, int position) {
    int next = m_nScrollPos;
    switch (code) {
        case 0: next -= 1; break;                       // line left
        case 1: next += 1; break;                       // line right
        case 2: next -= kVisibleBlocks; break;          // page left
        case 3: next += kVisibleBlocks; break;          // page right
        case 4:                                         // thumb position
        case 5: next = position; break;                 // thumb track
        case 6: next = 0; break;                        // left end
        case 7: next = m_nHighest; break;               // right end
        default: return;
    }
    next = std::clamp(next, 0, m_nHighest);
    if (next == m_nScrollPos) return;
    m_nScrollPos = next;
    ApplyScroll();
}

bool CSelRoutingWnd::SendPath(int path) {
    return m_ConsoleSocket.Send(RoutingSelectMessage{path, EntryValue(path)}.encode().span());
}

bool CSelRoutingWnd::SendTable() {
    return m_ConsoleSocket.Send(Table().encode().span());
}

}  // namespace korvane
