/*
 * Turns each call that acts on the engine into one Call appended by Add, holding its kind, its
 * numbers and whether it was taken. Only SetPathFlag and SetFilingState can log a call as not
 * taken, judged by the public members pathFlags and filing. Nothing here locks, so calls and reads
 * must not overlap across threads.
 */
#include "testkit/deskengine/engine/ReplayTagEngineLog.h"

#include <algorithm>

namespace korvane::testkit {

namespace {

const char* NameOf(ReplayTagEngineLog::Call::Kind kind) {
    using Kind = ReplayTagEngineLog::Call::Kind;
    switch (kind) {
        case Kind::SetMixValue: return "SetMixValue";
        case Kind::SetPathFlag: return "SetPathFlag";
        case Kind::SetFrameRateCode: return "SetFrameRateCode";
        case Kind::SetFunctionKeysEnabled: return "SetFunctionKeysEnabled";
        case Kind::SetMixEngineRun: return "SetMixEngineRun";
        case Kind::SetGangMapFromPc: return "SetGangMapFromPc";
        case Kind::SetFilingState: return "SetFilingState";
        case Kind::SetFunctionKey: return "SetFunctionKey";
        case Kind::SendPathState: return "SendPathState";
        case Kind::OnAutomationMessage: return "OnAutomationMessage";
    }
    return "?";
}

}  // namespace

std::string ReplayTagEngineLog::Call::Text() const {
    std::string text = std::string(NameOf(kind)) + "(";
    // Only the first argCount numbers are printed, so a key of 5 gives "SetFunctionKey(5)" without
    // the two unused zeros.
    for (std::size_t i = 0; i < argCount; ++i) {
        if (i > 0) text += ",";
        text += std::to_string(args[i]);
    }
    return text + ")";
}

std::vector<std::string> ReplayTagEngineLog::Effects() const {
    std::vector<std::string> effects;
    for (const Call& call : m_Calls)
        if (call.taken) effects.push_back(call.Text());
    return effects;
}

void ReplayTagEngineLog::Add(Call::Kind kind, std::initializer_list<std::int64_t> args, bool taken) {
    Call call{kind};
    // args has room for three numbers, so a longer list would write past its end; SendPathState
    // fills it exactly.
    std::copy(args.begin(), args.end(), call.args.begin());
    call.argCount = args.size();
    call.taken = taken;
    m_Calls.push_back(call);
}

void ReplayTagEngineLog::SetMixValue(std::uint32_t address, std::int16_t value) {
    Add(Call::Kind::SetMixValue, {address, value});
}

bool ReplayTagEngineLog::SetPathFlag(std::int32_t index) {
    // With 132 flags, index 131 is taken while 132 and -1 are refused, though still logged.
    const bool taken = index >= 0 && index < pathFlags;
    Add(Call::Kind::SetPathFlag, {index}, taken);
    return taken;
}

void ReplayTagEngineLog::SetFrameRateCode(std::int32_t code) { Add(Call::Kind::SetFrameRateCode, {code}); }

void ReplayTagEngineLog::SetFunctionKeysEnabled(std::uint8_t value) { Add(Call::Kind::SetFunctionKeysEnabled, {value}); }

void ReplayTagEngineLog::SetMixEngineRun(std::uint8_t run) { Add(Call::Kind::SetMixEngineRun, {run}); }

void ReplayTagEngineLog::SetGangMapFromPc(std::int32_t gang, std::span<const std::int16_t> members) {
    // The members themselves are not kept: gang 2 with five members logs as 2,5.
    Add(Call::Kind::SetGangMapFromPc, {gang, static_cast<std::int64_t>(members.size())});
}

bool ReplayTagEngineLog::SetFilingState(std::int32_t state) {
    // Compared before filing is overwritten. Starting from 0, a first state 3 is taken and a
    // second 3 is answered false.
    const bool changed = state != filing;
    filing = state;
    Add(Call::Kind::SetFilingState, {state}, changed);
    return changed;
}

void ReplayTagEngineLog::SetFunctionKey(std::uint8_t key) { Add(Call::Kind::SetFunctionKey, {key}); }

void ReplayTagEngineLog::SendPathState(std::int32_t path, std::int32_t kind, std::uint8_t state) {
    Add(Call::Kind::SendPathState, {path, kind, state});
}

void ReplayTagEngineLog::OnAutomationMessage() { Add(Call::Kind::OnAutomationMessage, {}); }

}  // namespace korvane::testkit
