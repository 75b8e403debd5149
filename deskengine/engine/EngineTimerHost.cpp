/*
 * Answers the engine timers' questions and carries out their requests by passing each to the part
 * that holds the state or does the work, keeping only references itself. The panel map and the
 * console link are pointers that can be null: without a map no panel counts as present, and
 * without a console link a message is dropped.
 */
#include "deskengine/engine/EngineTimerHost.h"

#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"

namespace korvane {

bool CEngineTimerHost::IsBootloading() const { return m_State.console.bootloading.load(); }

bool CEngineTimerHost::IsPanelPresent(int panelId, int panelType) const {
    const CConsolePanelMap* map = m_State.links.panelMap;
    // Ids outside 0 to 11 answer false before the map is asked, so -1 or 12 never reaches it.
    return map != nullptr && panelId >= 0 && panelId < 12 && map->IsPanelPresent(panelId, panelType);
}

bool CEngineTimerHost::IsSnapshotStoreIdle() const {
    return m_Snapshots.IsIdle();
}

void CEngineTimerHost::MarkBankChanged(int changeSet, int bank) {
    m_MdacData.MarkBankChanged(changeSet, bank);
}

void CEngineTimerHost::SendDeskMode() {
    m_Input.Input().SendDeskMode();
}

void CEngineTimerHost::SendToConsole(std::span<const std::uint8_t> message) {
    CGenericCommunicationsDevice* console = m_State.links.toConsole;
    if (console == nullptr) return;
    // SendMessage is given a writable buffer while the message is a read-only view, hence the
    // copy.
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    try {
        SendMessage(*console, copy.data(), static_cast<int>(copy.size()));
    } catch (const CGenericCommunicationsDeviceError&) {
        // A console link that refuses a poll is polled again at the next turn.
    }
}

std::uint8_t CEngineTimerHost::RoutingHardwareReplies(int bank) const {
    return m_Selection.Modes().RoutingReported(bank);
}

std::uint8_t CEngineTimerHost::OptionsPresent(int bank) const {
    // The bank is used as an index with no range check here, so the caller must pass a valid one.
    return m_MdacLink.GetState().optionsPresent[static_cast<std::size_t>(bank)];
}

void CEngineTimerHost::SetOptionsRequest(int bank, std::uint8_t bits) {
    m_MdacLink.GetState().RequestOptions(bank, bits);
}

}  // namespace korvane
