/*
 * Carries the engineering dialogs' requests to the running engine. Engine() looks the engine up
 * anew through the root for each call, so an engine that starts or ends between two calls is
 * noticed. Calls that read or change engine state take the engine lock before they fetch a part
 * such as the snapshot store, and hold it until they return. The console sends, the screen send
 * and the save hold take no lock here. A device error on a console send becomes a log line and
 * false, and the restart request goes over the message bus without needing an engine.
 */
#include "deskengine/shell/EngineDialogHost.h"

#include <stdexcept>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/names/WindowMessageNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/devices/SocketComms.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/base/EngineLog.h"
#include "platform/bus/MessageBus.h"

namespace korvane {

// The root's smart pointer keeps ownership, so the result is borrowed for the length of one call
// and is not to be stored. A null root and a root without an engine both give null.
CMainAss* CEngineDialogHost::Engine() const { return m_pRoot != nullptr ? m_pRoot->m_pEngine.get() : nullptr; }

// fn gets the engine's own record by reference while the lock is held, so it must not keep that
// reference after it returns. True says only that fn was called.
bool CEngineDialogHost::WithMixSetup(const std::function<void(MixSetupRecord&)>& fn) {
    CMainAss* engine = Engine();
    if (engine == nullptr) return false;
    // Taken before the parts are looked at, so that the null check and the use of the record fall
    // under one hold of the lock.
    auto lock = engine->LockEngine();
    if (engine->GetParts() == nullptr) return false;
    fn(engine->GetParts()->MixSetup());
    return true;
}

bool CEngineDialogHost::LoadMixSetup(const std::string& fileName) {
    CMainAss* engine = Engine();
    if (engine == nullptr) return false;
    auto lock = engine->LockEngine();
    if (engine->GetMixSetupStore() == nullptr) return false;
    // Only a refused path is turned into false here. Any other exception passes on to the dialog.
    try {
        return engine->GetMixSetupStore()->LoadMixSetup(fileName, engine->IsAutomationLink(),
                                                         engine->GetGangStore(), nullptr, false);
    } catch (const std::invalid_argument& error) {
        // A path the suite root does not hold names no snapshot of this suite.
        EngineEventLog().LogWarning("Cannot load the mix setup " + fileName + ": " + error.what());
        return false;
    }
}

bool CEngineDialogHost::SaveMixSetup(const std::string& fileName) {
    CMainAss* engine = Engine();
    if (engine == nullptr) return false;
    auto lock = engine->LockEngine();
    if (engine->GetMixSetupStore() == nullptr) return false;
    try {
        return engine->GetMixSetupStore()->SaveMixSetup(fileName, false, true);
    } catch (const std::invalid_argument& error) {
        // The dialog sees the same false as without an engine or a store, so the reason is found
        // only in the log.
        EngineEventLog().LogError("Cannot save the mix setup " + fileName + ": " + error.what());
        return false;
    }
}

// Nothing is remembered here: a hold asked for while no engine runs is dropped and has to be set
// again once there is one.
void CEngineDialogHost::SetMixSaveHold(bool on) {
    if (CMainAss* engine = Engine(); engine != nullptr) engine->HoldSave(on);
}

bool CEngineDialogHost::IsMixSaveHold() const {
    const CMainAss* engine = Engine();
    return engine != nullptr && engine->IsSaveHeld();
}

bool CEngineDialogHost::IsPanelPresent(int panelId, int panelType) const {
    CMainAss* engine = Engine();
    if (engine == nullptr || engine->Links().panelMap == nullptr) return false;
    auto lock = engine->LockEngine();
    return engine->Links().panelMap->IsPanelPresent(panelId, panelType);
}

// Zero stands both for a missing engine or panel map and for a map that counts no channels.
int CEngineDialogHost::GetChannelCount() const {
    CMainAss* engine = Engine();
    if (engine == nullptr || engine->Links().panelMap == nullptr) return 0;
    auto lock = engine->LockEngine();
    return engine->Links().panelMap->GetChannelCount();
}

// Writes without taking the engine lock here, so a slow console link does not make the main loop
// wait for it. The four numbers are cut to one byte each: only 0 to 255 arrive unchanged, and 257
// would go out as 1.
bool CEngineDialogHost::SendDawMode(int panelId, int panelType, int on, int ndaw) {
    CMainAss* engine = Engine();
    if (engine == nullptr || engine->Links().toConsole == nullptr) return false;
    try {
        // The leading :: reaches the free function. Without it the lookup would stop at this
        // member of the same name.
        return ::korvane::SendDawMode(*engine->Links().toConsole, static_cast<std::uint8_t>(panelId),
                                      static_cast<std::uint8_t>(panelType), static_cast<std::uint8_t>(on),
                                      static_cast<std::uint8_t>(ndaw));
    } catch (const CGenericCommunicationsDeviceError& error) {
        LogIfTracing(std::string("Diagnostics: DAW mode not sent: ") + error.what());
        return false;
    }
}

// Works like SendDawMode: no lock here, the three numbers cut to their low byte, and false for a
// missing link, a device error or a false from the writer. The data span is handed on as it came.
bool CEngineDialogHost::SendGenericCommand(int panelId, int panelType, int command,
                                           std::span<const std::uint8_t> data) {
    CMainAss* engine = Engine();
    if (engine == nullptr || engine->Links().toConsole == nullptr) return false;
    try {
        return ::korvane::SendGenericCommand(*engine->Links().toConsole, static_cast<std::uint8_t>(panelId),
                                             static_cast<std::uint8_t>(panelType), static_cast<std::uint8_t>(command),
                                             data);
    } catch (const CGenericCommunicationsDeviceError& error) {
        LogIfTracing(std::string("Diagnostics: generic command not sent: ") + error.what());
        return false;
    }
}

bool CEngineDialogHost::IsDawMode() const {
    CMainAss* engine = Engine();
    if (engine == nullptr) return false;
    auto lock = engine->LockEngine();
    return engine->GetConsoleInput() != nullptr && engine->GetConsoleInput()->DawMode() != 0;
}

// Read from the DAW keys, while IsDawMode asks the console input, so the two answers are
// independent of each other. In both, a value other than 0 counts as on.
bool CEngineDialogHost::IsDawMeterMode() const {
    CMainAss* engine = Engine();
    if (engine == nullptr) return false;
    auto lock = engine->LockEngine();
    return engine->GetDawKeys() != nullptr && engine->GetDawKeys()->DawMeterMode() != 0;
}

bool CEngineDialogHost::SendToScreen(std::span<const std::uint8_t> message) {
    CMainAss* engine = Engine();
    return engine != nullptr && engine->GetSends().SendToScreen(message);
}

// A missing engine or store reads as idle, so a dialog that waits for idle is not kept waiting by
// an engine that has ended.
std::int32_t CEngineDialogHost::GetSnapshotMode() const {
    CMainAss* engine = Engine();
    if (engine == nullptr) return CSnapshotStore::enSSIdle;
    auto lock = engine->LockEngine();
    return engine->GetSnapshotStore() != nullptr ? engine->GetSnapshotStore()->GetMode() : CSnapshotStore::enSSIdle;
}

int CEngineDialogHost::GetRecallPath() const {
    CMainAss* engine = Engine();
    if (engine == nullptr) return -1;
    auto lock = engine->LockEngine();
    return engine->GetSnapshotStore() != nullptr ? engine->GetSnapshotStore()->GetRecallPath() : -1;
}

void CEngineDialogHost::SelectRecallPath(int path, bool on) {
    CMainAss* engine = Engine();
    if (engine == nullptr) return;
    auto lock = engine->LockEngine();
    if (engine->GetSnapshotStore() != nullptr) engine->GetSnapshotStore()->SelectPath(path, on);
}

// Changes one byte of the store's recall buffer by one and returns the new value; an empty result
// means that nothing was changed. With 5 stored at pot 2, up gives 6, and down from there gives 5
// again.
std::optional<std::uint8_t> CEngineDialogHost::StepRecallValue(int pot, bool up) {
    CMainAss* engine = Engine();
    if (engine == nullptr) return std::nullopt;
    auto lock = engine->LockEngine();
    if (engine->GetSnapshotStore() == nullptr) return std::nullopt;
    // The span is a view of the store's own bytes, so the write below reaches the store directly
    // and has to happen while the lock is held.
    const std::span<std::uint8_t> buffer = engine->GetSnapshotStore()->GetRecallBuffer();
    // The upper bound comes from the buffer itself, so an empty buffer refuses every pot.
    if (pot < 0 || static_cast<std::size_t>(pot) >= buffer.size()) return std::nullopt;
    std::uint8_t& value = buffer[static_cast<std::size_t>(pot)];
    // Without this stop, 0 - 1 cut to a byte would be 255 and the value would jump from the lowest
    // to the highest.
    if (!up && value == 0) return std::nullopt;
    value = static_cast<std::uint8_t>(up ? value + 1 : value - 1);
    return value;
}

void CEngineDialogHost::RequestSuiteRestart() {
    platform::MessageBus::broadcast(platform::MessageBus::registerMessage(MessageName::msgServiceControl),
                                    static_cast<std::uint64_t>(ServiceControlCode::Restart), 0);
}

}  // namespace korvane
