/*
 * Translates both ways between console command data and the records exchanged with the clients.
 * Outgoing values enter through SendCommandData or SendPathValue, are packed into a PpcRecord by
 * type, and go out once, twice or in a growing burst. Incoming records are drained by
 * ProcessClientRecords, which passes line values through SendLine; that compares them with a cache
 * and hands changes to the console link. Path values bypass the cache and are checked against the
 * path count instead, which is 0 until SetPathRange runs.
 */
#include "common/devices/StarCommand.h"

#include <algorithm>
#include <cstring>

#include "common/base/DebugPrint.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// The bytes of console command data each type reads.
int dataNeededBy(int type) {
    // The count reaches up to the highest byte a type reads, not the number of bytes it uses: type
    // 11 uses just data[1] and so needs 2, and type 9 uses data[1] and data[2] and so needs 3.
    switch (type) {
        case 3: case 8: case 14: return 1;
        case 2: case 5: case 11: return 2;
        case 9: return 3;
        case 7: return 4;
        default: return 0;
    }
}

// Off travels as -1, not 0: a byte of 0 gives -1, a byte of 127 gives 1.
std::int16_t onOff(std::uint8_t byte) { return byte != 0 ? 1 : -1; }

// Keeps the low eight bits, so 300 becomes 44 and -1 becomes 255.
std::uint8_t lowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

CStarCommand::CStarCommand(StarConsoleLink& consoleLink) : m_ConsoleLink(consoleLink) {}

// Stops the server while this class's members still exist; the base destructor runs only after
// they are gone.
CStarCommand::~CStarCommand() { StopServer(); }

std::optional<std::int32_t> CStarCommand::GetType3Value(int index) const {
    if (index < 0 || index >= kType3Values) return std::nullopt;
    return m_nType3Values[static_cast<std::size_t>(index)];
}

// Sends a record once, or with extra copies when the previous repeated record had the same type
// and came less than kRepeatWindowMs ago. The index plays no part in the match. Five records of
// one type, 50 ms apart, go out 1, 3, 5, 9 and 11 times, as the extra copies run 0, 2, 4, 8 and
// then 10, the cap.
void CStarCommand::SendRepeated(const PpcRecord& record) {
    const std::uint32_t now = platform::tickCount();
    int extra = 0;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps past its
    // maximum. Before the first record the type is empty and matches nothing.
    if (m_nRepeatType == record.type && now - m_dwRepeatTime < kRepeatWindowMs) {
        m_nRepeatCount = std::clamp(m_nRepeatCount * 2, 1, kMaxRepeats);
        extra = m_nRepeatCount;
    } else {
        // A pause or another type starts the doubling over, so the next quick repeat gets 2 extra
        // copies.
        m_nRepeatCount = 1;
    }
    m_nRepeatType = record.type;
    m_dwRepeatTime = now;
    for (int i = 0; i < extra; ++i) SendRecord(record);
    SendRecord(record);
}

