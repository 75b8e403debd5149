// console-sim's command lines: any text gives a command whose every value lies in its range (a
// panel inside the desk's grid, strips and faders 0-7, positions, buttons and bits that fit their
// bytes), or a ConsoleSimCommandError with a text to answer; the words may be split by any run of
// blanks or tabs and give the same command.

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>
#include <string_view>

#include "common/names/PanelNames.h"
#include "testkit/console/ConsoleSimCommand.h"
#include "testkit/fixtures/FuzzCheck.h"

// Parses the input once, checks the result's ranges, then splits the line on its own and compares
// the numbers with the words they came from, and last parses a re-spaced copy that must give an
// equal command. A refused or blank line ends the run early, so the later steps see only accepted
// commands. Just ConsoleSimCommandError counts as a refusal: another exception type leaves the
// function and stops the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    using testkit::ConsoleSimCommand;
    using Kind = ConsoleSimCommand::Kind;
    // The input has no terminating zero and may hold zero bytes, so the view carries its length.
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    ConsoleSimCommand command;
    try {
        command = ConsoleSimCommand::parse(line);
    } catch (const testkit::ConsoleSimCommandError& e) {
        FUZZ_CHECK(std::string_view(e.what()).size() > 0, "an error without a text");
        return 0;
    }
    if (command.kind == Kind::None) {
        // These are the blanks the splitter below uses, and the two sets must agree. A newline is
        // not among them, so a line holding one may not come back as None.
        FUZZ_CHECK(line.find_first_not_of(" \t\r\v\f") == std::string_view::npos, "words taken as an empty line");
        return 0;
    }
    FUZZ_CHECK(command.panel.id < ChannelRangeNames.size() && command.panel.type < PanelTypeNames.size(),
               "panel (%d, %d) outside the grid", command.panel.id, command.panel.type);
    FUZZ_CHECK(command.strip >= 0 && command.strip <= 7, "strip or fader %d", command.strip);
    FUZZ_CHECK(command.button >= 0 && command.button <= 255, "button %d", command.button);
    FUZZ_CHECK(command.result >= 0 && command.result <= 255, "result %d", command.result);
    if (command.kind == Kind::Fader)
        FUZZ_CHECK(command.position >= 0 && command.position <= ConsoleSimCommand::kMaxPosition, "position %d",
                   command.position);
    // Both readings of a 16-bit word pass: -1 and 65535 are each in range.
    if (command.kind == Kind::Init)
        FUZZ_CHECK(command.position >= -32768 && command.position <= 65535, "init position %d", command.position);
    // A touch line has no type word, its second number being the strip, so the type must come out
    // as 0.
    if (command.kind == Kind::Touch) FUZZ_CHECK(command.panel.type == 0, "a touch on panel type %d", command.panel.type);

    // Each number is the one its word says (strtoll's reading), never one cut to fit.
    std::vector<std::string> words;
    {
        std::string word;
        for (const char c : line) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        // The last word has no blank after it to push it.
        if (!word.empty()) words.push_back(word);
    }
    const auto said = [&](std::size_t at) {
        FUZZ_CHECK(at < words.size(), "no word %zu", at);
        // strtoll sets errno on overflow but never clears it, so an old error would fail a good
        // word.
        errno = 0;
        char* end = nullptr;
        // Base 0 reads 0x10 as 16 and 010 as 8. The end check below then refuses a word read only
        // in part, such as 12x.
        const long long value = std::strtoll(words[at].c_str(), &end, 0);
        FUZZ_CHECK(errno == 0 && end == words[at].c_str() + words[at].size(), "word %zu taken as a number", at);
        return value;
    };
    const auto same = [&](std::size_t at, long long field, const char* what) {
        // Compared as long long: were 256 cut to a byte, the field would hold 0 and differ from
        // the word.
        FUZZ_CHECK(said(at) == field, "%s %lld taken for %s", what, field, words[at].c_str());
    };
    // Word 0 is the command's name, so the numbers start at word 1.
    if (command.kind != Kind::Touch) {
        same(1, command.panel.id, "panel ID");
        // A FireWire status names the converter panel by its ID alone: its second word is a status.
        if (command.kind != Kind::FireWire) same(2, command.panel.type, "panel type");
    }
    switch (command.kind) {
    case Kind::Press:
    case Kind::Release:
        same(3, command.strip, "strip");
        same(4, command.button, "button");
        break;
    case Kind::Fader:
        same(3, command.strip, "fader");
        same(4, command.position, "position");
        break;
    case Kind::Touch:
        same(1, command.panel.id, "panel ID");
        same(2, command.strip, "strip");
        break;
    case Kind::Init:
        same(3, command.strip, "strip");
        same(4, command.position, "init position");
        same(5, command.switchBits, "switch bits");
        break;
    case Kind::Calibrate:
        same(3, command.result, "result");
        // Name, ID, type and result take words 0 to 3: six words must give two values, from words
        // 4 and 5. Adding 4 on the left avoids an unsigned wrap on a short line.
        FUZZ_CHECK(command.values.size() + 4 == words.size(), "%zu values of %zu words", command.values.size(),
                   words.size());
        for (std::size_t i = 0; i < command.values.size(); ++i) same(4 + i, command.values[i], "value");
        break;
    case Kind::Reply: {
        same(3, command.subType, "command");
        // A channel of -1 means none was given, and the bytes start at word 4; otherwise they
        // start one later. Seven words thus hold three bytes without a channel and two with one.
        const std::size_t first = command.channel >= 0 ? 5 : 4;
        FUZZ_CHECK(command.channel >= -1 && command.channel <= 255, "reply channel %d", command.channel);
        FUZZ_CHECK(command.bytes.size() + first == words.size(), "%zu reply bytes of %zu words", command.bytes.size(),
                   words.size());
        for (std::size_t i = 0; i < command.bytes.size(); ++i) same(first + i, command.bytes[i], "reply byte");
        break;
    }
    case Kind::Knob:
        same(3, command.button, "knob");
        same(4, command.result, "action");
        // The result field carries the action and position the speed; the action's lower bound was
        // checked above.
        FUZZ_CHECK(command.result <= 3 && command.position >= 0 && command.position <= 15, "knob action %d speed %d",
                   command.result, command.position);
        break;
    case Kind::Pot:
        same(3, command.channel, "channel");
        same(4, command.button, "pot");
        same(5, command.position, "value");
        FUZZ_CHECK(command.position >= 0 && command.position <= 255, "pot value %d", command.position);
        break;
    // Kinds without a case, FireWire among them, get only the shared checks above and the
    // re-spacing below.
    default:
        break;
    }

    // The same words, split another way.
    std::string respaced = "\t ";
    // Only spaces grow, each into a space, a tab and a space, so no word is joined or cut.
    for (const char c : line) respaced += c == ' ' ? std::string(" \t ") : std::string(1, c);
    respaced += " \t";
    ConsoleSimCommand again;
    try {
        again = ConsoleSimCommand::parse(respaced);
    } catch (const testkit::ConsoleSimCommandError& e) {
        FUZZ_CHECK(false, "refused once split another way: %s", e.what());
    }
    // Equality also covers fields that no word was compared with above.
    FUZZ_CHECK(again == command, "another command once split another way");
    return 0;
}
