// What the process table reads of other processes in /proc: a process's stat line, its
// environment block and the machine's processor times.
//  - stat: the fields come from after the command's last closing parenthesis, so a command of
//    any bytes (blanks, parentheses, digits, line breaks) never shifts them: a line the target
//    builds gives back its state, flags and environment start; any line gives a state without
//    blanks, or nothing when no field follows the parenthesis;
//  - environment: a value found is the rest of the first entry that begins "name=", up to its
//    NUL; nothing when no entry does (a longer name that begins with the name does not count);
//  - processor times: busy never above the total for counts the kernel can reach.
//
// Input: byte 0 picks the reader, the rest is taken apart by it.

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/process/ProcessTable.h"
#include "testkit/fixtures/FuzzCheck.h"

using korvane::platform::ProcessTable;

namespace {

std::string_view View(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void Stat(korvane::fuzz::InputReader& input) {
    // A line as the kernel writes it, around a command of any bytes.
    const std::string command(View(input.take(input.byte() % 32)));
    const char state = "RSDZTtXI"[input.byte() % 8];
    const unsigned long flags = input.u32();
    const unsigned long envStart = input.u32();
    const int fields = 40 + input.byte() % 20;
    std::string line = "1234 (" + command + ") " + state;
    for (int field = 4; field <= fields; ++field) {
        line += ' ';
        line += field == 9 ? std::to_string(flags) : field == 50 ? std::to_string(envStart) : std::to_string(field);
    }
    line += '\n';
    const auto built = ProcessTable::parseStat(line);
    FUZZ_CHECK(built.has_value(), "a whole line read as nothing");
    FUZZ_CHECK(built->state == std::string(1, state), "state %s for %c", built->state.c_str(), state);
    FUZZ_CHECK(built->flags == flags, "the flags moved");
    FUZZ_CHECK(fields >= 50 ? built->envStart == envStart : !built->envStart.has_value(), "the environment start moved");

    const std::string_view raw = View(input.rest());
    const auto any = ProcessTable::parseStat(raw);
    const std::size_t close = raw.rfind(')');
    const bool fieldAfter =
        close != std::string_view::npos && raw.substr(close + 1).find_first_not_of(" \n") != std::string_view::npos;
    FUZZ_CHECK(any.has_value() == fieldAfter, "a line read %s", any ? "without a field" : "as nothing");
    if (any) FUZZ_CHECK(!any->state.empty() && any->state.find_first_of(" \n") == std::string::npos, "a state with blanks");
}

void Environment(korvane::fuzz::InputReader& input) {
    const std::string name(View(input.take(input.byte() % 16)));
    const std::string_view block = View(input.rest());
    if (name.empty()) return;  // no caller looks for an empty name
    const auto value = ProcessTable::environmentValue(block, name);
    // The first entry that begins "name=", by walking the entries anew.
    std::optional<std::string_view> first;
    std::size_t start = 0;
    while (start < block.size() && !first) {
        std::size_t end = block.find('\0', start);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view entry = block.substr(start, end - start);
        if (entry.starts_with(name + "=")) first = entry.substr(name.size() + 1);
        start = end + 1;
    }
    FUZZ_CHECK(value.has_value() == first.has_value(), "the name %s", value ? "found where no entry has it" : "missed");
    if (value) {
        FUZZ_CHECK(*value == *first, "not the first entry's value");
        FUZZ_CHECK(value->find('\0') == std::string_view::npos, "a value across entries");
        FUZZ_CHECK(value->data() >= block.data() && value->data() + value->size() <= block.data() + block.size(),
                   "a value outside the block");
    }
}

void CpuTimes(korvane::fuzz::InputReader& input) {
    std::string text = "cpu ";
    const int fields = input.byte() % 12;
    for (int i = 0; i < fields; ++i) text += " " + std::to_string(input.u32());
    text += "\ncpu0 1 2 3 4\n";
    const auto built = ProcessTable::parseCpuTimes(text);
    FUZZ_CHECK(built.has_value() == (fields >= 4), "%d counts read %s", fields, built ? "as times" : "as nothing");
    if (built) FUZZ_CHECK(built->busy <= built->total, "busy %llu of %llu", static_cast<unsigned long long>(built->busy),
                          static_cast<unsigned long long>(built->total));
    static_cast<void>(ProcessTable::parseCpuTimes(View(input.rest())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvane::fuzz::InputReader input(data, size);
    switch (input.byte() % 3) {
        case 0: Stat(input); break;
        case 1: Environment(input); break;
        default: CpuTimes(input); break;
    }
    return 0;
}
