#include "deskengine/engine/EngineTimerHost.h"

#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"

namespace korvane {

bool CEngineTimerHost::IsBootloading() const { return m_Parts.State().console.bootloading.load(); }

bool CEngineTimerHost::IsPanelPresent(int panelId, int panelType) const {
    const CConsolePanelMap* map = m_Parts.State().links.panelMap;
    return map != nullptr && panelId >= 0 && panelId < 12 && map->IsPanelPresent(panelId, panelType);
}

bool CEngineTimerHost::IsSnapshotStoreIdle() const {
    const CSnapshotStore* store = m_Parts.GetSnapshotStore();
    return store == nullptr || store->IsIdle();
}

void CEngineTimerHost::MarkBankChanged(int changeSet, int bank) {
    if (CMdacData* mdac = m_Parts.GetMdacData()) mdac->MarkBankChanged(changeSet, bank);
}

void CEngineTimerHost::SendDeskMode() {
    if (CConsoleInput* input = m_Parts.GetConsoleInput()) input->SendDeskMode();
}

void CEngineTimerHost::SendToConsole(std::span<const std::uint8_t> message) {
    CGenericCommunicationsDevice* console = m_Parts.State().links.toConsole;
    if (console == nullptr) return;
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    try {
        SendMessage(*console, copy.data(), static_cast<int>(copy.size()));
    } catch (const CGenericCommunicationsDeviceError&) {
        // A console link that refuses a poll is polled again at the next turn.
    }
}

std::uint8_t CEngineTimerHost::RoutingHardwareReplies(int bank) const {
    const CSelectionModes* modes = m_Parts.GetSelectionModes();
    return modes != nullptr ? modes->RoutingReported(bank) : 0xFF;
}

std::uint8_t CEngineTimerHost::OptionsPresent(int bank) const {
    CEngineMdacLink* link = m_Parts.GetMdacLink();
    return link != nullptr ? link->GetState().optionsPresent[static_cast<std::size_t>(bank)] : 0xFF;
}

void CEngineTimerHost::SetOptionsRequest(int bank, std::uint8_t bits) {
    if (CEngineMdacLink* link = m_Parts.GetMdacLink()) link->GetState().RequestOptions(bank, bits);
}

}  // namespace korvane
