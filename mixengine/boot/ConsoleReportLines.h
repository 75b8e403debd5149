#pragma once
// What the reboot dialog makes of the text the console's processors append to their report
// files: the text is cut into lines at "\r" or "\n"; a line that starts with a subsystem's
// prefix ("IOS>", "SCS>", "ACS>", "SPS>", "CPS>") goes, without the prefix, to that subsystem's
// list, which stays the current list for the lines after it; any other line goes to the
// current list. Phrases in the text become summary lines of the main list, and the readiness
// phrase ends the wait.
//
// The text comes from the console: any bytes are taken, nothing is assumed about their length
// or content.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

class CConsoleReportLines {
public:
    // The lists, by their control ids.
    static constexpr int kMainList = 40026;
    static constexpr int kFileServerList = 40007;
    static constexpr int kAutomationList = 40008;
    static constexpr int kSspList = 40009;
    static constexpr int kIoList = 40010;
    static constexpr int kConsoleList = 40112;
    struct Prefix {
        std::string_view text;
        int list;
    };
    // Searched in this order.
    static constexpr std::array<Prefix, 5> kPrefixes{{{"IOS>", kIoList},
                                                      {"SCS>", kFileServerList},
                                                      {"ACS>", kAutomationList},
                                                      {"SPS>", kSspList},
                                                      {"CPS>", kConsoleList}}};

    static constexpr std::string_view kAudioReady = "Audio subsystem ready.";
    static constexpr std::string_view kDeskReadyForEngine = "Desk is ready for MixEngine.";
    static constexpr std::string_view kDeskAllocated = "Desk has allocated and is ready.";
    static constexpr std::string_view kDspReady = "DSP system ready.";
    static constexpr std::string_view kAutomationReady = "Automation system ready.";

    // One line for a list: the main list (kMainList) or a subsystem's.
    using Entry = std::pair<int, std::string>;
    struct Distribution {
        std::vector<Entry> entries;  // in the order they are added
        bool ready = false;          // the console reported that it is ready
    };

    int GetCurrentList() const { return m_nCurrentList; }
    void SetCurrentList(int list) { m_nCurrentList = list; }
    bool SspErrorsSeen() const { return m_bSspErrors; }

    // The next line of text from position (false at its end): the line without its prefix and
    // without white space at its ends, and the list it goes to. A routed line that reports a
    // failure or a ready subsystem adds its summary to the main list (in summary).
    bool GetNextConsoleLine(std::string_view text, std::string& line, int& list, std::size_t& position,
                            std::vector<Entry>& summary);

    // A chunk of new report text: the summary lines and the lines for the lists, in order.
    // In console reboot mode the handshake phrase (any case) means ready, otherwise the
    // allocation phrase.
    Distribution Distribute(std::string_view text, bool consoleRebootMode);

private:
    int m_nCurrentList = kFileServerList;
    bool m_bSspErrors = false;
};

}  // namespace korvane
