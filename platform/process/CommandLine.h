#pragma once
// How every program of the suite reads its command line, before it touches a device, a port
// or the suite's files: "--help" (or "-h") prints its usage to standard output and the
// program ends with 0; an argument it does not know prints a message naming the argument and
// the usage to standard error, and the program ends with kRefused. Each program checks its own
// switches first (MixEngine's "/debug" and "/reg", a simulator's desk file ...) and hands
// anything else to refuse.

#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

class CommandLine {
public:
    static constexpr int kRefused = 2;

    // usage: the whole text "--help" prints, starting with "usage: <program> ..." and ending
    // with a line end.
    CommandLine(int argc, const char* const* argv, std::string usage);

    // The arguments after the program's name.
    const std::vector<std::string>& arguments() const { return m_Arguments; }
    // True when one of the arguments is "--help" or "-h": the program answers with help().
    bool helpAsked() const;

    // Prints the usage to standard output; returns 0, the program's exit code.
    int help() const;
    // Prints "<program>: <reason>" and the usage to standard error; returns kRefused.
    int refuse(std::string_view reason) const;
    // refuse for an argument the program does not know.
    int refuseArgument(std::string_view argument) const;

private:
    std::string m_Program;
    std::vector<std::string> m_Arguments;
    std::string m_Usage;
};

}  // namespace korvane::platform
