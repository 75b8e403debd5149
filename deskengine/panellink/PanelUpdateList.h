#pragma once
// A batch of per-channel entries for one multi-channel panel message: up to 8 entries of one
// size, with the bit of each channel that has an entry. The byte limit keeps the message that
// carries the batch within 64 bytes.

#include <cstdint>
#include <vector>

#include "deskengine/base/ChannelBits.h"

namespace korvane {

class CPanelUpdateList {
public:
    static constexpr int kMaxEntries = 8;

    // 10-byte dynamics entries (5 fit), 12-byte four-band EQ entries (4), 7-byte EQ entries (8),
    // 4-byte routing entries (8), 2-byte entries (8).
    static CPanelUpdateList InitDyn() { return {10, 59}; }
    static CPanelUpdateList InitEq4() { return {12, 59}; }
    static CPanelUpdateList InitEq() { return {7, 64}; }
    static CPanelUpdateList InitRouting() { return {4, 64}; }
    static CPanelUpdateList InitWord() { return {2, 64}; }

    // Appends a copy of the entry (entry size bytes) and sets the channel's bit. False, with
    // nothing changed, when the list is full or the channel bit lies outside 0..7.
    bool Add(int channelBit, const std::uint8_t* entry);
    bool AddDyn(int channelBit, const std::uint8_t* entry) { return Add(channelBit, entry); }
    bool AddEq4(int channelBit, const std::uint8_t* entry) { return Add(channelBit, entry); }
    bool AddEq(int channelBit, const std::uint8_t* entry) { return Add(channelBit, entry); }
    bool AddRouting(int channelBit, const std::uint8_t* entry) { return Add(channelBit, entry); }
    bool AddWord(int channelBit, const std::uint8_t* entry) { return Add(channelBit, entry); }

    int GetCount() const { return m_nCount; }
    int GetEntrySize() const { return m_nEntrySize; }
    // The channel bit set as the one byte the writers take.
    std::uint8_t GetBits() const { return m_Bits.Bytes()[0]; }
    const std::uint8_t* GetEntries() const { return m_Entries.data(); }

private:
    CPanelUpdateList(int entrySize, int byteLimit);

    int m_nByteLimit;
    int m_nEntrySize;
    int m_nCount = 0;
    ChannelBits m_Bits{8};
    std::vector<std::uint8_t> m_Entries;
};

}  // namespace korvane
