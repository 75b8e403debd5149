#pragma once
// What the targets that drive a running engine share: the engine started over TCP with the
// console side's double attached, and one message for it taken from the fuzzer's bytes: its tag byte among the tags
// the engine handles (a byte that is none of them picks one by its value), then as many bytes as
// the tag's layout asks for, zeros where the input has run out. Nothing when the layout asks for
// more than the limit or the bytes do not make a whole message.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace korvane::fuzz {

// A suite of the target's own, the engine on the automation link over TCP, started, and the
// console side's double attached and connected to it.
inline std::unique_ptr<testkit::AutomationDouble> StartEngineOverTcp(CAutomationEngine& engine) {
    FuzzSuite(true);
    EngineFlags& flags = Flags();
    flags.EngineOffline = false;
    flags.AutomationLinkEnabled = true;
    flags.AutomationLinkSharedMemory = false;
    engine.Start();
    testkit::AutomationDouble::Options options;
    options.transport = testkit::AutomationDouble::Transport::Tcp;
    auto desk = std::make_unique<testkit::AutomationDouble>(options);
    FUZZ_CHECK(desk->attach() && desk->answerConnect(), "the engine did not connect to the console side");
    return desk;
}

inline std::optional<std::vector<std::uint8_t>> TakeHandledTag(InputReader& input, const std::vector<std::uint8_t>& tags,
                                                               TagDirection direction, std::size_t limit) {
    const std::uint8_t choice = input.byte();
    std::vector<std::uint8_t> message{std::find(tags.begin(), tags.end(), choice) != tags.end()
                                          ? choice
                                          : tags[choice % tags.size()]};
    TagMeasure measure = AutomationTags::measure(direction, message);
    while (measure.state == TagMeasure::State::NeedMore && measure.bytes <= limit) {
        const auto more = input.take(measure.bytes - message.size());
        message.insert(message.end(), more.begin(), more.end());
        message.resize(measure.bytes, 0);
        measure = AutomationTags::measure(direction, message);
    }
    if (measure.state != TagMeasure::State::Complete) return std::nullopt;
    return message;
}

}  // namespace korvane::fuzz
