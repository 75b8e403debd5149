/*
 * Turns a raw byte stream into frames that run from an address byte to 0xFF, and plays up to
 * sixteen units against them. OnBytes gathers bytes in m_partial and hands each finished frame to
 * OnFrame, which answers polls and settings requests from the unit's stored state or passes longer
 * frames to Apply, which changes that state. Finished frames are kept in m_frames, answered or
 * not, and the query methods return copies. One mutex guards all of it, so a test may change
 * levels, faults or the next poll code between writes.
 */
#include "testkit/preamp/PreampUnitSimulator.h"

#include <numeric>
#include <stdexcept>

namespace korvane::testkit {

namespace {
// Unit n listens at 0x81 + n, so unit 2 is 0x83 and the last, unit 15, is 0x90.
constexpr std::uint8_t kAddressBase = 0x81;
constexpr std::uint8_t kEnd = 0xFF;

void CheckUnit(int unit) {
    if (unit < 0 || unit >= PreampUnitSimulator::kUnits) throw std::out_of_range("preamp unit " + std::to_string(unit));
}
}  // namespace

std::uint8_t PreampUnitSimulator::Checksum(std::span<const std::uint8_t> bytes) {
    // The unsigned start value makes the sum wider than a byte, and an empty span gives 0. The
    // result stays below 0x80, so it cannot be taken for an address or the end byte.
    return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u) % 128);
}

PreampUnitSimulator::Block PreampUnitSimulator::MakeBlock(std::uint8_t micByte, std::uint8_t lineByte,
                                                          std::uint8_t statusByte) {
    // Bytes 0 to 11 are mic, 0x7F and line for each channel, 12 to 15 the status bytes and 18 the
    // checksum; 16 and 17 stay zero.
    Block block{};
    for (int c = 0; c < 4; ++c) {
        block[static_cast<std::size_t>(3 * c)] = micByte;
        block[static_cast<std::size_t>(3 * c + 1)] = 0x7F;
        block[static_cast<std::size_t>(3 * c + 2)] = lineByte;
        block[static_cast<std::size_t>(12 + c)] = statusByte;
    }
    std::uint32_t sum = 0;
    // With 0x03, 0x03 and 0x23 the sum is 4 * (3 + 127 + 3 + 35) = 672, which leaves a checksum of
    // 32.
    for (std::size_t i = 0; i < 18; ++i) sum += block[i] % 128;
    block[18] = static_cast<std::uint8_t>(sum % 128);
    return block;
}

void PreampUnitSimulator::AddUnit(int unit, const Block& settings, Levels levels) {
    CheckUnit(unit);
    std::lock_guard lock(m_mutex);
    Unit& u = m_units[static_cast<std::size_t>(unit)];
    // Faults and the assignment number are not reset here: a unit that was silent is still silent
    // when added again.
    u.present = true;
    u.settings = settings;
    u.levels = levels;
    u.nextPollCode = 0x05;
}

void PreampUnitSimulator::RemoveUnit(int unit) {
    CheckUnit(unit);
    std::lock_guard lock(m_mutex);
    m_units[static_cast<std::size_t>(unit)].present = false;
}

bool PreampUnitSimulator::HasUnit(int unit) const {
    CheckUnit(unit);
    std::lock_guard lock(m_mutex);
    return m_units[static_cast<std::size_t>(unit)].present;
}

void PreampUnitSimulator::SetLevels(int unit, Levels levels) {
    CheckUnit(unit);
    std::lock_guard lock(m_mutex);
    m_units[static_cast<std::size_t>(unit)].levels = levels;
}

void PreampUnitSimulator::SetNextPollCode(int unit, std::uint8_t code) {
    CheckUnit(unit);
    std::lock_guard lock(m_mutex);
    m_units[static_cast<std::size_t>(unit)].nextPollCode = code;
}

void PreampUnitSimulator::SetFaults(int unit, const Faults& faults) {
    CheckUnit(unit);
    std::lock_guard lock(m_mutex);
    // Replaces the whole set, so an earlier SetSilent is overwritten and both checksum counters
    // start anew.
    m_units[static_cast<std::size_t>(unit)].faults = faults;
}

void PreampUnitSimulator::SetSilent(int unit, bool silent) {
    CheckUnit(unit);
    std::lock_guard lock(m_mutex);
    m_units[static_cast<std::size_t>(unit)].faults.silent = silent;
}

std::vector<PreampUnitSimulator::Answer> PreampUnitSimulator::OnBytes(std::span<const std::uint8_t> bytes) {
    // Held for the whole write; OnFrame and Apply must therefore not call a method that locks, as
    // std::mutex is not recursive.
    std::lock_guard lock(m_mutex);
    std::vector<Answer> answers;
    for (const std::uint8_t byte : bytes) {
        if (byte >= kAddressBase && byte < kAddressBase + kUnits) {
            // An address byte begins a frame, whatever came before it.
            m_partial.assign(1, byte);
            continue;
        }
        // m_partial outlives the call, so a frame may be split over several writes. While it is
        // empty, bytes are skipped until an address comes.
        if (m_partial.empty()) continue;
        m_partial.push_back(byte);
        if (byte == kEnd) {
            if (auto answer = OnFrame(m_partial)) answers.push_back(std::move(*answer));
            m_partial.clear();
        } else if (m_partial.size() > 16) {
            // If the seventeenth byte is still not 0xFF, the frame is dropped unrecorded and the
            // rest skipped up to the next address.
            m_partial.clear();
        }
    }
    return answers;
}

