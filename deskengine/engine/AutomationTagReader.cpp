#include "deskengine/engine/AutomationTagReader.h"

#include <fmt/printf.h>

#include <algorithm>

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/base/EngineLog.h"
#include "platform/system/Clock.h"

namespace korvane {

CAutomationTagReader::CAutomationTagReader(CMainAss& engine)
    : m_Engine(engine), m_Reader(*this, nullptr, nullptr, nullptr) {}

bool CAutomationTagReader::Service() {
    // Before the greeting the replay link holds MixEngine's connect request, not a frame.
    if (!m_Engine.IsAutomationGreeted()) return false;
    m_Reader.SetLinks(m_Engine.m_pTagSender, m_Engine.m_pAutomationReadLink, m_Engine.m_pTimecode);
    return m_Reader.Service();
}

bool CAutomationTagReader::IsAutomationEnabled() const { return m_Engine.m_bAutomationLink; }
std::int32_t CAutomationTagReader::GetCyclePhase() const { return m_Engine.m_Automation.passPhase; }
std::int32_t CAutomationTagReader::GetPathCount() const { return m_Engine.m_Automation.pathCount; }

// The gang store keeps the frame flag.
void CAutomationTagReader::SetFrameRunning(bool running) {
    if (m_Engine.m_pGangStore != nullptr) m_Engine.m_pGangStore->m_bFrameRunning = running;
}

// A replayed value: the address packs the path (bits 0-15), the section (16-23) and the parameter
// (24-31). The engine's fader part stores it (or keeps it aside while the operator holds the
// fader) and marks what the panels must show.
void CAutomationTagReader::SetMixValue(std::uint32_t address, std::int16_t value) {
    if (CEngineAutomation* automation = m_Engine.GetAutomation()) automation->Faders().SetMixValue(address, value);
}

bool CAutomationTagReader::SetPathFlag(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(m_Engine.m_PathFlags.size())) return false;
    m_Engine.m_PathFlags[static_cast<std::size_t>(index)] = 1;
    return true;
}

void CAutomationTagReader::SetFrameRateCode(std::int32_t code) { m_Engine.m_nFrameRateCode = code; }
void CAutomationTagReader::SetFunctionKeysEnabled(std::uint8_t value) { m_Engine.m_nFunctionKeysEnabled = value; }
void CAutomationTagReader::SetMixEngineRun(std::uint8_t run) { m_Engine.m_Automation.mixEngineRun = run; }

// MixEngine's gang map: the leader followed by its members; the gang store checks it first.
void CAutomationTagReader::SetGangMapFromPc(std::int32_t gang, std::span<const std::int16_t> members) {
    if (m_Engine.m_pGangStore == nullptr || !m_Engine.m_pGangStore->SetGangMapFromPc(gang, members))
        LogIfTracing(fmt::sprintf("Gang map %d from the PC not taken: %u entries", gang, static_cast<unsigned>(members.size())));
}

bool CAutomationTagReader::SetFilingState(std::int32_t state) {
    if (state == m_Engine.m_Automation.filingState) return false;
    m_Engine.m_Automation.filingState = state;
    if (CConsoleInput* input = m_Engine.GetConsoleInput()) input->SetAutomationFiling(state != 0);
    // The panels' refresh waits for the switch to settle; a mix now present sends every fader
    // anew. The automation part sends the MDAC and desk modes once the frame is read.
    if (CMdacData* mdac = m_Engine.m_pMdacData) {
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
    m_Engine.m_nFunctionKey = key;
    m_Engine.m_bFunctionKeyFlag = true;
}

// MixEngine's select-trim state of a path: stored without an echo. A state other than 0 or 1 is
// refused.
void CAutomationTagReader::SendPathState(std::int32_t path, std::int32_t kind, std::uint8_t state) {
    if (state > 1) {
        LogTwoValues("Select-trim state refused, path:", path, "state:", state);
        return;
    }
    if (CAutomationControl* automation = m_Engine.GetAutomationControl())
        automation->SendPathState(path, kind, state, false);
}

// What the frame collected goes to the engine's automation part, which takes the queued records.
void CAutomationTagReader::OnAutomationMessage() {
    const bool trimWindowChange = m_Engine.m_bFunctionKeyFlag;
    m_Engine.m_bFunctionKeyFlag = false;
    if (CAutomationControl* automation = m_Engine.GetAutomationControl()) {
        automation->OnAutomationMessage(m_Reader, m_Engine.m_nFunctionKey, trimWindowChange);
    } else {
        m_Reader.m_CalibrationQueue.clear();
    }
}

}  // namespace korvane
