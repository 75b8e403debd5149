#include "deskengine/engine/AutomationTagReader.h"

#include <fmt/printf.h>

#include <algorithm>
#include <string>
#include <utility>

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/MixEngineLink.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/base/EngineLog.h"
#include "platform/system/Clock.h"

namespace korvane {

CAutomationTagReader::CAutomationTagReader(EngineState& engine, CMixEngineLink& link, CAutomationTagSender& tagSender,
                                           CConsoleInput& input, CMdacData& mdacData, CGangStore& gangs,
                                           CAutomationControl& automationControl, CEngineAutomation& automation)
    : m_Engine(engine),
      m_Link(link),
      m_TagSender(tagSender),
      m_Input(input),
      m_MdacData(mdacData),
      m_Gangs(gangs),
      m_AutomationControl(automationControl),
      m_Automation(automation),
      m_Reader(*this, nullptr, nullptr, nullptr) {
    m_Reader.Reset();
}

bool CAutomationTagReader::Service() {
    // Before the greeting the replay link holds MixEngine's connect request, not a frame; what
    // was asked of a MixEngine that went is missing.
    if (!m_Link.IsGreeted()) {
        if (m_Reader.AskedCount() > 0) m_Reader.DropInput();
        return false;
    }
    m_Reader.SetLinks(&m_TagSender, m_Link.ReadLink(), m_Engine.links.timecode);
    return m_Reader.Service();
}

void CAutomationTagReader::Ask(const ByteArray& question, std::uint8_t lastTag, std::uint64_t deadline,
                               CReplayTagReader::Answer answer) {
    if (!m_Link.IsGreeted() || !m_Link.AreOpen()) {
        answer(nullptr);
        return;
    }
    m_Reader.SetLinks(&m_TagSender, m_Link.ReadLink(), m_Engine.links.timecode);
    m_Reader.Ask(question, lastTag, deadline, std::move(answer));
}

bool CAutomationTagReader::IsAutomationEnabled() const { return m_Engine.settings.automationLink; }
std::int32_t CAutomationTagReader::GetCyclePhase() const { return m_Engine.automation.passPhase; }
std::int32_t CAutomationTagReader::GetPathCount() const { return m_Engine.automation.pathCount; }

// A replayed value: the address packs the path (bits 0-15), the section (16-23) and the parameter
// (24-31). The engine's fader part stores it (or keeps it aside while the operator holds the
// fader) and marks what the panels must show.
void CAutomationTagReader::SetMixValue(std::uint32_t address, std::int16_t value) {
    m_Automation.Faders().SetMixValue(address, value);
}

bool CAutomationTagReader::SetPathFlag(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(m_Engine.replayTags.pathFlags.size())) return false;
    m_Engine.replayTags.pathFlags[static_cast<std::size_t>(index)] = 1;
    return true;
}

void CAutomationTagReader::SetFrameRateCode(std::int32_t code) { m_Engine.replayTags.frameRateCode = code; }
void CAutomationTagReader::SetFunctionKeysEnabled(std::uint8_t value) { m_Engine.replayTags.functionKeysEnabled = value; }
void CAutomationTagReader::SetMixEngineRun(std::uint8_t run) { m_Engine.automation.mixEngineRun = run; }

// MixEngine's gang map: the leader followed by its members; the gang store checks it first.
void CAutomationTagReader::SetGangMapFromPc(std::int32_t gang, std::span<const std::int16_t> members) {
    if (!m_Gangs.SetGangMapFromPc(gang, members))
        LogIfTracing(fmt::sprintf("Gang map %d from the PC not taken: %u entries", gang, static_cast<unsigned>(members.size())));
}

bool CAutomationTagReader::SetFilingState(std::int32_t state) {
    if (state == m_Engine.automation.filingState) return false;
    m_Engine.automation.filingState = state;
    m_Input.SetAutomationFiling(state != 0);
    // The panels' refresh waits for the switch to settle; a mix now present sends every fader
    // anew. The automation part sends the MDAC and desk modes once the frame is read.
    m_MdacData.HoldRefreshUntil(platform::uptimeMs() + kFilingRefreshHoldMs);
    if (state != 0)
        for (int path = 0; path < MdacEngineState::kStrips; ++path) {
            m_MdacData.MarkChanged(ChangeKind::MdacSection0, path);
            m_MdacData.MarkChanged(ChangeKind::MdacSection1, path);
        }
    return true;
}

void CAutomationTagReader::SetFunctionKey(std::uint8_t key) {
    m_Engine.replayTags.functionKey = key;
    m_Engine.replayTags.functionKeyFlag = true;
}

// MixEngine's select-trim state of a path: stored without an echo. A state other than 0 or 1 is
// refused.
void CAutomationTagReader::SendPathState(std::int32_t path, std::int32_t kind, std::uint8_t state) {
    if (state > 1) {
        LogTwoValues("Select-trim state refused, path:", path, "state:", state);
        return;
    }
    m_AutomationControl.SendPathState(path, kind, state, false);
}

// What the frame collected goes to the engine's automation part, which takes the queued records.
void CAutomationTagReader::OnAutomationMessage() {
    const bool trimWindowChange = m_Engine.replayTags.functionKeyFlag;
    m_Engine.replayTags.functionKeyFlag = false;
    m_AutomationControl.OnAutomationMessage(m_Reader, m_Engine.replayTags.functionKey, trimWindowChange);
}

}  // namespace korvane
