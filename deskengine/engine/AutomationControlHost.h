#pragma once
// The automation part's view of the engine: MixEngine's tags through the sends and the tag
// reader, the panels through the console link, and the console input, fader part, key modes,
// gang store and path links found through the parts owner when a call comes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/printf.h>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/ByteArray.h"
#include "deskengine/base/AssignDlgUpdate.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/FormatBits.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/AutomationTagReader.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "platform/system/Clock.h"

namespace korvane {

class CAutomationControlHost : public CAutomationControl::Host {
public:
    CAutomationControlHost(CEngineParts& parts, CEngineSends& sends, CAutomationTagReader& tagReader)
        : m_Parts(parts), m_State(parts.State()), m_Sends(sends), m_TagReader(tagReader) {}

    bool IsAutomationEnabled() const override { return m_State.settings.automationLink; }
    void SendTag(const ByteArray& message) override { m_Sends.SendMixEngineTag(message); }
    std::optional<CAutomationControl::Reply> NextReply(std::uint64_t deadline) override {
        return m_TagReader.NextReply(deadline);
    }
    MixSetupRecord& MixSetup() override { return m_Parts.MixSetup(); }
    int ChannelCount() const override { return m_State.links.panelMap->GetChannelCount(); }
    bool IsPanelPresent(int panelId, int panelType) const override {
        return panelId >= 0 && panelId < 12 && m_State.links.panelMap->IsPanelPresent(panelId, panelType);
    }
    void MarkChanged(int changeSet, int path) override {
        if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->MarkChanged(changeSet, path);
    }
    void SendPanelLed(int panelId, int panelType, int lamp, int state) override {
        if (m_State.links.toConsole == nullptr) return;
        try {
            ::korvane::SendPanelLed(*m_State.links.toConsole, static_cast<std::uint8_t>(panelId),
                                    static_cast<std::uint8_t>(panelType), static_cast<std::uint8_t>(lamp),
                                    static_cast<std::uint8_t>(state));
        } catch (const CGenericCommunicationsDeviceError&) {
            // The lamp is sent again with the next change.
        }
    }
    void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override {
        m_Parts.SendToPanel(panelId, panelType, command, data);
    }
    void SendAudioCal(int panelId, int panelType, int kind, int mask, std::span<const std::uint8_t> data) override {
        if (m_State.links.toConsole == nullptr) return;
        if (IsConsoleTraceOn())
            TraceLine(fmt::sprintf("CD AUDIO_CAL ID:%d P:%s, Type:%d bits:%s pos:%d  Count:%d\n", panelId,
                                   PanelTypeName(panelType), kind, FormatBits(static_cast<std::uint8_t>(mask), false),
                                   data.empty() ? 0 : data[0], static_cast<int>(data.size())));
        // The automation part spaces the messages itself: sent at once.
        ConsoleMessage message(ConsoleMessageType::AudioCal, static_cast<std::uint8_t>(panelId),
                               static_cast<std::uint8_t>(panelType));
        message.Append(static_cast<std::uint8_t>(kind));
        message.Append(static_cast<std::uint8_t>(mask));
        message.Append(data);
        try {
            SendMessage(*m_State.links.toConsole, message);
        } catch (const CGenericCommunicationsDeviceError&) {
            // A panel that misses its calibration keeps the old one until the next request.
        }
    }
    bool IsConsoleSaturated() const override { return m_Parts.IsConsoleSaturated(); }
    void SendToScreen(std::span<const std::uint8_t> bytes) override { m_Sends.SendToScreen(bytes); }
    void PostFrontPanel(std::int32_t code, std::int32_t value) override { PostAssignDlgUpdate(code, value); }
    void ShowMessageBox(std::string_view text) override { m_Parts.ShowMessageBox(text); }
    bool IsCutHeld(int path, int kind) const override {
        CEngineAutomation* automation = m_Parts.GetAutomation();
        return automation != nullptr && automation->Faders().IsCutHeld(path, kind);
    }
    void Pause(std::uint32_t milliseconds) override { m_Parts.Pause(milliseconds); }

