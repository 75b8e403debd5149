/*
 * Turns a format string into the byte layout of a tag message and applies that layout in both
 * directions. Packing, measuring and unpacking first reduce the format to its item letters.
 * Packing then checks each argument against its letter and appends its bytes, while measuring and
 * unpacking share one walk over the received bytes, in which integers already read decide the size
 * of later blocks. That walk indexes by the block rules without checking them, so the rules must
 * be checked before it runs. Faults in a format, rule or argument throw; faults in received bytes
 * come back as a result.
 */
#include "common/wire/TagMessage.h"

#include <limits>
#include <stdexcept>

#include "common/wire/ByteReader.h"

namespace korvane {

namespace {

bool isItemLetter(char c) { return c == 'b' || c == 's' || c == 'd' || c == 'f' || c == 'D' || c == 'p'; }

// The default covers d, f and D, which all travel as 32-bit integers. A p has no width of its own
// and must not be passed here.
std::size_t numberWidth(char letter) {
    switch (letter) {
        case 'b': return 1;
        case 's': return 2;
        default: return 4;
    }
}

// The reads are dereferenced unchecked, so bytes must already hold the letter's full width; walk
// tests that before it cuts the slice.
std::int64_t readNumber(char letter, std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    switch (letter) {
        case 'b': return *reader.u8();
        case 's': return *reader.i16();
        default: return *reader.i32();
    }
}

WireError refusal(WireFault fault, std::string text) { return WireError{fault, std::move(text)}; }

// Walks the items over bytes. With fields given, also collects the field values.
TagMeasure walk(const std::string& items, std::span<const std::uint8_t> bytes, std::span<const TagBlockSize> blocks,
                std::size_t maxBlockBytes, std::vector<TagMessage::Field>* fields, std::size_t blocksPassed = 0) {
    std::size_t position = 0;
    std::size_t oversizedSeen = 0;
    std::size_t blockIndex = 0;
    // One slot per item, blocks included, so a rule's field index can be used directly. A block's
    // slot stays 0.
    std::vector<std::int64_t> numbers(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const char letter = items[i];
        std::size_t width = 0;
        if (letter == 'p') {
            const TagBlockSize& rule = blocks[blockIndex++];
            // Tested before the kind, so a set flag empties a fixed block too and keeps a negative
            // or too large count from refusing the message. With mask 2, a field value of 6
            // empties the block and 4 does not.
            if (rule.emptyMask != 0 && (numbers[rule.emptyField] & rule.emptyMask) != 0) {
                width = 0;
            } else if (rule.kind == TagBlockSize::Kind::Fixed) {
                width = rule.bytes;
            } else {
                const std::int64_t count = numbers[rule.countField];
                if (count < 0 && !rule.emptyWhenNotPositive)
                    return {TagMeasure::State::Refused, 0,
                            refusal(WireFault::OutOfRange,
                                    "field " + std::to_string(i) + ": negative count " + std::to_string(count))};
                if (rule.maxCount != 0 && count > static_cast<std::int64_t>(rule.maxCount))
                    return {TagMeasure::State::Refused, 0,
                            refusal(WireFault::OutOfRange, "field " + std::to_string(i) + ": count " +
                                                               std::to_string(count) + " above " +
                                                               std::to_string(rule.maxCount))};
                // Cannot overflow: a count has at most 32 bits and a unit 16, and the product is
                // taken in 64. Zero, and a negative count the rule tolerates, both give an empty
                // block.
                const std::int64_t size = count < 1 ? 0 : count * rule.unit;
                if (size > static_cast<std::int64_t>(maxBlockBytes)) {
                    // Passed over by the reader already: nothing of it is in bytes.
                    if (oversizedSeen++ < blocksPassed) continue;
                    // The end is counted in the bytes the reader still holds, so blocks passed
                    // over earlier are not part of it. With blocksPassed at 1, the first oversized
                    // block is skipped without moving position and the second one lands here.
                    return {TagMeasure::State::Refused, position + static_cast<std::size_t>(size),
                            refusal(WireFault::OutOfRange, "field " + std::to_string(i) + ": block of " +
                                                               std::to_string(size) + " bytes is too large"),
                            true, static_cast<std::size_t>(size)};
                }
                width = static_cast<std::size_t>(size);
            }
        } else {
            width = numberWidth(letter);
        }
        // position never exceeds bytes.size(), so the subtraction cannot wrap. The size reported
        // reaches just to the end of this item and may grow as more arrives: for "bsp" with a
        // byte-counted block, one byte asks for 3, and once the s reads 6 the answer becomes 9.
        if (bytes.size() - position < width) return {TagMeasure::State::NeedMore, position + width, {}};
        const auto slice = bytes.subspan(position, width);
        if (letter != 'p') numbers[i] = readNumber(letter, slice);
        if (fields) {
            TagMessage::Field field{letter, 0, {}};
            if (letter == 'p')
                field.block = ByteArray(slice);
            else
                field.number = numbers[i];
            fields->push_back(std::move(field));
        }
        position += width;
    }
    // Bytes may remain after position; measure leaves them for the next message, unpack refuses
    // them.
    return {TagMeasure::State::Complete, position, {}};
}

// Makes the indexing in walk valid: each p has a rule, and the fields a rule reads are integers
// that stand before the block. The position test comes first in each condition, so items is not
// indexed past its end.
void checkBlockRules(const std::string& items, std::span<const TagBlockSize> blocks) {
    std::size_t blockIndex = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] != 'p') continue;
        if (blockIndex >= blocks.size()) throw std::invalid_argument("TagMessage: a p item has no block size rule");
        const TagBlockSize& rule = blocks[blockIndex++];
        if (rule.kind == TagBlockSize::Kind::Counted &&
            (rule.countField >= i || items[rule.countField] == 'p' || items[rule.countField] == 'f' ||
             items[rule.countField] == 'D'))
            throw std::invalid_argument("TagMessage: a block count must be an earlier b, s or d field");
        if (rule.emptyMask != 0 && (rule.emptyField >= i || items[rule.emptyField] == 'p' ||
                                    items[rule.emptyField] == 'f' || items[rule.emptyField] == 'D'))
            throw std::invalid_argument("TagMessage: a block's flag must be an earlier b, s or d field");
    }
    if (blockIndex != blocks.size()) throw std::invalid_argument("TagMessage: more block size rules than p items");
}

}  // namespace

