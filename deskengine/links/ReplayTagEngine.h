#pragma once
// What the automation tag reader changes and calls in the engine when it applies MixEngine's
// replay tags. The engine implements it over its own state (CAutomationTagReader); the tests, fuzz
// targets and benchmark use testkit's log of the calls (testkit/deskengine/engine/ReplayTagEngineLog).

#include <cstdint>
#include <span>

namespace korvane {

class CReplayTagEngine {
public:
    virtual ~CReplayTagEngine() = default;

    virtual bool IsAutomationEnabled() const = 0;
    // The cycle counter 0-3 sent with each frame request.
    virtual std::int32_t GetCyclePhase() const = 0;
    // How many automation paths the engine has (tag 114's paths are below it).
    virtual std::int32_t GetPathCount() const = 0;

    // Tag 0: one value of the mix setup at a packed mix address.
    virtual void SetMixValue(std::uint32_t address, std::int16_t value) = 0;
    // Tag 19: the per-path flag of path number - 1; false when the engine has no such path.
    virtual bool SetPathFlag(std::int32_t index) = 0;
    // Tag 38: MixEngine's frame-rate code as it came.
    virtual void SetFrameRateCode(std::int32_t code) = 0;
    // Tag 74.
    virtual void SetFunctionKeysEnabled(std::uint8_t value) = 0;
    // Tag 90: following timecode (0 or 1).
    virtual void SetMixEngineRun(std::uint8_t run) = 0;
    // Tag 92: a gang map from the PC client.
    virtual void SetGangMapFromPc(std::int32_t gang, std::span<const std::int16_t> members) = 0;
    // Tag 110 kind 1: the filing state; true when it changed (the engine then resends the MDAC
    // and desk modes and, when filing began, marks every path).
    virtual bool SetFilingState(std::int32_t state) = 0;
    // Tag 113: the function key.
    virtual void SetFunctionKey(std::uint8_t key) = 0;
    // Tag 114: a path's select-trim state.
    virtual void SendPathState(std::int32_t path, std::int32_t kind, std::uint8_t state) = 0;
    // After a frame that changed something: the engine takes the reader's flags and data.
    virtual void OnAutomationMessage() = 0;
};

}  // namespace korvane
