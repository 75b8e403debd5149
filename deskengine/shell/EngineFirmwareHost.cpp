/*
 * Gives the firmware window access to whatever engine the root holds at the moment of the call.
 * The accessors hand out the engine's own panel map and link pointers, or null, and the channel
 * count and the generic command are built on them. Only the desk mode switch takes the engine lock
 * here, because it works on the console input part. The restart request goes over the message bus
 * and needs no engine.
 */
#include "deskengine/shell/EngineFirmwareHost.h"

#include <array>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/names/WindowMessageNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/base/EngineLog.h"
#include "platform/bus/MessageBus.h"

namespace korvane {

// Keeps the root without owning it, so the root has to outlive this object. A null root is allowed
// and acts like a root without an engine.
CEngineFirmwareHost::CEngineFirmwareHost(CEngineRoot* root) : m_pRoot(root) {}

CEngineFirmwareHost::~CEngineFirmwareHost() = default;

CMainAss* CEngineFirmwareHost::Engine() const { return m_pRoot != nullptr ? m_pRoot->m_pEngine.get() : nullptr; }

// The map stays the engine's property. Callers ask again instead of keeping the pointer, since it
// is null once the engine has gone.
const CConsolePanelMap* CEngineFirmwareHost::PanelMap() const {
    const CMainAss* engine = Engine();
    return engine != nullptr ? engine->Links().panelMap : nullptr;
}

CGenericCommunicationsDevice* CEngineFirmwareHost::ToConsole() const {
    const CMainAss* engine = Engine();
    return engine != nullptr ? engine->Links().toConsole : nullptr;
}

CGenericCommunicationsDevice* CEngineFirmwareHost::FromConsole() const {
    const CMainAss* engine = Engine();
    return engine != nullptr ? engine->Links().fromConsole : nullptr;
}

int CEngineFirmwareHost::GetChannelCount() const {
    const CConsolePanelMap* map = PanelMap();
    return map != nullptr ? map->GetChannelCount() : 0;
}

void CEngineFirmwareHost::SetBootloadingMode(bool on) {
    if (CMainAss* engine = Engine()) engine->SetBootloadingMode(on);
}

// Takes effect only when the console input exists; otherwise the request is dropped and not
// repeated later.
void CEngineFirmwareHost::SetDeskModeEnabled(bool on) {
    CMainAss* engine = Engine();
    if (engine == nullptr) return;
    auto lock = engine->LockEngine();
    CConsoleInput* input = engine->GetConsoleInput();
    if (input == nullptr) return;
    input->SetDeskModeEnabled(on);
    // Sent after the switch is set, so SendDeskMode runs with desk mode already enabled. Switching
    // off sends nothing from here.
    if (on) input->SendDeskMode();
}

// The link is looked up once and then used for the whole send, so the null check holds for the
// pointer that is written to. Panel id, type and command keep only their low byte. False covers a
// missing link, a device error and a false from the writer.
bool CEngineFirmwareHost::SendGenericCommand(int panelId, int panelType, int command,
                                             std::span<const std::uint8_t> data) {
    CGenericCommunicationsDevice* link = ToConsole();
    if (link == nullptr) return false;
    try {
        return ::korvane::SendGenericCommand(*link, static_cast<std::uint8_t>(panelId),
                                             static_cast<std::uint8_t>(panelType), static_cast<std::uint8_t>(command),
                                             data);
    } catch (const CGenericCommunicationsDeviceError& error) {
        LogIfTracing(std::string("Firmware: generic command not sent: ") + error.what());
        return false;
    }
}

void CEngineFirmwareHost::RequestSuiteRestart() {
    platform::MessageBus::broadcast(platform::MessageBus::registerMessage(MessageName::msgServiceControl),
                                    static_cast<std::uint64_t>(ServiceControlCode::Restart), 0);
}

}  // namespace korvane