void CStarCommand::SendCommandData(int type, int index, int /*ignored*/, std::span<const std::uint8_t> data) {
    // With no client the call ends before the type 3 table or a resend mark is touched.
    if (GetClientCount() == 0) return;
    // This one check lets the cases below index data without testing its size again.
    if (data.size() < static_cast<std::size_t>(dataNeededBy(type))) {
        DebugPrint("PPC command %d with %d bytes of data ignored\n", type, static_cast<int>(data.size()));
        return;
    }
    PpcRecord record = PpcRecord::OfType(type);
    // The record carries 16 bits of the index, while the range checks and the type 5 comparison
    // below use the full int.
    const auto index16 = static_cast<std::int16_t>(index);
    switch (type) {
        case 1:
            record.index = index16;
            SendRecord(record);
            break;
        case 2:
            record.byteA = data[0];
            record.value = data[1];
            SendRecord(record);
            break;
        case 3:
            record.index = index16;
            record.value = data[0];
            // An index outside the table is not remembered, but its record is still sent.
            if (index >= 0 && index < kType3Values) m_nType3Values[static_cast<std::size_t>(index)] = data[0];
            SendRecord(record);
            SendRecord(record);
            break;
        case 4:
            SendRecord(record);
            break;
        case 5: {
            record.index = index16;
            record.byteA = data[0];
            record.value = onOff(data[1]);
            const std::uint32_t now = platform::tickCount();
            // The same index passes at any time and may earn extra copies, without moving
            // m_dwType5Time. A new index must wait until kType5IntervalMs after the last index
            // change: if index 3 came through at 1000 ms, index 4 is dropped at 1400 ms and let
            // through at 1500 ms.
            if (m_nLastType5Index == index) {
                SendRepeated(record);
            } else if (m_nLastType5Index && now - m_dwType5Time < kType5IntervalMs) {
                // Another index this soon after the last: the clients could not follow.
            } else {
                m_nLastType5Index = index;
                m_dwType5Time = now;
                SendRecord(record);
            }
            break;
        }
        case 6:
            // Nothing is sent here. The mark waits for the next ProcessClientRecords, where
            // OfferMarkedLines clears it.
            if (index >= 0 && index < kLines) m_Lines[static_cast<std::size_t>(index)].resend = true;
            break;
        case 7:
            record.index = index16;
            std::copy_n(data.begin(), 4, record.text.begin());
            SendRecord(record);
            break;
        case 8:
            record.index = index16;
            record.value = onOff(data[0]);
            SendRepeated(record);
            break;
        case 9:
            record.index = index16;
            record.byteA = data[1];
            record.value = onOff(data[2]);
            SendRepeated(record);
            break;
        case 11:
            record.index = index16;
            record.value = data[1];
            SendRecord(record);
            break;
        case 14:
            record.index = index16;
            record.byteA = data[0];
            SendRecord(record);
            break;
        default:
            // 10, 12, 13 and any other type: nothing for the clients.
            break;
    }
}

void CStarCommand::SendPathValue(int path, int byteA, int byteB, int value) {
    if (GetClientCount() == 0) return;
    // The path count starts at 0, so this refuses every path until SetPathRange has run.
    if (path < 0 || path >= m_nPathCount) return;
    PpcRecord record = PpcRecord::OfType(0);
    record.index = static_cast<std::int16_t>(path);
    record.byteA = static_cast<std::uint8_t>(byteA);
    record.byteB = static_cast<std::uint8_t>(byteB);
    record.value = static_cast<std::int16_t>(value);
    SendRecord(record);
}

void CStarCommand::SendRecordType11(int index, int value) {
    PpcRecord record = PpcRecord::OfType(11);
    record.index = static_cast<std::int16_t>(index);
    record.value = static_cast<std::int16_t>(value);
    SendRecord(record);
}

void CStarCommand::SendRecordType13(int index) {
    PpcRecord record = PpcRecord::OfType(13);
    record.index = static_cast<std::int16_t>(index);
    SendRecord(record);
}

void CStarCommand::SetPathRange() {
    // The same count also decides which incoming type 0 records ProcessClientRecords accepts.
    m_nPathCount = kAllPaths;
    SendRecordType13(0);
}

CStarCommand::Text CStarCommand::TextOf(const std::uint8_t* data, int length) {
    Text text = SpaceText();
    // Longer input is cut at kTextSize; null or empty input leaves the text all spaces. Full
    // padding lets texts be compared as whole arrays, so "AB" and "AB " count as equal.
    if (data != nullptr && length > 0) std::copy_n(data, std::min<std::size_t>(static_cast<std::size_t>(length), kTextSize), text.begin());
    return text;
}

