// The desktop notifier's stand-in, installed as "VelkToast" where the launcher looks for it:
// takes the notifier's arguments and appends them, one call per line, to
// <suite root>/log/VelkToast.calls, so tests read what the launcher asked to show.

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/process/CommandLine.h"
#include "platform/system/SuiteRoot.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-notifier-stub [-t TITLE] [-m MESSAGE] [-p PICTURE] [-silent] [-appID ID]\n"
    "The desktop notifier's stand-in: appends its arguments (joined by '|') as one line to\n"
    "<suite root>/log/VelkToast.calls.\n";

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    const std::set<std::string> withValue{"-t", "-m", "-p", "-appID"};
    const auto& arguments = line.arguments();
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word != "-silent" && (!withValue.count(word) || i + 1 >= arguments.size())) return line.refuseArgument(word);
        joined += (joined.empty() ? "" : "|") + word;
        if (withValue.count(word)) joined += "|" + arguments[++i];
    }
    const auto folder = korvane::platform::SuiteRoot::path() / "log";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "VelkToast.calls", std::ios::app) << joined << "\n";
    return 0;
}