std::int32_t truncateToInt32(double value) {
    // Written as a negated range so that NaN, which fails both comparisons, also takes this
    // branch. The lower bound is one below the minimum because -2147483648.5 still truncates to a
    // valid value.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::string TagMessage::items(std::string_view format) {
    std::string letters;
    bool armed = false;
    for (char c : format) {
        if (c == '%') {
            armed = true;
            continue;
        }
        // The letter must directly follow the percent sign, since any other character disarms it:
        // "%b,%s" gives "bs", but "%b%5d" gives just "b".
        if (armed && isItemLetter(c)) letters.push_back(c);
        armed = false;
    }
    // tag() and describe() rely on this, as they take the first field for the tag number.
    if (letters.empty() || letters.front() != 'b')
        throw std::invalid_argument("TagMessage: format \"" + std::string(format) + "\" does not start with %b");
    return letters;
}

ByteArray TagMessage::pack(std::string_view format, std::initializer_list<TagArg> args) {
    return pack(format, std::span<const TagArg>(args.begin(), args.size()));
}

ByteArray TagMessage::pack(std::string_view format, std::span<const TagArg> args) {
    const std::string letters = items(format);
    if (letters.size() != args.size())
        throw std::invalid_argument("TagMessage: format \"" + std::string(format) + "\" has " +
                                    std::to_string(letters.size()) + " items but " + std::to_string(args.size()) +
                                    " arguments were given");
    ByteArray out;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char letter = letters[i];
        const TagArg& arg = args[i];
        const bool wantsInteger = letter == 'b' || letter == 's' || letter == 'd';
        const bool wantsFloating = letter == 'f' || letter == 'D';
        // Kinds are not converted: an integer given for an f or D item is refused, as is a
        // floating value for a d.
        const bool fits = (wantsInteger && arg.kind() == TagArg::Kind::Integer) ||
                          (wantsFloating && arg.kind() == TagArg::Kind::Floating) ||
                          (letter == 'p' && arg.kind() == TagArg::Kind::Block);
        if (!fits)
            throw std::invalid_argument("TagMessage: argument " + std::to_string(i) + " does not fit item %" +
                                        std::string(1, letter) + " of \"" + std::string(format) + "\"");
        switch (letter) {
            // Integers are cut to the item's low bits, so -1 in an s goes out as FF FF and reads
            // back as -1.
            case 'b': out.u8(static_cast<std::uint8_t>(arg.integer())); break;
            case 's': out.u16(static_cast<std::uint16_t>(arg.integer())); break;
            case 'd': out.u32(static_cast<std::uint32_t>(arg.integer())); break;
            case 'f':
            case 'D': out.i32(truncateToInt32(arg.floating())); break;
            // No length is written; the sender must put the count in an earlier field itself.
            case 'p': out.bytes(arg.block()); break;
        }
    }
    return out;
}

