#include "deskengine/engine/EngineSnapshotHost.h"

#include "deskengine/base/EngineSettings.h"

#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"

namespace korvane {

bool CEngineSnapshotHost::IsPanelPresent(int panelId, int panelType) const {
    return m_Parts.State().links.panelMap != nullptr && m_Parts.State().links.panelMap->IsPanelPresent(panelId, panelType);
}

int CEngineSnapshotHost::GetChannelStripCount() const {
    return m_Parts.State().links.panelMap != nullptr ? m_Parts.State().links.panelMap->GetChannelCount() : 0;
}

void CEngineSnapshotHost::SendConsoleMessage(std::span<const std::uint8_t> message) {
    if (m_Parts.State().links.toConsole == nullptr || message.empty()) return;
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    try {
        SendMessage(*m_Parts.State().links.toConsole, copy.data(), static_cast<int>(copy.size()));
    } catch (const CGenericCommunicationsDeviceError&) {
        // A refused write is a missing answer to the store: its time-out deals with it.
    }
}

void CEngineSnapshotHost::SendGenericCommand(int panelId, int panelType, int command,
                                             std::span<const std::uint8_t> data) {
    m_Parts.SendToPanel(panelId, panelType, command, data);
}

bool CEngineSnapshotHost::IsRecallLoopback() const { return GetEngineSettings().bRecallLoopback.load(); }

void CEngineSnapshotHost::SendToScreen(std::span<const std::uint8_t> record) { m_Sends.SendToScreen(record); }

MixSetupRecord& CEngineSnapshotHost::GetMixSetup() { return m_Parts.MixSetup(); }

bool CEngineSnapshotHost::SaveStore(std::string_view fileName, std::string& failure) {
    return m_Parts.GetMixSetupStore()->SaveMixSetup(fileName, false, true, &failure);
}

bool CEngineSnapshotHost::LoadStore(std::string_view fileName, bool takeStoreBlock, std::string& refusal) {
    return m_Parts.GetMixSetupStore()->LoadMixSetup(fileName, m_Parts.State().settings.automationLink, m_Parts.GetGangStore(),
                                                     nullptr, takeStoreBlock, &refusal);
}

void CEngineSnapshotHost::SetMixChanged(bool changed) { m_Parts.State().save.mixChanged = changed; }

void CEngineSnapshotHost::ResendEverything() {
    if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkEverythingChanged();
}

void CEngineSnapshotHost::UpdateAfterStoreLoad() { m_Parts.UpdateAfterStoreLoad(); }

std::uint32_t CEngineSnapshotHost::GetKeepIntervalMs() const { return m_Parts.State().save.keepInterval; }

bool CEngineSnapshotHost::IsAutomationRunActive() const { return m_Parts.State().automation.autoRunning != 0; }

int CEngineSnapshotHost::GetMonitorFb() const {
    return m_Parts.State().links.panelMap != nullptr ? m_Parts.State().links.panelMap->GetMonitorFb() : 0;
}

void CEngineSnapshotHost::SetMonitorFb(int value) {
    if (m_Parts.State().links.panelMap != nullptr) m_Parts.State().links.panelMap->SetMonitorFb(value);
}

}  // namespace korvane
