#include "deskengine/engine/EngineSnapshotHost.h"

#include "deskengine/base/EngineSettings.h"

#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"

namespace korvane {

bool CEngineSnapshotHost::IsPanelPresent(int panelId, int panelType) const {
    return m_Engine.m_pPanelMap != nullptr && m_Engine.m_pPanelMap->IsPanelPresent(panelId, panelType);
}

int CEngineSnapshotHost::GetChannelStripCount() const {
    return m_Engine.m_pPanelMap != nullptr ? m_Engine.m_pPanelMap->GetChannelCount() : 0;
}

void CEngineSnapshotHost::SendConsoleMessage(std::span<const std::uint8_t> message) {
    if (m_Engine.m_pToConsole == nullptr || message.empty()) return;
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    try {
        SendMessage(*m_Engine.m_pToConsole, copy.data(), static_cast<int>(copy.size()));
    } catch (const CGenericCommunicationsDeviceError&) {
        // A refused write is a missing answer to the store: its time-out deals with it.
    }
}

void CEngineSnapshotHost::SendGenericCommand(int panelId, int panelType, int command,
                                             std::span<const std::uint8_t> data) {
    m_Engine.SendToPanel(panelId, panelType, command, data);
}

bool CEngineSnapshotHost::IsRecallLoopback() const { return GetEngineSettings().bRecallLoopback.load(); }

void CEngineSnapshotHost::SendToScreen(std::span<const std::uint8_t> record) { m_Engine.SendToScreen(record); }

MixSetupRecord& CEngineSnapshotHost::GetMixSetup() { return *m_Engine.m_pMixSetup; }

bool CEngineSnapshotHost::SaveStore(std::string_view fileName, std::string& failure) {
    return m_Engine.GetMixSetupStore()->SaveMixSetup(fileName, false, true, &failure);
}

bool CEngineSnapshotHost::LoadStore(std::string_view fileName, bool takeStoreBlock, std::string& refusal) {
    return m_Engine.GetMixSetupStore()->LoadMixSetup(fileName, m_Engine.m_bAutomationLink, m_Engine.GetGangStore(),
                                                     nullptr, takeStoreBlock, &refusal);
}

void CEngineSnapshotHost::SetMixChanged(bool changed) { m_Engine.m_bMixChanged = changed; }

void CEngineSnapshotHost::ResendEverything() {
    if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkEverythingChanged();
}

void CEngineSnapshotHost::UpdateAfterStoreLoad() { m_Engine.UpdateAfterStoreLoad(); }

std::uint32_t CEngineSnapshotHost::GetKeepIntervalMs() const { return m_Engine.m_dwKeepInterval; }

bool CEngineSnapshotHost::IsAutomationRunActive() const { return m_Engine.m_Automation.autoRunning != 0; }

int CEngineSnapshotHost::GetMonitorFb() const {
    return m_Engine.m_pPanelMap != nullptr ? m_Engine.m_pPanelMap->GetMonitorFb() : 0;
}

void CEngineSnapshotHost::SetMonitorFb(int value) {
    if (m_Engine.m_pPanelMap != nullptr) m_Engine.m_pPanelMap->SetMonitorFb(value);
}

}  // namespace korvane