std::optional<PreampUnitSimulator::Answer> PreampUnitSimulator::OnFrame(const std::vector<std::uint8_t>& frame) {
    Frame record;
    record.bytes = frame;
    record.unit = frame[0] - kAddressBase;
    // A frame of just address and 0xFF has no code; it is recorded as 0.
    record.code = frame.size() > 2 ? frame[1] : 0;
    // In range without a check, because OnBytes starts a frame only with an address byte.
    Unit& unit = m_units[static_cast<std::size_t>(record.unit)];
    const std::uint8_t address = frame[0];
    std::optional<Answer> answer;
    const bool answers = unit.present && !unit.faults.silent;
    if (record.code == 0x09 && frame.size() == 3) {
        if (answers) {
            Answer a{{address}, unit.faults.answerDelayMs};
            // Taken only when an answer goes out, so a poll to a silent or absent unit leaves the
            // code waiting. Codes other than 0x44 are sent without levels.
            const std::uint8_t code = unit.nextPollCode.value_or(0x44);
            unit.nextPollCode.reset();
            a.bytes.push_back(code);
            if (code == 0x44) {
                a.bytes.insert(a.bytes.end(), unit.levels.begin(), unit.levels.end());
                std::uint8_t checksum = Checksum(unit.levels);
                if (unit.faults.badLevelChecksums > 0) {
                    --unit.faults.badLevelChecksums;
                    checksum = static_cast<std::uint8_t>((checksum + 1) % 128);
                }
                a.bytes.push_back(checksum);
            }
            answer = std::move(a);
        }
    } else if (record.code == 0x14 && frame.size() == 3) {
        if (answers) {
            Answer a{{address}, unit.faults.answerDelayMs};
            a.bytes.insert(a.bytes.end(), unit.faults.strayBeforeBlock.begin(), unit.faults.strayBeforeBlock.end());
            // A copy, so that the wrong checksum goes out without spoiling the stored settings.
            Block block = unit.settings;
            if (unit.faults.badBlockChecksums > 0) {
                --unit.faults.badBlockChecksums;
                block[18] = static_cast<std::uint8_t>((block[18] + 1) % 128);
            }
            a.bytes.insert(a.bytes.end(), block.begin(), block.end());
            answer = std::move(a);
        }
    } else if (frame.size() >= 4) {
        // Strips address, code and 0xFF: 81 11 01 25 7F 25 FF leaves 01 25 7F 25. Neither present
        // nor silent is looked at, so an absent unit's settings change too.
        Apply(unit, record.code, std::span(frame).subspan(2, frame.size() - 3), record);
    }
    // Comes last because Apply may still set checksumOk.
    m_frames.push_back(std::move(record));
    return answer;
}

void PreampUnitSimulator::Apply(Unit& unit, std::uint8_t code, std::span<const std::uint8_t> body, Frame& record) {
    // body: the bytes after the code, checksum last.
    if (body.empty()) return;
    const auto data = body.first(body.size() - 1);
    if (Checksum(data) != body.back()) return;
    // The size is tested first, so data[0] is never read from empty data.
    const auto channelOk = [&](std::size_t size) { return data.size() == size && data[0] < 4; };
    switch (code) {
        case 0x11:
            if (!channelOk(3) || data[2] != 0x7F) return;
            unit.settings[3u * data[0]] = data[1];
            break;
        case 0x41:
            if (!channelOk(3) || data[2] != 0x7F) return;
            unit.settings[3u * data[0] + 2] = data[1];
            break;
        case 0x13:
            if (!channelOk(2)) return;
            unit.settings[12u + data[0]] = data[1];
            break;
        case 0x17:
            if (data.size() != 1) return;
            unit.assignment = data[0];
            // The assignment lies outside the settings block, whose checksum therefore stays as it
            // is.
            record.checksumOk = true;
            return;
        default:
            return;
    }
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 18; ++i) sum += unit.settings[i] % 128;
    unit.settings[18] = static_cast<std::uint8_t>(sum % 128);
    // Reached only after a change. A wrong length, channel or marker byte leaves this false even
    // when the checksum was right.
    record.checksumOk = true;
}

std::vector<PreampUnitSimulator::Frame> PreampUnitSimulator::Frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

// Does not call CheckUnit: a number outside 0 to 15 matches no frame and gives an empty list.
std::vector<PreampUnitSimulator::Frame> PreampUnitSimulator::FramesOf(int unit, std::uint8_t code) const {
    std::lock_guard lock(m_mutex);
    std::vector<Frame> frames;
    for (const Frame& frame : m_frames)
        if (frame.unit == unit && frame.code == code) frames.push_back(frame);
    return frames;
}

std::vector<int> PreampUnitSimulator::PollOrder() const {
    std::lock_guard lock(m_mutex);
    std::vector<int> order;
    for (const Frame& frame : m_frames)
        if (frame.code == 0x09) order.push_back(frame.unit);
    return order;
}

PreampUnitSimulator::Block PreampUnitSimulator::Settings(int unit) const {
    CheckUnit(unit);
    std::lock_guard lock(m_mutex);
    return m_units[static_cast<std::size_t>(unit)].settings;
}

std::uint8_t PreampUnitSimulator::Assignment(int unit) const {
    CheckUnit(unit);
    std::lock_guard lock(m_mutex);
    return m_units[static_cast<std::size_t>(unit)].assignment;
}

}  // namespace korvane::testkit
