// How the console's report text is cut into lines and sent to the lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixengine/boot/ConsoleReportLines.h"

namespace korvane {
namespace {

using Entries = std::vector<CConsoleReportLines::Entry>;
constexpr int kMain = CConsoleReportLines::kMainList;
constexpr int kFs = CConsoleReportLines::kFileServerList;
constexpr int kSsp = CConsoleReportLines::kSspList;
constexpr int kAcs = CConsoleReportLines::kAutomationList;
constexpr int kIos = CConsoleReportLines::kIoList;

TEST(ConsoleReportLinesTest, LinesGoToTheirSubsystemsAndPhrasesToTheMainList) {
    struct Case {
        const char* what;
        std::string text;
        bool rebootMode;
        Entries entries;
        bool ready;
        bool sspErrors;
    };
    const std::vector<Case> cases = {
        {"a prefixed failure goes to its list without the prefix and to the main list",
         "SPS>  card 3 FAILED  \n", false, {{kMain, "  card 3 FAILED  "}, {kSsp, "card 3 FAILED"}}, false, true},
        {"a prefix names the list for the lines after it", "ACS>start\r\nnext one\n", false,
         {{kAcs, "start"}, {kAcs, "next one"}}, false, false},
        {"a line that is only a prefix stays as it is, in the current list", "IOS>\nIOS>x", false,
         {{kFs, "IOS>"}, {kIos, "x"}}, false, false},
        {"a CR LF pair gives an empty line, which no list gets", "a\r\n\r\nb", false, {{kFs, "a"}, {kFs, "b"}}, false,
         false},
        {"prefixes compare with case", "acs>low\n", false, {{kFs, "acs>low"}}, false, false},
        {"the subsystems' ready phrases", "SPS>rock 'n' roll !\nACS>Allocation booted ok\n", false,
         {{kMain, "DSP system ready."}, {kSsp, "rock 'n' roll !"}, {kMain, "Automation system ready."},
          {kAcs, "Allocation booted ok"}},
         false, false},
        {"the audio subsystem's phrase anywhere in the chunk comes first", "x\nIOS tested ok\n", false,
         {{kMain, "Audio subsystem ready."}, {kFs, "x"}, {kFs, "IOS tested ok"}}, false, false},
        {"in reboot mode the handshake in any case ends the wait", "CPS>Waiting For LR Handshake", true,
         {{kMain, "Desk is ready for MixEngine."}, {CConsoleReportLines::kConsoleList, "Waiting For LR Handshake"}},
         true, false},
        {"in reboot mode the allocation does not", "Mix setup allocated", true, {{kFs, "Mix setup allocated"}}, false,
         false},
        {"outside it the allocation does", "Mix setup allocated", false,
         {{kMain, "Desk has allocated and is ready."}, {kFs, "Mix setup allocated"}}, true, false},
        {"outside it the handshake does not", "waiting for lr handshake", false, {{kFs, "waiting for lr handshake"}},
         false, false},
        {"bytes that are no text are carried as they are", std::string("\0\xff>\n", 4), false,
         {{kFs, std::string("\0\xff>", 3)}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConsoleReportLines lines;
        const auto result = lines.Distribute(c.text, c.rebootMode);
        EXPECT_EQ(result.entries, c.entries);
        EXPECT_EQ(result.ready, c.ready);
        EXPECT_EQ(lines.SspErrorsSeen(), c.sspErrors);
    }
}

TEST(ConsoleReportLinesTest, TheCurrentListCarriesOverToTheNextChunk) {
    CConsoleReportLines lines;
    lines.Distribute("ACS>one\n", false);
    EXPECT_EQ(lines.Distribute("two\n", false).entries, (Entries{{kAcs, "two"}}));
}

}  // namespace
}  // namespace korvane
