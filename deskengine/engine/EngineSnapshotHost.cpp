#include "deskengine/engine/EngineSnapshotHost.h"

#include "deskengine/base/EngineSettings.h"

#include <initializer_list>
#include <memory>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "common/wire/EventMessage.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"

namespace korvane {

bool CEngineSnapshotHost::IsPanelPresent(int panelId, int panelType) const {
    return m_Engine.links.panelMap != nullptr && m_Engine.links.panelMap->IsPanelPresent(panelId, panelType);
}

int CEngineSnapshotHost::GetChannelStripCount() const {
    return m_Engine.links.panelMap != nullptr ? m_Engine.links.panelMap->GetChannelCount() : 0;
}

void CEngineSnapshotHost::SendConsoleMessage(std::span<const std::uint8_t> message) {
    if (m_Engine.links.toConsole == nullptr || message.empty()) return;
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    try {
        SendMessage(*m_Engine.links.toConsole, copy.data(), static_cast<int>(copy.size()));
    } catch (const CGenericCommunicationsDeviceError&) {
        // A refused write is a missing answer to the store: its time-out deals with it.
    }
}

void CEngineSnapshotHost::SendGenericCommand(int panelId, int panelType, int command,
                                             std::span<const std::uint8_t> data) {
    m_Engine.links.SendToPanel(panelId, panelType, command, data);
}

bool CEngineSnapshotHost::IsRecallLoopback() const { return GetEngineSettings().bRecallLoopback.load(); }

void CEngineSnapshotHost::SendToScreen(std::span<const std::uint8_t> record) { m_Sends.SendToScreen(record); }

MixSetupRecord& CEngineSnapshotHost::GetMixSetup() { return m_MixSetup; }

void CEngineSnapshotHost::SaveStore(std::string_view fileName) { m_Store.SaveStoreInBackground(fileName); }

std::optional<SnapshotStoreHost::StoreSaveResult> CEngineSnapshotHost::TakeStoreSaveResult() {
    std::optional<CMixSetupStore::StoreOutcome> outcome = m_Store.TakeStoreOutcome();
    if (!outcome) return std::nullopt;
    return StoreSaveResult{outcome->written, std::move(outcome->failure)};
}

bool CEngineSnapshotHost::LoadStore(std::string_view fileName, bool takeStoreBlock, std::string& refusal) {
    return m_Store.LoadMixSetup(fileName, m_Engine.settings.automationLink, &m_Gangs,
                                                     nullptr, takeStoreBlock, &refusal);
}

void CEngineSnapshotHost::SetMixChanged(bool changed) { m_Engine.save.mixChanged = changed; }

void CEngineSnapshotHost::ResendEverything() {
    m_MdacData.MarkEverythingChanged();
}

void CEngineSnapshotHost::UpdateAfterStoreLoad() {
    if (IsConsoleTraceOn()) TraceLine("            ***    UpdateAfterStoreLoad    ***            ");
    const MixSetupRecord& mix = m_MixSetup;
    const auto send = [this](std::uint8_t type, std::initializer_list<std::span<const std::uint8_t>> parts) {
        std::vector<std::uint8_t> bytes{type};
        for (auto part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
        m_Sends.SendToScreen(bytes);
    };
    const auto raw = [](const auto& table) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(table.data()), sizeof(table));
    };
    // Little-endian tables in memory are their image bytes on this machine.
    std::vector<std::uint8_t> routing;
    for (const auto& entry : mix.routing) routing.insert(routing.end(), entry.begin(), entry.end());
    send(6, {routing});
    // A table of strips' values, each value low byte first.
    const auto words = [](const auto& strips) {
        std::vector<std::uint8_t> bytes;
        for (const auto& strip : strips)
            for (const std::int16_t v : strip) {
                bytes.push_back(static_cast<std::uint8_t>(v));
                bytes.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        return bytes;
    };
    send(11, {words(mix.eqValues), raw(mix.eqFlags)});
    send(18, {words(mix.dynValues), raw(mix.dynFlagsA), raw(mix.dynFlagsB)});
    m_Sends.SendToScreen(mix.monitorMessage15);
    m_Sends.SendToScreen(mix.monitorMessage16);
    send(1, {mix.commandsBlock.bytes});
    if (m_Engine.settings.automationLink) {
        const std::uint8_t groups[] = {mix.eightTrackGroupsEnable, mix.eightTrackGroupsSuspend};
        m_Sends.SendToScreen(EventMessage::withBytes(40, groups).encode().span());
    }
    m_Selection.Events().UpdateAfterStoreLoad();
    // The plug-in host's channels go to the panels again over what the load wrote there.
    if (m_PluginLink.IsConnected()) m_PluginLink.ApplyMapAgain();
    // MixEngine holds the console's values of the loaded mix, not those of the one before it.
    SendAllMixValues();
}

void CEngineSnapshotHost::SendAllMixValues() {
    if (!m_Engine.settings.automationLink) return;
    // The 5940 tags go in blocks of many: on shared memory every write waits until MixEngine has
    // taken the whole block, and one write a tag made a mix reset wait for thousands of hand-offs
    // between the two programs. MixEngine reads the tags of a block one after the other, as it
    // reads tags written apart.
    constexpr std::size_t kBlockBytes = 4096;
    ByteArray block;
    const AutomationTag& recordEvent = AutomationTags::get(RecordTag::record_event);
    // The record is large: its defaults are made on the heap, once.
    static const std::unique_ptr<const MixSetupRecord> defaults = [] {
        auto record = std::make_unique<MixSetupRecord>();
        record->SetDefaults();
        return record;
    }();
    // The parameters MixEngine automates, per section: the fader sections' level, trim and cut,
    // every control of the others. The fader sections' offsets, references and held gang moves
    // are the engine's own and go as their defaults.
    constexpr int kAutomatedParameters[MixSetupRecord::kSectionCount] = {3, 3, 9, 9, 9};
    for (int path = 0; path < 132; ++path) {
        for (int section = 0; section < MixSetupRecord::kSectionCount; ++section) {
            for (int parameter = 0; parameter < MixSetupRecord::kParameterCount; ++parameter) {
                // Paths beyond the record and the parameters MixEngine does not automate take the
                // defaults.
                const bool fromRecord = path < MixSetupRecord::kStripCount &&
                                        parameter < kAutomatedParameters[static_cast<std::size_t>(section)];
                const MixSetupRecord& source = fromRecord ? m_MixSetup : *defaults;
                const int strip = fromRecord ? path : 0;
                const int value = source.mixValues[static_cast<std::size_t>(strip)][static_cast<std::size_t>(section)]
                                                  [static_cast<std::size_t>(parameter)];
                block.bytes(AutomationTags::encode(recordEvent, {path, section, parameter, value, 1}).span());
                if (block.size() >= kBlockBytes) {
                    m_Sends.SendMixEngineTag(block);
                    block = ByteArray();
                }
            }
        }
    }
    if (!block.empty()) m_Sends.SendMixEngineTag(block);
}

std::uint32_t CEngineSnapshotHost::GetKeepIntervalMs() const { return m_Engine.save.keepInterval; }

bool CEngineSnapshotHost::IsAutomationRunActive() const { return m_Engine.automation.autoRunning != 0; }

int CEngineSnapshotHost::GetMonitorFb() const {
    return m_Engine.links.panelMap != nullptr ? m_Engine.links.panelMap->GetMonitorFb() : 0;
}

void CEngineSnapshotHost::SetMonitorFb(int value) {
    if (m_Engine.links.panelMap != nullptr) m_Engine.links.panelMap->SetMonitorFb(value);
}

}  // namespace korvane