TagMeasure TagMessage::measure(std::string_view format, std::span<const std::uint8_t> prefix,
                               std::span<const TagBlockSize> blocks, std::size_t maxBlockBytes,
                               std::size_t blocksPassed) {
    const std::string letters = items(format);
    checkBlockRules(letters, blocks);
    return walk(letters, prefix, blocks, maxBlockBytes, nullptr, blocksPassed);
}

WireResult<TagMessage> TagMessage::unpack(std::string_view format, std::span<const std::uint8_t> bytes,
                                          std::span<const TagBlockSize> blocks, std::size_t maxBlockBytes) {
    const std::string letters = items(format);
    checkBlockRules(letters, blocks);
    std::vector<Field> fields;
    // No blocks are passed over here, so any counted block above the limit refuses the message.
    const TagMeasure m = walk(letters, bytes, blocks, maxBlockBytes, &fields);
    switch (m.state) {
        case TagMeasure::State::Refused: return m.error;
        case TagMeasure::State::NeedMore:
            return refusal(WireFault::TooShort, "\"" + std::string(format) + "\" needs at least " +
                                                    std::to_string(m.bytes) + " bytes, " +
                                                    std::to_string(bytes.size()) + " arrived");
        case TagMeasure::State::Complete: break;
    }
    if (m.bytes != bytes.size())
        return refusal(WireFault::WrongLength, "\"" + std::string(format) + "\" takes " + std::to_string(m.bytes) +
                                                   " bytes, " + std::to_string(bytes.size()) + " arrived");
    return TagMessage(std::string(format), std::move(fields));
}

std::int64_t TagMessage::number(std::size_t index) const {
    if (index >= m_fields.size() || m_fields[index].letter == 'p')
        throw std::out_of_range("TagMessage: field " + std::to_string(index) + " is not a number");
    return m_fields[index].number;
}

// The reference points into this message and must not outlive it.
const ByteArray& TagMessage::block(std::size_t index) const {
    if (index >= m_fields.size() || m_fields[index].letter != 'p')
        throw std::out_of_range("TagMessage: field " + std::to_string(index) + " is not a block");
    return m_fields[index].block;
}

ByteArray TagMessage::bytes() const {
    std::vector<TagArg> args;
    args.reserve(m_fields.size());
    // Iterating by reference matters: a block argument merely views the field's bytes, which must
    // last until pack returns.
    for (const Field& f : m_fields) {
        if (f.letter == 'p')
            args.emplace_back(f.block);
        else if (f.letter == 'f' || f.letter == 'D')
            args.emplace_back(static_cast<double>(f.number));
        else
            args.emplace_back(f.number);
    }
    return pack(m_format, args);
}

std::string TagMessage::describe() const {
    std::string text = "tag " + std::to_string(tag());
    // A message with nothing but its tag prints without brackets.
    if (m_fields.size() == 1) return text;
    text += " [";
    for (std::size_t i = 1; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        if (i > 1) text += ", ";
        text += f.letter;
        if (f.letter == 'p') {
            text += "(" + std::to_string(f.block.size()) + ")";
            if (!f.block.empty()) text += " " + f.block.hex(16);
        } else {
            text += " " + std::to_string(f.number);
        }
    }
    return text + "]";
}

}  // namespace korvane
