// CrashReport --pid <pid> --thread <thread id> --program <executable> --logs <folder>: the crash
// report of a program that has crashed, started by its crash handler. Waits until the program
// has ended (its crash log is then complete), finds the log and makes the report under the
// program's name (see deskengine/base/CrashReport.h). The operator is asked in a message box
// where a display exists, else the machine's setting answers (CHeadlessCrashQuestion). Exits 0
// after a report, 2 on bad arguments.

#include <QApplication>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/ProgramName.h"
#include "deskengine/base/CrashReport.h"
#include "deskengine/shell/HeadlessCrashQuestion.h"
#include "deskengine/shell/MessageBoxCrashQuestion.h"
#include "platform/process/CommandLine.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/CrashStack.h"

using namespace korvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The crashed program's handler ends it within seconds, however its log went.
constexpr auto kProgramEndPatience = 30s;

constexpr const char* kUsage =
    "usage: CrashReport --pid <pid> --thread <thread id> --program <executable> --logs <folder>\n"
    "The report of a program that has crashed; the crashing program's handler starts it.\n";

const char* outcomeText(CrashOutcome outcome) {
    switch (outcome) {
        case CrashOutcome::ProgramRestarted: return "program restarted";
        case CrashOutcome::RestartFailed: return "program could not be restarted";
        case CrashOutcome::ProgramLeftEnded: return "program left ended";
        case CrashOutcome::SuiteRestartRequested: return "suite restart requested";
    }
    return "?";
}

// A process or thread number as given: decimal digits only, from 1 to the largest a pid_t holds.
// One that does not fit is refused, never cut down to another process's number.
std::optional<pid_t> processNumber(const std::string& text) {
    pid_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value <= 0) return std::nullopt;
    return value;
}

std::string numberRefusal(const std::string& option, const std::string& text) {
    return option + " takes a whole number from 1 to " + std::to_string(std::numeric_limits<pid_t>::max()) +
           ", not \"" + text + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    const platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    const auto usage = [&line] { return line.refuse("needs --pid, --thread, --program and --logs, each once"); };
    std::map<std::string, std::string> options;
    const std::vector<std::string>& arguments = line.arguments();
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& name = arguments[i];
        if (name != "--pid" && name != "--thread" && name != "--program" && name != "--logs")
            return line.refuseArgument(name);
        if (i + 1 == arguments.size()) return line.refuse("no value for " + name);
        if (!options.emplace(name, arguments[i + 1]).second) return line.refuse(name + " given twice");
    }
    if (options.size() != 4) return usage();
    const std::optional<pid_t> pid = processNumber(options["--pid"]);
    if (!pid) return line.refuse(numberRefusal("--pid", options["--pid"]));
    const std::optional<pid_t> thread = processNumber(options["--thread"]);
    if (!thread) return line.refuse(numberRefusal("--thread", options["--thread"]));
    const fs::path program = options["--program"];
    const fs::path logs = options["--logs"];
    const std::string name = platform::ProcessTable::imageName(program.filename().string());
    // The report is the crashed program's: its event-log entry goes under that program's name.
    ProgramName::set(name);

    try {
        if (!platform::ProcessTable::waitForExit(*pid, kProgramEndPatience)) {
            std::fprintf(stderr, "CrashReport: %s (%d) has not ended; reporting anyway\n", name.c_str(), *pid);
        }
        const std::time_t now = std::time(nullptr);
        std::tm today{};
        ::localtime_r(&now, &today);
        const fs::path log = CCrashReport::FindLog(logs, name, *thread, now)
                                 .value_or(logs / CCrashReport::LogFileName(name, *thread, today));
        // The handler could only write the stack's raw addresses; the program has ended now.
        platform::CrashStack::Symbolise(log);
        std::unique_ptr<QApplication> app;
        std::unique_ptr<CCrashQuestion> question;
        if (CMessageBoxCrashQuestion::CanAsk()) {
            app = std::make_unique<QApplication>(argc, argv);
            question = std::make_unique<CMessageBoxCrashQuestion>();
        } else {
            question = std::make_unique<CHeadlessCrashQuestion>();
        }
        const CrashOutcome outcome = CCrashReport(program, log).HandleProgramCrash(*question);
        std::fprintf(stderr, "CrashReport: %s crashed (log %s): %s\n", name.c_str(), log.c_str(),
                     outcomeText(outcome));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "CrashReport: %s\n", e.what());
        return 1;
    }
    return 0;
}
