#pragma once
// The status requests on the "FS_LINK" shared link (common/wire/FsLinkMessages): served once per
// main-loop pass while automation is enabled. The pass takes every block waiting on the link
// (which lets the peer's writes go on) and reads the requests in them by their layouts: each is
// answered on the same link or, for an engine option, handed to the engine; an unknown number
// is skipped. The loop never waits for the peer: a request that has not fully arrived ends the
// pass with the link error (logged while console tracing is on) and is read on when the rest
// comes. A block request whose count the link cannot hold is refused and logged and skipped
// whole (its head and the bytes its count names, dropped as they arrive, never kept), so that the
// requests after it in the same block, or in later ones, are served.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "deskengine/links/RefusedPacketLog.h"

namespace korvane {

class CGenericCommunicationsDevice;

class CStatusLinkHandler {
public:
    using OptionSetter = std::function<void(std::int32_t code, std::uint8_t value)>;

    // A peer that writes without pause still lets the loop go on.
    static constexpr int kMaxBlocksPerPass = 25;
    // "Build:%d, Built on %d/%d/%d " as the build answer gives it.
    static constexpr int kBuild = 51, kBuildDay = 15, kBuildMonth = 5, kBuildYear = 23;

    // link is null while automation is off (the link is not opened then); automationEnabled
    // says whether automation is on now, setOption is the engine's option setter.
    CStatusLinkHandler(CGenericCommunicationsDevice* link, std::function<bool()> automationEnabled, OptionSetter setOption)
        : m_pLink(link), m_AutomationEnabled(std::move(automationEnabled)), m_SetOption(std::move(setOption)) {}

    // True when it stopped because nothing more waited; false when automation is off or after
    // a link error.
    bool Service();

    // What a handler keeps between passes.
    struct State {
        std::vector<std::uint8_t> pending;  // read from the link, not yet a whole request
        bool incompleteLogged = false;
        std::uint64_t skipping = 0;  // bytes of a refused request still to drop
        CRefusedPacketLog refused{"FS_LINK"};
    };
    // The same over any link; the engine's option setter as a call.
    static bool Service(CGenericCommunicationsDevice* link, bool automationEnabled, const OptionSetter& setOption,
                        State& state);
    // The text a link error of that code gets after its own.
    static std::string ErrorSuffix(int code);
    static std::string BuildText();

private:
    CGenericCommunicationsDevice* m_pLink;
    std::function<bool()> m_AutomationEnabled;
    OptionSetter m_SetOption;
    State m_State;
};

}  // namespace korvane
