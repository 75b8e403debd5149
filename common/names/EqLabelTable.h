#pragma once
// One label table of the four-band EQ page: the text DeskScreen shows for each control step
// 0..255 that DeskEngine sends. The screen never computes a gain or a frequency itself; the rows
// are made here, at compile time, by interpolating between anchor steps, and a few rows hold
// irregular texts that the console has always shown there.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace korvane {

class EqLabelTable {
public:
    enum class Kind {
        Gain,       // anchors in dB; "-18.0", " -0.1", "    0", " +9.8"
        Frequency,  // anchors in Hz; "   31", "  991", "1.00K", "10.0K"
    };
    struct Anchor {
        int step;
        std::int64_t value;
    };
    struct Irregular {
        int step;
        std::string_view text;
    };

    static constexpr std::size_t kSteps = 256;
    static constexpr std::size_t kMaxWidth = 5;

    // Anchors in ascending steps from 0 to 255.
    consteval EqLabelTable(Kind kind, std::size_t width, std::span<const Anchor> anchors,
                           std::span<const Irregular> irregular)
        : m_width(width) {
        if (width == 0 || width > kMaxWidth) fail();
        if (anchors.size() < 2 || anchors.front().step != 0 || anchors.back().step != kSteps - 1) fail();
        std::size_t segment = 0;
        for (std::size_t step = 0; step < kSteps; ++step) {
            while (anchors[segment + 1].step < static_cast<int>(step)) ++segment;
            const Anchor& a = anchors[segment];
            const Anchor& b = anchors[segment + 1];
            if (b.step <= a.step) fail();
            // value = a.value + (b.value - a.value) * (step - a.step) / (b.step - a.step), kept
            // as the exact fraction numerator / span.
            const std::int64_t span = b.step - a.step;
            const std::int64_t numerator = a.value * span + (b.value - a.value) * (static_cast<int>(step) - a.step);
            set(step, kind == Kind::Gain ? gainText(numerator, span) : frequencyText(numerator, span));
        }
        for (const Irregular& row : irregular) {
            if (row.step < 0 || row.step >= static_cast<int>(kSteps) || row.text.size() != width) fail();
            set(static_cast<std::size_t>(row.step), Text(row.text));
        }
    }

    static constexpr std::size_t size() { return kSteps; }
    constexpr std::size_t width() const { return m_width; }

    // nullopt for a step outside 0..255: the tables have no such row.
    template <std::integral Step>
    constexpr std::optional<std::string_view> find(Step step) const {
        if (!std::in_range<std::size_t>(step) || static_cast<std::size_t>(step) >= kSteps) return std::nullopt;
        return std::string_view(m_rows[static_cast<std::size_t>(step)].data(), m_width);
    }
    // The empty text for a step outside 0..255.
    template <std::integral Step>
    constexpr std::string_view operator[](Step step) const {
        return find(step).value_or(std::string_view{});
    }

private:
    // A right-aligned text being built; longer than kMaxWidth is a fault of the anchors.
    struct Text {
        std::array<char, kMaxWidth> chars{};
        std::size_t length = 0;
        constexpr Text() = default;
        constexpr explicit Text(std::string_view text) {
            for (const char c : text) push(c);
        }
        constexpr void push(char c) {
            if (length == kMaxWidth) fail();
            chars[length++] = c;
        }
        constexpr void number(std::int64_t value, std::size_t minDigits = 1) {
            std::array<char, 20> digits{};
            std::size_t count = 0;
            do {
                digits[count++] = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value > 0 || count < minDigits);
            while (count > 0) push(digits[--count]);
        }
    };

    // consteval evaluation stops here when a table is declared wrongly.
    static void fail() { throw "EqLabelTable: bad table"; }

    static constexpr std::int64_t floorDiv(std::int64_t n, std::int64_t d) {
        const std::int64_t q = n / d;
        return (n % d != 0 && (n < 0) != (d < 0)) ? q - 1 : q;
    }
    // numerator / span rounded half up (towards plus infinity on a tie) in units of `unit`.
    static constexpr std::int64_t roundHalfUp(std::int64_t numerator, std::int64_t span, std::int64_t unit) {
        return floorDiv(2 * numerator + unit * span, 2 * unit * span) * unit;
    }

    static constexpr Text gainText(std::int64_t numerator, std::int64_t span) {
        const std::int64_t tenths = roundHalfUp(numerator * 10, span, 1);
        Text text;
        if (tenths == 0) {
            text.push('0');
            return text;
        }
        const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
        text.push(tenths < 0 ? '-' : '+');
        text.number(magnitude / 10);
        text.push('.');
        text.number(magnitude % 10);
        return text;
    }

    static constexpr Text frequencyText(std::int64_t numerator, std::int64_t span) {
        Text text;
        if (numerator < 1000 * span) {
            text.number(floorDiv(numerator, span));
            return text;
        }
        std::int64_t hertz = roundHalfUp(numerator, span, 10);
        if (hertz >= 10000) hertz = roundHalfUp(numerator, span, 100);
        text.number(hertz / 1000);
        text.push('.');
        if (hertz < 10000) {
            text.number(hertz % 1000 / 10, 2);
        } else {
            text.number(hertz % 1000 / 100);
        }
        text.push('K');
        return text;
    }

    constexpr void set(std::size_t step, const Text& text) {
        if (text.length > m_width) fail();
        auto& row = m_rows[step];
        const std::size_t pad = m_width - text.length;
        for (std::size_t i = 0; i < pad; ++i) row[i] = ' ';
        for (std::size_t i = 0; i < text.length; ++i) row[pad + i] = text.chars[i];
    }

    std::array<std::array<char, kMaxWidth>, kSteps> m_rows{};
    std::size_t m_width;
};

}  // namespace korvane
