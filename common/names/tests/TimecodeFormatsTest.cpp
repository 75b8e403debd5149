/*
 * Checks the printf formats that the timecode display uses for each mode, and the default texts of
 * the timecode settings. A format is looked up by mode, its conversions are counted against the
 * fields of the case, and only then is it used to print them. That order matters because snprintf
 * relies on the format and its arguments agreeing.
 */
#include "common/names/TimecodeFormats.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using korvane::TimecodeDisplayFormat;

namespace {

// Formats with a format taken from the table, as the timecode display does. The table's formats
// are printf formats of ints; the argument count per mode is part of what this checks.
std::string format(std::string_view fmt, const std::vector<int>& args) {
    // Copied because a string_view need not end in a null character, which snprintf requires.
    const std::string f(fmt);
    char buffer[64] = {};
    // Stays negative when there are no fields or more than five, so such a call returns the error
    // text.
    int written = -1;
    switch (args.size()) {
        case 1: written = std::snprintf(buffer, sizeof buffer, f.c_str(), args[0]); break;
        case 2: written = std::snprintf(buffer, sizeof buffer, f.c_str(), args[0], args[1]); break;
        case 3: written = std::snprintf(buffer, sizeof buffer, f.c_str(), args[0], args[1], args[2]); break;
        case 4: written = std::snprintf(buffer, sizeof buffer, f.c_str(), args[0], args[1], args[2], args[3]); break;
        case 5:
            written = std::snprintf(buffer, sizeof buffer, f.c_str(), args[0], args[1], args[2], args[3], args[4]);
            break;
    }
    return written < 0 ? "<error>" : std::string(buffer);
}

// Counts the arguments a format asks for; %02d:%02d %02d gives 3.
std::size_t conversions(std::string_view fmt) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i)
        if (fmt[i] == '%') {
            // A doubled percent sign prints one and takes no argument, so both characters are
            // skipped.
            if (i + 1 < fmt.size() && fmt[i + 1] == '%') ++i;
            else ++count;
        }
    return count;
}

TEST(TimecodeFormats, EachModeShowsItsFields) {
    const struct {
        int mode;
        bool quarterFrames;
        std::vector<int> fields;
        std::string_view shown;
    } cases[] = {
        {0, false, {12, 34, 5}, "12:34 05"},
        {1, false, {1, 12, 34}, "01:12:34"},
        {1, true, {1, 12, 34}, "01:12:34"},  // only mode 3 has a quarter-frame form
        {2, false, {12, 34}, "12:34"},
        {3, false, {1, 12, 34, 5}, "01:12:34 05"},
        {3, true, {1, 12, 34, 5, 2}, "01:12:34 05.2"},
        {4, false, {123, 7}, "00123.07"},
        {4, false, {123, std::abs(-7)}, "00123.07"},  // frames shown without their sign
        {5, false, {123}, "00123"},
    };
    for (const auto& c : cases) {
        const std::string_view fmt = TimecodeDisplayFormat(c.mode, c.quarterFrames);
        // Has to stop the test on a mismatch: printing with fewer arguments than conversions is
        // undefined behaviour.
        ASSERT_EQ(conversions(fmt), c.fields.size()) << "mode " << c.mode;
        EXPECT_EQ(format(fmt, c.fields), c.shown) << "mode " << c.mode;
    }
}

TEST(TimecodeFormats, NoFormatOutsideTheModes) {
    // The modes run from 0 to 5, so -1 and 6 lie just outside on either side.
    for (const int mode : {-1, 6, 100}) {
        EXPECT_EQ(TimecodeDisplayFormat(mode, false), "") << mode;
        EXPECT_EQ(TimecodeDisplayFormat(mode, true), "") << mode;
    }
}

TEST(TimecodeFormats, DefaultsReadAsDecimalNumbersInSettingOrder) {
    std::vector<int> values;
    for (const auto& setting : korvane::TimecodeSettingDefaults) {
        int value = -1;
        const std::string_view text = setting.defaultText;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Checking the end pointer rejects trailing characters, since from_chars stops at the
        // first non-digit and still reports success.
        ASSERT_TRUE(error == std::errc{} && end == text.data() + text.size()) << setting.valueName;
        values.push_back(value);
    }
    // Compared as a list, so swapping two settings fails even if each default is still a valid
    // number.
    EXPECT_EQ(values, (std::vector<int>{24, 16, 0, 30, 30}));
}

}  // namespace
