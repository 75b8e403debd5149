#include "deskengine/engine/AutomationTagReader.h"

#include <fmt/printf.h>

#include <algorithm>
#include <string>

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MixEngineLink.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/base/EngineLog.h"
#include "platform/system/Clock.h"

namespace korvane {

CAutomationTagReader::CAutomationTagReader(CEngineParts& parts, CMixEngineLink& link, CAutomationTagSender& tagSender)
    : m_Parts(parts), m_Link(link), m_TagSender(tagSender), m_Reader(*this, nullptr, nullptr, nullptr) {}

bool CAutomationTagReader::Service() {
    // Before the greeting the replay link holds MixEngine's connect request, not a frame.
    if (!m_Link.IsGreeted()) return false;
    m_Reader.SetLinks(&m_TagSender, m_Link.ReadLink(), m_Parts.State().links.timecode);
    return m_Reader.Service();
}

std::optional<CReplayTagReader::Fields> CAutomationTagReader::NextReply(std::uint64_t deadline) {
    if (!m_Link.IsGreeted() || !m_Link.AreOpen()) return std::nullopt;
    m_Reader.SetLinks(&m_TagSender, m_Link.ReadLink(), m_Parts.State().links.timecode);
    try {
        if (auto reply = m_Reader.ReadReply(deadline)) return reply;
        LogIfTracing("An answer MixEngine sent cannot be read");
    } catch (const CGenericCommunicationsDeviceError& error) {
        LogIfTracing(std::string("No answer from MixEngine: ") + error.what());
        m_Link.OnLinkError(error);
        if (!m_Link.AreOpen()) return std::nullopt;
    }
    // The stream is taken up again from what comes next.
    m_Reader.DrainReplayLink();
    return std::nullopt;
}

bool CAutomationTagReader::IsAutomationEnabled() const { return m_Parts.State().settings.automationLink; }
std::int32_t CAutomationTagReader::GetCyclePhase() const { return m_Parts.State().automation.passPhase; }
std::int32_t CAutomationTagReader::GetPathCount() const { return m_Parts.State().automation.pathCount; }

// The gang store keeps the frame flag.
void CAutomationTagReader::SetFrameRunning(bool running) {
    if (m_Parts.GetGangStore() != nullptr) m_Parts.GetGangStore()->SetFrameRunning(running);
}

// A replayed value: the address packs the path (bits 0-15), the section (16-23) and the parameter
// (24-31). The engine's fader part stores it (or keeps it aside while the operator holds the
// fader) and marks what the panels must show.
void CAutomationTagReader::SetMixValue(std::uint32_t address, std::int16_t value) {
    if (CEngineAutomation* automation = m_Parts.GetAutomation()) automation->Faders().SetMixValue(address, value);
}

bool CAutomationTagReader::SetPathFlag(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(m_Parts.State().replayTags.pathFlags.size())) return false;
    m_Parts.State().replayTags.pathFlags[static_cast<std::size_t>(index)] = 1;
    return true;
}

void CAutomationTagReader::SetFrameRateCode(std::int32_t code) { m_Parts.State().replayTags.frameRateCode = code; }
void CAutomationTagReader::SetFunctionKeysEnabled(std::uint8_t value) { m_Parts.State().replayTags.functionKeysEnabled = value; }
void CAutomationTagReader::SetMixEngineRun(std::uint8_t run) { m_Parts.State().automation.mixEngineRun = run; }

// MixEngine's gang map: the leader followed by its members; the gang store checks it first.
void CAutomationTagReader::SetGangMapFromPc(std::int32_t gang, std::span<const std::int16_t> members) {
    if (m_Parts.GetGangStore() == nullptr || !m_Parts.GetGangStore()->SetGangMapFromPc(gang, members))
        LogIfTracing(fmt::sprintf("Gang map %d from the PC not taken: %u entries", gang, static_cast<unsigned>(members.size())));
}

bool CAutomationTagReader::SetFilingState(std::int32_t state) {
    if (state == m_Parts.State().automation.filingState) return false;
    m_Parts.State().automation.filingState = state;
    if (CConsoleInput* input = m_Parts.GetConsoleInput()) input->SetAutomationFiling(state != 0);
    // The panels' refresh waits for the switch to settle; a mix now present sends every fader
    // anew. The automation part sends the MDAC and desk modes once the frame is read.
    if (CMdacData* mdac = m_Parts.GetMdacData()) {
        mdac->HoldRefreshUntil(platform::uptimeMs() + kFilingRefreshHoldMs);
        if (state != 0)
            for (int path = 0; path < MdacEngineState::kStrips; ++path) {
                mdac->MarkChanged(ChangeKind::MdacSection0, path);
                mdac->MarkChanged(ChangeKind::MdacSection1, path);
            }
    }
    return true;
}

void CAutomationTagReader::SetFunctionKey(std::uint8_t key) {
    m_Parts.State().replayTags.functionKey = key;
    m_Parts.State().replayTags.functionKeyFlag = true;
}

// MixEngine's select-trim state of a path: stored without an echo. A state other than 0 or 1 is
// refused.
void CAutomationTagReader::SendPathState(std::int32_t path, std::int32_t kind, std::uint8_t state) {
    if (state > 1) {
        LogTwoValues("Select-trim state refused, path:", path, "state:", state);
        return;
    }
    if (CAutomationControl* automation = m_Parts.GetAutomationControl())
        automation->SendPathState(path, kind, state, false);
}

// What the frame collected goes to the engine's automation part, which takes the queued records.
void CAutomationTagReader::OnAutomationMessage() {
    const bool trimWindowChange = m_Parts.State().replayTags.functionKeyFlag;
    m_Parts.State().replayTags.functionKeyFlag = false;
    if (CAutomationControl* automation = m_Parts.GetAutomationControl()) {
        automation->OnAutomationMessage(m_Reader, m_Parts.State().replayTags.functionKey, trimWindowChange);
    } else {
        m_Reader.ForgetCollected();
    }
}

}  // namespace korvane
