#pragma once
// The engine a replay tag reader applies MixEngine's tags to, as a log of the calls it takes.
// Its questions answer from plain members a test may set; a path flag it has no path for and a
// filing state it already has are answered false and logged as not taken, so `Effects()` holds
// what changed the engine and `Calls()` every call the reader made.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "deskengine/links/ReplayTagEngine.h"

namespace korvane::testkit {

class ReplayTagEngineLog final : public CReplayTagEngine {
public:
    // One call: its function and its numbers (a gang map by its gang and member count).
    struct Call {
        enum class Kind {
            SetMixValue,
            SetPathFlag,
            SetFrameRateCode,
            SetFunctionKeysEnabled,
            SetMixEngineRun,
            SetGangMapFromPc,
            SetFilingState,
            SetFunctionKey,
            SendPathState,
            OnAutomationMessage,
        };
        Kind kind;
        std::array<std::int64_t, 3> args{};
        std::size_t argCount = 0;
        bool taken = true;

        // "SetMixValue(8208,-2)", "OnAutomationMessage()".
        std::string Text() const;
    };

    bool enabled = true;
    std::int32_t phase = 0;
    std::int32_t pathCount = 76;
    // The size of the engine's per-path flag table: SetPathFlag refuses indexes outside it.
    std::int32_t pathFlags = 132;
    std::int32_t filing = 0;

    const std::vector<Call>& Calls() const { return m_Calls; }
    // The text of every taken call but the frame's running flag, in order.
    std::vector<std::string> Effects() const;
    void Clear() { m_Calls.clear(); }

    bool IsAutomationEnabled() const override { return enabled; }
    std::int32_t GetCyclePhase() const override { return phase; }
    std::int32_t GetPathCount() const override { return pathCount; }
    void SetMixValue(std::uint32_t address, std::int16_t value) override;
    bool SetPathFlag(std::int32_t index) override;
    void SetFrameRateCode(std::int32_t code) override;
    void SetFunctionKeysEnabled(std::uint8_t value) override;
    void SetMixEngineRun(std::uint8_t run) override;
    void SetGangMapFromPc(std::int32_t gang, std::span<const std::int16_t> members) override;
    bool SetFilingState(std::int32_t state) override;
    void SetFunctionKey(std::uint8_t key) override;
    void SendPathState(std::int32_t path, std::int32_t kind, std::uint8_t state) override;
    void OnAutomationMessage() override;

private:
    void Add(Call::Kind kind, std::initializer_list<std::int64_t> args, bool taken = true);

    std::vector<Call> m_Calls;
};

}  // namespace korvane::testkit
