/*
 * Converts the I/O card report between its wire message and arrays fixed at 12 cards. ReadFrom has
 * the receiver read one whole message and hands it to Assign, which clears the old contents,
 * checks the four counts and only then copies the blocks. WriteTo goes the other way and puts the
 * same count before each array.
 */
#include "mixengine/engine/tag_autom_to_pc_io_cards_present.h"

#include <algorithm>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/TagSender.h"
#include "mixengine/engine/RecordReceiver.h"

namespace korvane::RECORD {

namespace {

const AutomationTag& Layout() { return AutomationTags::get(RecordTag::autom_to_pc_io_cards_present); }

}  // namespace

tag_autom_to_pc_io_cards_present::~tag_autom_to_pc_io_cards_present() = default;

void tag_autom_to_pc_io_cards_present::ReadFrom(CGenericCommunicationsDevice& device) {
    Assign(CRecordReceiver::ReadMessageFrom(&device, Layout(), Layout().number));
}

bool tag_autom_to_pc_io_cards_present::Assign(const TagMessage& message) {
    count = 0;
    records.fill(0);
    flags.fill(0);
    details.fill(0);
    words.fill(0);
    trailer = 0;
    largestCount = 0;
    m_bValid = true;
    // Fields: 1 count, 2 flags, 3 count, 4 records, 5 count, 6 details, 7 count, 8 words.
    for (std::size_t field = 1; field <= 7; field += 2)
        largestCount = std::max(largestCount, static_cast<std::int32_t>(message.number(field)));
    // A pass of its own, because it returns at the first bad count: counts 2, 13, 40, 2 stop at
    // 13, with largestCount already 40. Nothing is copied until all four have passed, as the
    // copies below have no bound of their own.
    for (std::size_t field = 1; field <= 7; field += 2) {
        const std::int64_t n = message.number(field);
        if (n < 0 || n > kMaxCards) {
            m_bValid = false;
            return false;
        }
    }
    const ByteArray& flagBytes = message.block(2);
    const ByteArray& recordBytes = message.block(4);
    const ByteArray& detailBytes = message.block(6);
    const ByteArray& wordBytes = message.block(8);
    std::copy(flagBytes.begin(), flagBytes.end(), flags.begin());
    std::copy(recordBytes.begin(), recordBytes.end(), records.begin());
    std::copy(detailBytes.begin(), detailBytes.end(), details.begin());
    // Little-endian: bytes 2C 01 00 00 give 300. The top byte is made unsigned first, so that 0x80
    // and above is not shifted into the sign of an int.
    for (std::size_t i = 0; i + 4 <= wordBytes.size(); i += 4)
        words[i / 4] = static_cast<std::int32_t>(wordBytes[i] | (wordBytes[i + 1] << 8) | (wordBytes[i + 2] << 16) |
                                                 (static_cast<std::uint32_t>(wordBytes[i + 3]) << 24));
    count = static_cast<std::int32_t>(message.number(7));
    return true;
}

void tag_autom_to_pc_io_cards_present::WriteTo(CGenericCommunicationsDevice& device) {
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, kMaxCards));
    ByteArray wordBytes;
    for (std::size_t i = 0; i < n; ++i) wordBytes.i32(words[i]);
    SendTag(&device, Layout(),
            {count, std::span<const std::uint8_t>(flags).first(n), count,
             std::span<const std::uint8_t>(records).first(n * kRecordBytes), count,
             std::span<const std::uint8_t>(details).first(n * kDetailBytes), count, wordBytes});
}

}  // namespace korvane::RECORD
