/*
 * Reads a crash log's raw backtrace and appends a readable copy, leaving the raw lines in place.
 * Symbolise collects the lines after the call stack heading, ParseLine turns them into module and
 * offset where it can, and AskAddr2line runs the tool once per module. Answers are tied to frames
 * by position alone, so order and line count must survive each step. The symbolised heading
 * doubles as the mark that a log is finished.
 */
#include "platform/system/CrashStack.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

extern char** environ;

namespace korvane::platform {

namespace {

constexpr std::string_view kStackHeading = "Call stack:";
constexpr std::string_view kSymbolisedHeading = "Symbolised call stack:";

// addr2line's answer, one line per address: "function at file:line", or "?? ??:0" for one its
// tables do not know.
std::vector<std::string> AskAddr2line(const std::string& module, const std::vector<std::uint64_t>& offsets) {
    std::vector<std::string> arguments{"addr2line", "-f", "-C", "-p", "-e", module};
    for (std::uint64_t offset : offsets) {
        std::ostringstream hex;
        hex << "0x" << std::hex << offset;
        arguments.push_back(hex.str());
    }
    // These pointers lead into the strings of arguments, so that vector must not change until the
    // child is spawned.
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the duplicate made here does not inherit that flag, so the
    // child keeps just its standard output.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, "addr2line", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[4096];
        // Ends at end of file, which comes only because the parent has closed its own write end.
        // Reading precedes waitpid, since a child blocked on a full pipe would never exit.
        for (;;) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (spawned == 0) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // With a line missing or extra, answers would land on the wrong frames, so the whole module's
    // output is dropped.
    if (lines.size() != offsets.size()) return {};
    return lines;
}

bool Known(const std::string& answer) { return !answer.starts_with("?? "); }

}  // namespace

std::optional<CrashStack::Frame> CrashStack::ParseLine(std::string_view line) {
    // module(+0xOFFSET)[0xADDRESS]
    const std::size_t open = line.find("(+0x");
    if (open == std::string_view::npos || open == 0) return std::nullopt;
    const std::size_t close = line.find(')', open);
    if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != '[') return std::nullopt;
    // In "app(+0x1f)[0x5]" open is 3 and close is 9, so the two characters from 7 on, "1f", give
    // offset 31. The "0x" is skipped because from_chars does not accept it.
    const std::string_view digits = line.substr(open + 4, close - open - 4);
    std::uint64_t offset = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), offset, 16);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return Frame{std::string(line.substr(0, open)), offset};
}

bool CrashStack::Symbolise(const std::filesystem::path& log) {
    std::ifstream in(log);
    if (!in) return false;
    std::vector<std::string> stack;
    bool inStack = false;
    for (std::string line; std::getline(in, line);) {
        if (line == kSymbolisedHeading) return false;  // done before
        if (line == kStackHeading) {
            inStack = true;
            continue;
        }
        if (inStack) stack.push_back(line);
    }
    in.close();
    if (stack.empty()) return false;

    // One addr2line per module, the frames in their order.
    std::map<std::string, std::vector<std::size_t>> framesOf;
    std::vector<std::optional<Frame>> frames;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        frames.push_back(ParseLine(stack[i]));
        if (frames.back()) framesOf[frames.back()->module].push_back(i);
    }
    std::vector<std::string> answers(stack.size());
    bool any = false;
    for (const auto& [module, indices] : framesOf) {
        std::vector<std::uint64_t> offsets;
        for (std::size_t i : indices) offsets.push_back(frames[i]->offset);
        const std::vector<std::string> lines = AskAddr2line(module, offsets);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (!Known(lines[k])) continue;
            answers[indices[k]] = lines[k];
            any = true;
        }
    }
    if (!any) return false;

    std::ofstream out(log, std::ios::app);
    out << kSymbolisedHeading << '\n';
    for (std::size_t i = 0; i < stack.size(); ++i)
        out << "#" << i << " " << (answers[i].empty() ? stack[i] : answers[i]) << '\n';
    out.flush();
    // The flush comes first so that a failed write shows in the stream's state.
    return static_cast<bool>(out);
}

}  // namespace korvane::platform