bool CStarCommand::SendLine(int type, int index, const std::uint8_t* data, int length) {
    // The index comes from a client: only a line of the cache is a place to look.
    if (index < 0 || index >= kLines || type < 0 || type > kMaxLineType) return false;
    // Null data is allowed only with length 0, so a case that has checked for a minimum length may
    // read data directly.
    if (length < 0 || (length > 0 && data == nullptr)) return false;
    CacheLine& line = m_Lines[static_cast<std::size_t>(index)];
    // Types 1, 2, 3, 6, 7 and 8 return early when nothing changed and otherwise update the cache
    // before the console link is called. The remaining types up to kMaxLineType have no cache
    // entry and are passed on each time.
    switch (type) {
        case 1: {
            if (length < 1) return false;
            if (line.value == data[0]) return false;
            line.value = data[0];
            break;
        }
        case 2: {
            if (length < 2) return false;
            if (line.first == data[0] && line.second == data[1]) return false;
            line.first = data[0];
            line.second = data[1];
            break;
        }
        case 3: {
            if (length < 1) return false;
            const bool on = data[0] != 0;
            // Lines start as on, so a first type 3 value that is nonzero counts as unchanged.
            if (line.on == on) return false;
            line.on = on;
            break;
        }
        case 6: {
            const Text text = TextOf(data, length);
            if (line.text == text) return false;
            line.text = text;
            break;
        }
        case 7: {
            if (length < 1) return false;
            const std::uint8_t number = data[0];
            // The first byte picks the sub-text and the rest is its content; a lone number byte
            // therefore means a text of spaces.
            if (number < kSubLines) {
                const Text text = TextOf(data + 1, length - 1);
                if (line.subTexts[number] == text) return false;
                line.subTexts[number] = text;
            }
            break;
        }
        case 8: {
            const Text text = TextOf(data, length);
            // One text serves all lines: the same text sent for a different index is unchanged and
            // stops here.
            if (m_SharedText == text) return false;
            m_SharedText = text;
            break;
        }
        default:
            break;
    }
    m_ConsoleLink.SendClientValue(type, index, data, length);
    return true;
}

void CStarCommand::OfferMarkedLines(int& budget) {
    int offered = 0;
    for (int index = 0; index < kLines; ++index) {
        CacheLine& line = m_Lines[static_cast<std::size_t>(index)];
        if (!line.resend) continue;
        // The mark is cleared before the limit is tested, so marks beyond the first
        // kMaxResendLines lines do not carry over to the next call.
        line.resend = false;
        if (offered == kMaxResendLines) continue;
        ++offered;
        // Three lines cost 24 of the budget of 25, which leaves room for at least one client
        // record in the same call.
        budget -= kResendCost;
        // The cache holds these values already, so an unchanged line reaches nobody.
        const std::uint8_t value = lowByte(line.value);
        const std::uint8_t on = line.on ? 1 : 0;
        const std::uint8_t pair[2] = {lowByte(line.first), lowByte(line.second)};
        const Text text = line.text;
        SendLine(1, index, &value, 1);
        SendLine(3, index, &on, 1);
        SendLine(2, index, pair, 2);
        SendLine(6, index, text.data(), static_cast<int>(text.size()));
    }
}

void CStarCommand::ProcessClientRecords() {
    int budget = kRecordBudget;
    OfferMarkedLines(budget);
    PpcRecord record;
    while (budget > 0 && TakeRecord(record)) {
        switch (record.type) {
            case 0:
                // A client addresses the paths of its range; any other path is not its to set.
                if (record.index < 0 || record.index >= m_nPathCount) {
                    DebugPrint("PPC record for path %d refused: the client has %d paths\n", record.index,
                               m_nPathCount);
                } else {
                    m_ConsoleLink.HandleClientRecord(record.index, record.byteA, record.byteB, record.value);
                }
                --budget;
                break;
            case 1:
            case 3:
            case 4: {
                // SendLine caches types 1 and 3 but not 4, so a type 4 value for a valid line goes
                // to the console even when repeated.
                const std::uint8_t value = lowByte(record.value);
                SendLine(record.type, record.index, &value, 1);
                --budget;
                break;
            }
            case 2:
                if (record.index <= kMaxType2Index) {
                    SendLine(2, record.index, record.text.data(), 2);
                    --budget;
                }
                break;
            case 6:
            case 8:
                SendLine(record.type, record.index, record.text.data(), static_cast<int>(record.text.size()));
                --budget;
                break;
            case 7:
                if (record.byteA < kSubLines) {
                    // Rebuilds the layout SendLine expects for type 7: the sub-line number, then
                    // the text.
                    std::uint8_t bytes[1 + kTextSize];
                    bytes[0] = record.byteA;
                    std::memcpy(bytes + 1, record.text.data(), kTextSize);
                    SendLine(7, record.index, bytes, static_cast<int>(sizeof bytes));
                    --budget;
                }
                break;
            case 9: {
                const std::uint8_t bytes[2] = {record.byteA, lowByte(record.value)};
                SendLine(9, record.index, bytes, 2);
                --budget;
                break;
            }
            case 11:
                SetRefreshRequest(true);
                break;
            default:
                break;
        }
    }
}

}  // namespace korvane
