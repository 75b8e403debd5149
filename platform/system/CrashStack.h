#pragma once
// The call stack of a crash log made readable. The crash handler writes the stack as the C
// library's backtrace gives it (module, offset, address: "/path/DeskEngine(+0x4a2f1)[0x55...]"),
// since nothing more is safe in a signal handler. Once the crashed program has ended, the
// reporting process (CrashReport) asks addr2line for each frame's function, file and line from
// the module's line tables and appends them to the log, under "Symbolised call stack:".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform {

class CrashStack {
public:
    struct Frame {
        std::string module;
        std::uint64_t offset = 0;  // within the module, as its line tables count
    };

    // The frame of one backtrace line that names its module and an offset in it; none for a
    // line without them (a frame already named by its symbol, a line of another kind).
    static std::optional<Frame> ParseLine(std::string_view line);

    // Appends the symbolised stack to the crash log; false when the log has no call stack, no
    // frame could be symbolised (addr2line missing, a module without line tables) or it cannot
    // be written.
    static bool Symbolise(const std::filesystem::path& log);
};

}  // namespace korvane::platform
