// Q290 preamplifier units on a simulated serial line, in the current suite root: listens on
// dev/COMn and answers PreampLink as up to 16 units do. Prints "frame <hex>" for every frame it
// reads; standard input: "add <unit>", "remove <unit>", "silent <unit>", "speak <unit>",
// "levels <unit> <a> <b> <c> <d>", "changed <unit>". Runs until SIGTERM, SIGINT or SIGHUP.
//
//   korvane-preamp-units --com N [--unit U]...

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

#include "common/wire/ByteArray.h"
#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StdinLines.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/preamp/PreampUnitLine.h"

namespace {

// Takes the whole text or nothing: end must have moved past the start, which refuses an empty
// text, and must stand at the final null, which refuses "7x". "15" passes and "16" does not. On a
// refusal unit keeps the value it had.
bool ParseUnit(const std::string& text, int& unit) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < 0 || value > 15) return false;
    unit = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-preamp-units --com N [--unit U]...\n"
        "  Q290 preamplifier units (0-15) on the simulated serial line dev/COMN of the suite root: prints\n"
        "  \"frame <hex>\" for each frame read; standard input: add U, remove U, silent U, speak U,\n"
        "  levels U a b c d, changed U; until SIGTERM, SIGINT or SIGHUP\n");
    if (commandLine.helpAsked()) return commandLine.help();
    int com = 0;
    std::vector<int> units;
    const auto& arguments = commandLine.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        int unit = 0;
        // The value is looked at before i moves, so a missing or out-of-range one falls through to
        // the refusal with the option's own name. Text that is no number reads as 0 and is refused
        // too.
        if (arguments[i] == "--com" && i + 1 < arguments.size() && std::atoi(arguments[i + 1].c_str()) >= 1 &&
            std::atoi(arguments[i + 1].c_str()) <= 254) {
            com = std::atoi(arguments[++i].c_str());
        } else if (arguments[i] == "--unit" && i + 1 < arguments.size() && ParseUnit(arguments[i + 1], unit)) {
            units.push_back(unit);
            ++i;
        } else {
            return commandLine.refuseArgument(arguments[i]);
        }
    }
    // Accepted values start at 1, so 0 can only mean that the option was not given.
    if (com == 0) return commandLine.refuseArgument("(no --com)");
    // Made before the line and the threads below, so that threads started later inherit the
    // blocked signals.
    korvane::testkit::StopSignals stopSignals;
    korvane::testkit::PreampUnitLine line(com);
    for (const int unit : units) line.units().AddUnit(unit);
    std::mutex printing;
    const auto say = [&](const std::string& text) {
        std::lock_guard lock(printing);
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    };
    // Declared after line, printing and say, which the handler uses by reference, so it is
    // destroyed before them.
    korvane::testkit::StdinLines input([&](const std::string& text) {
        std::istringstream words(text);
        std::string verb;
        std::string unitText;
        words >> verb >> unitText;
        int unit = 0;
        // The unit is checked before the verb, so a verb alone is answered with "?", while an
        // empty line gets no answer.
        if (!ParseUnit(unitText, unit)) {
            if (!text.empty()) say("? " + text);
            return;
        }
        if (verb == "add") {
            line.units().AddUnit(unit);
        } else if (verb == "remove") {
            line.units().RemoveUnit(unit);
        } else if (verb == "silent" || verb == "speak") {
            line.units().SetSilent(unit, verb == "silent");
        } else if (verb == "changed") {
            line.units().SetNextPollCode(unit, 0x46);
        } else if (verb == "levels") {
            korvane::testkit::PreampUnitSimulator::Levels levels{};
            for (auto& level : levels) {
                int value = -1;
                // All four values are read before SetLevels is called: "levels 3 10 20 200 40"
                // stops at 200 and unit 3 keeps its levels.
                if (!(words >> value) || value < 0 || value > 127) {
                    say("? " + text);
                    return;
                }
                level = static_cast<std::uint8_t>(value);
            }
            line.units().SetLevels(unit, levels);
        } else {
            say("? " + text);
            return;
        }
        // Reached only when the verb and its values were understood.
        say("ok");
    });
    say("listening on COM" + std::to_string(com));
    std::atomic<bool> done{false};
    std::thread printer([&] {
        std::size_t shown = 0;
        while (!done) {
            const auto frames = line.units().Frames();
            // shown counts the frames already printed and lasts across rounds: with 3 shown and 5
            // in the list, indexes 3 and 4 are printed. This relies on the list only growing at
            // its end.
            for (; shown < frames.size(); ++shown)
                say("frame " + korvane::hexBytes(frames[shown].bytes, frames[shown].bytes.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    stopSignals.wait();
    // Must come before the join, which would otherwise wait forever; the printer sees it after its
    // current sleep, at most about 100 ms.
    done = true;
    printer.join();
    return 0;
}
