#include "platform/process/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace korvane::platform {

CommandLine::CommandLine(int argc, const char* const* argv, std::string usage) : m_Usage(std::move(usage)) {
    if (argc > 0 && argv[0] != nullptr) m_Program = std::filesystem::path(argv[0]).filename().string();
    for (int i = 1; i < argc; ++i) m_Arguments.emplace_back(argv[i]);
}

bool CommandLine::helpAsked() const {
    return std::any_of(m_Arguments.begin(), m_Arguments.end(),
                       [](const std::string& argument) { return argument == "--help" || argument == "-h"; });
}

int CommandLine::help() const {
    std::fwrite(m_Usage.data(), 1, m_Usage.size(), stdout);
    std::fflush(stdout);
    return 0;
}

int CommandLine::refuse(std::string_view reason) const {
    const std::string text = m_Program + ": " + std::string(reason) + "\n" + m_Usage;
    std::fwrite(text.data(), 1, text.size(), stderr);
    return kRefused;
}

int CommandLine::refuseArgument(std::string_view argument) const {
    return refuse("unknown argument \"" + std::string(argument) + "\" (--help shows the usage)");
}

}  // namespace korvane::platform