    bool IsFaderTouched(int path, int kind) const override {
        return Input() != nullptr && InRange(path, kind) && Input()->IsFaderTouched(path, kind);
    }
    bool IsTouchLatched(int path, int kind) const override {
        return Input() != nullptr && InRange(path, kind) && Input()->IsTouchLatched(path, kind);
    }
    std::vector<int> HeldButtons(int path) const override {
        return Input() != nullptr ? Input()->HeldButtons(path) : std::vector<int>{};
    }
    void ClearPathTouch(int path) override {
        if (Input() != nullptr) Input()->ClearPathTouch(path);
    }
    void NamePluginChannel(int strip) override {
        if (m_Parts.GetPluginLink() != nullptr && m_Parts.GetPluginLink()->IsPluginChannel(strip))
            m_Parts.GetPluginLink()->SendChannelData(strip);
    }
    void SetKnobTouchEnabled() override {
        if (Input() != nullptr) Input()->EnableKnobTouch();
    }
    std::uint8_t KeyboardLamp(int lamp) const override {
        return Input() != nullptr && lamp >= 0 && lamp < CConsoleInput::kKeyboardLamps ? Input()->KeyboardLampState(lamp) : 0;
    }
    void SetKeyboardLamp(int lamp, std::uint8_t state) override {
        if (Input() != nullptr && lamp >= 0 && lamp < CConsoleInput::kKeyboardLamps) Input()->SetKeyboardLampState(lamp, state);
    }
    void SetLampFlash(int lamp, bool on) override {
        if (Input() != nullptr && lamp >= 0 && lamp < CConsoleInput::kKeyboardLamps) Input()->SetLampFlash(lamp, on ? 1 : 0);
    }
    bool IsRecordToEndShift() const override { return Input() != nullptr && Input()->IsRecordToEndShift(); }
    void ClearRecordToEnd() override {
        if (Input() == nullptr) return;
        Input()->ClearRecordToEnd();
    }
    void SetAutomationLock(bool on) override {
        if (Input() != nullptr) Input()->SetAutomationLock(on);
    }
    void SendDeskMode() override {
        if (Input() != nullptr) Input()->SendDeskMode();
    }
    void SetMdacRefreshAll() override {
        if (m_Parts.GetMdacData() != nullptr) m_Parts.GetMdacData()->SetPending(kUpdateDirectFader);
    }
    bool IsDirectFaderMdac() const override { return m_State.desk.directFaderMdac; }
    void ServiceDeferredSave() override {
        if (m_State.save.mixChanged && m_State.automation.autoRunning == 0 && !m_State.save.hold.load()) {
            m_Parts.MixSetupStore().SaveCurrentMixSetup(true);
            m_State.save.lastSaveTime = platform::uptimeMs();
            m_State.save.mixChanged = false;
        }
    }
    void RefreshAutoMasterLamps() override {
        if (m_Parts.GetAutomation() != nullptr) m_Parts.GetAutomation()->KeyModes().RefreshAutoMasterLamps();
    }
    void OnAutomationRunKey(bool pressed) override {
        if (Input() != nullptr) Input()->PressRunKey(pressed);
    }
    void SetTimecodeOption(int which, int value) override {
        if (m_State.links.timecode == nullptr) return;
        if (which == 0) m_State.links.timecode->SetStartThreshold(value);
        else m_State.links.timecode->SetStallLimit(value);
    }
    std::int32_t SetTimecodeLockedMode(int value) override {
        if (m_State.links.timecode == nullptr) return value;
        m_State.links.timecode->SetLockedMode(value);
        return m_State.links.timecode->GetLockedMode();
    }
    // The key modes, the gang store and path-link table A (the engine's automation parts).
    void SetKeyMode(int kind, int flag) override {
        if (Modes() != nullptr) Modes()->SetKeyMode(kind, static_cast<std::uint8_t>(flag));
    }
    void SendKeyModeBits() override {
        if (Modes() != nullptr) Modes()->SendKeyModeBits();
    }
    bool ModeBitsToggle() const override { return Modes() != nullptr && Modes()->ModeBitsToggle(); }
    void SetModeBitsToggle(bool on) override {
        if (Modes() != nullptr) Modes()->SetModeBitsToggle(on);
    }
    void OnDeskChange(int code) override {
        if (Modes() != nullptr) Modes()->OnDeskChange(static_cast<std::uint8_t>(code));
    }
    // MixEngine started: the other key mode goes back to 1 and is no longer held.
    void SetOtherKeyMode(int mode) override {
        if (Modes() != nullptr) Modes()->SetOtherKeyMode(mode, false);
    }
    bool IsGangStoreSuspended() const override { return Gangs() != nullptr && Gangs()->IsHeld(); }
    bool IsLinkTableASuspended() const override {
        return m_Parts.GetAutomation() != nullptr && m_Parts.GetAutomation()->PathLinks(0).IsSuspended();
    }
    void SetLinkTableASuspended(bool on) override {
        if (m_Parts.GetAutomation() != nullptr) m_Parts.GetAutomation()->PathLinks(0).SetSuspended(on);
    }
    void RefreshGang(int element) override {
        if (Gangs() != nullptr) Gangs()->RefreshGang(CGangStore::StripOf(element), CGangStore::SectionOf(element), false, false);
    }
    void SendGangMaps(int request) override {
        if (Gangs() != nullptr) Gangs()->SendGangMaps(static_cast<std::uint8_t>(request));
    }
    void ClearGangs(std::span<const std::int16_t> leaders) override {
        if (Gangs() != nullptr) Gangs()->ClearGangs(leaders);
    }
    // The reader's three flag bytes: send the trim, with the list, clear.
    void CoalesceGang(int leader, std::array<std::uint8_t, 3> flags) override {
        if (Gangs() != nullptr) Gangs()->Coalesce(leader, flags[0] != 0, flags[1] != 0, flags[2] != 0);
    }
    void SendGangMap(int gang) override {
        if (Gangs() != nullptr) Gangs()->SendGangMap(gang);
    }

private:
    static std::size_t Index(int value) { return static_cast<std::size_t>(value); }
    static bool InRange(int path, int kind) { return path >= 0 && path < CConsoleInput::kPathCount && (kind == 0 || kind == 1); }
    CConsoleInput* Input() const { return m_Parts.GetConsoleInput(); }
    CKeyModes* Modes() const { return m_Parts.GetAutomation() != nullptr ? &m_Parts.GetAutomation()->KeyModes() : nullptr; }
    CGangStore* Gangs() const { return m_Parts.GetGangStore(); }
    CEngineParts& m_Parts;
    EngineState& m_State;
    CEngineSends& m_Sends;
    CAutomationTagReader& m_TagReader;
};


}  // namespace korvane
