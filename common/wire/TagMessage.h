#pragma once
// A tag message: one tag number byte followed by fields laid out by a format string of items
// "%" + letter: b 8 bits, s 16 bits, d 32 bits, f and D a number truncated toward zero and sent
// as a 32-bit int, p a raw block. Little-endian, no padding, no separators. The unit of the
// automation link and of the console-link protocols.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/wire/ByteArray.h"
#include "common/wire/WireResult.h"

namespace korvane {

// One argument handed to the packer: an integer (b, s, d), a floating value (f, D) or a block (p).
// A block argument refers to the caller's bytes, which must live until the pack call returns.
class TagArg {
public:
    enum class Kind : std::uint8_t { Integer, Floating, Block };

    template <std::integral I>
    TagArg(I value) : m_kind(Kind::Integer), m_integer(static_cast<std::int64_t>(value)) {}
    TagArg(float value) : m_kind(Kind::Floating), m_floating(value) {}
    TagArg(double value) : m_kind(Kind::Floating), m_floating(value) {}
    TagArg(std::span<const std::uint8_t> block) : m_kind(Kind::Block), m_block(block) {}
    TagArg(const ByteArray& block) : m_kind(Kind::Block), m_block(block.span()) {}

    Kind kind() const { return m_kind; }
    std::int64_t integer() const { return m_integer; }
    double floating() const { return m_floating; }
    std::span<const std::uint8_t> block() const { return m_block; }

private:
    Kind m_kind;
    std::int64_t m_integer = 0;
    double m_floating = 0;
    std::span<const std::uint8_t> m_block;
};

// How a reader knows the size of a p block: a fixed size, or a count carried by an earlier
// integer field of the same message (field 0 is the tag byte) times the size of one element.
struct TagBlockSize {
    enum class Kind : std::uint8_t { Fixed, Counted };

    Kind kind = Kind::Fixed;
    std::uint32_t bytes = 0;
    std::uint8_t countField = 0;
    std::uint16_t unit = 1;
    // A count below 1 means an empty block; otherwise a negative count refuses the message.
    bool emptyWhenNotPositive = false;
    // The largest count the field may hold (0: only kMaxTagBlockBytes limits it); a larger one
    // refuses the message.
    std::uint32_t maxCount = 0;
    // When emptyMask is not 0: the block is empty whenever the earlier integer field emptyField
    // has a bit of emptyMask set (the data went another way), whatever the count says.
    std::uint8_t emptyField = 0;
    std::uint32_t emptyMask = 0;

    static constexpr TagBlockSize fixed(std::uint32_t size) { return {Kind::Fixed, size, 0, 1, false}; }
    static constexpr TagBlockSize counted(std::uint8_t field, std::uint16_t unit = 1) {
        return {Kind::Counted, 0, field, unit, false};
    }
    static constexpr TagBlockSize countedOrEmpty(std::uint8_t field, std::uint16_t unit = 1) {
        return {Kind::Counted, 0, field, unit, true};
    }
    // The same rule with a largest count.
    constexpr TagBlockSize atMost(std::uint32_t count) const {
        TagBlockSize limited = *this;
        limited.maxCount = count;
        return limited;
    }
    constexpr TagBlockSize emptyWhen(std::uint8_t field, std::uint32_t mask) const {
        TagBlockSize rule = *this;
        rule.emptyField = field;
        rule.emptyMask = mask;
        return rule;
    }
};

// No block of a tag message may claim more than one shared-memory channel holds, so a corrupt
// count can never make a reader wait for or allocate gigabytes. The automation link and the PC
// client link carry larger blocks (a desk setup, a generic command's data), read in pieces: their
// readers take blocks up to kMaxStreamedTagBlockBytes, far above anything their peers send.
inline constexpr std::size_t kMaxTagBlockBytes = 0x20000;
inline constexpr std::size_t kMaxStreamedTagBlockBytes = std::size_t{64} << 20;

// Where a reader of a byte stream stands after the bytes it has so far.
struct TagMeasure {
    enum class State : std::uint8_t { NeedMore, Complete, Refused };
    State state;
    // NeedMore: the message needs at least this many bytes; Complete: its exact size; Refused
    // for a block above the limit: where that block ends.
    std::size_t bytes;
    WireError error;  // Refused only
    // Refused for a block above the limit, wherever it stands: the fields before it give its
    // size (blockBytes, ending at bytes), so a reader can pass over it and measure on (see
    // measure's blocksPassed) to skip the whole message.
    bool oversized = false;
    std::size_t blockBytes = 0;
};

class TagMessage {
public:
    // A field as it stands on the wire: b reads back as 0..255, s as a signed 16-bit number,
    // d, f and D as signed 32-bit numbers; p as its bytes.
    struct Field {
        char letter;
        std::int64_t number = 0;
        ByteArray block;

        bool operator==(const Field&) const = default;
    };

    // Packs a message. The first argument is the tag number (every format starts with "%b").
    // Arguments that do not match the format's items throw std::invalid_argument: that is a
    // fault of the sending code, never of received data.
    static ByteArray pack(std::string_view format, std::initializer_list<TagArg> args);
    static ByteArray pack(std::string_view format, std::span<const TagArg> args);

    // Reads exactly one message from bytes. blocks gives the size rule of each p item in order.
    // A message shorter or longer than its format says is refused.
    static WireResult<TagMessage> unpack(std::string_view format, std::span<const std::uint8_t> bytes,
                                         std::span<const TagBlockSize> blocks,
                                         std::size_t maxBlockBytes = kMaxTagBlockBytes);

    // For readers of a stream: how many bytes the message starting at prefix needs. The first
    // blocksPassed blocks above the limit are taken as read past: their bytes are not in prefix.
    static TagMeasure measure(std::string_view format, std::span<const std::uint8_t> prefix,
                              std::span<const TagBlockSize> blocks, std::size_t maxBlockBytes = kMaxTagBlockBytes,
                              std::size_t blocksPassed = 0);

    // The item letters of a format, in order ("%b%s%p" gives "bsp"). A format whose first item
    // is not b throws std::invalid_argument.
    static std::string items(std::string_view format);

    std::uint8_t tag() const { return static_cast<std::uint8_t>(m_fields.front().number); }
    const std::string& format() const { return m_format; }
    const std::vector<Field>& fields() const { return m_fields; }
    // Field i in format order; field 0 is the tag. A wrong index or kind throws std::out_of_range.
    std::int64_t number(std::size_t index) const;
    const ByteArray& block(std::size_t index) const;

    // The message's bytes again.
    ByteArray bytes() const;

    // "tag 7 [s 291, d -1, p(6) 01 02 03 04 05 06]"
    std::string describe() const;

    bool operator==(const TagMessage&) const = default;

private:
    TagMessage(std::string format, std::vector<Field> fields) : m_format(std::move(format)), m_fields(std::move(fields)) {}

    std::string m_format;
    std::vector<Field> m_fields;
};

// f and D fields: the value truncated toward zero; NaN and values outside the 32-bit range give
// the processor's "integer indefinite" value INT32_MIN, which stored files and peers expect.
std::int32_t truncateToInt32(double value);

}  // namespace korvane
