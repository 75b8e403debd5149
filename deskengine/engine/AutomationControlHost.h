/*
 * Adapts the automation part's host interface to the engine: a call is passed to the engine part
 * that does the work, or reads or writes EngineState directly. The class holds references and one
 * callback and caches nothing, so an answer shows what the parts hold at the moment of the call.
 * What it adds on the way is range checks on panels, paths and lamps, no-ops where a link is
 * absent, and the narrowing of int arguments to bytes. The lamp and calibration sends write
 * straight to the console link and swallow its communications errors, so the automation part
 * carries on when a panel can't be reached.
 */
#pragma once
// The automation part's view of the engine: MixEngine's tags through the sends and the tag
// reader, the panels through the console link, and the console input, fader part, key modes,
// gang store and path links it is given.

#include <array>
#include <cstdint>
#include <functional>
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
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/engine/StopWait.h"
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

// Owns none of its parts: everything except the callback is a reference, so the engine parts must
// outlive this host. The constructor only binds them and calls nothing on them.
class CAutomationControlHost : public CAutomationControl::Host {
public:
    // The automation parts (key modes, faders, path links) are made after the automation part
    // this host serves: it is given them by reference and reaches none of them before the parts
    // owner has made them all. showMessageBox: queued for the front panel's thread.
    CAutomationControlHost(EngineState& state, CEngineSends& sends, CAutomationTagReader& tagReader, StopWait& wait,
                           std::function<void(std::string_view)> showMessageBox, MixSetupRecord& mixSetup,
                           CMixSetupStore& store, CMdacData& mdacData, CPluginLink& pluginLink, CConsoleInput& input,
                           CGangStore& gangs, CEngineAutomation& automation)
        : m_State(state),
          m_Sends(sends),
          m_TagReader(tagReader),
          m_Wait(wait),
          m_ShowMessageBox(std::move(showMessageBox)),
          m_MixSetup(mixSetup),
          m_Store(store),
          m_MdacData(mdacData),
          m_PluginLink(pluginLink),
          m_Input(input),
          m_Gangs(gangs),
          m_Automation(automation) {}

    // Read from the settings at each call, so a changed setting counts from the next question on.
    bool IsAutomationEnabled() const override { return m_State.settings.automationLink; }
    void SendTag(const ByteArray& message) override { m_Sends.SendMixEngineTag(message); }
    void AskMixEngine(const ByteArray& question, std::uint8_t lastTag, std::uint64_t deadline,
                      CReplayTagReader::Answer answer) override {
        // The callback is moved on to the reader and can't be used here afterwards; this method
        // returns nothing itself.
        m_TagReader.Ask(question, lastTag, deadline, std::move(answer));
    }
    // Hands out the shared record itself, not a copy: what the automation part writes through it
    // is seen by everyone else holding the record.
    MixSetupRecord& MixSetup() override { return m_MixSetup; }
    int ChannelCount() const override { return m_State.links.panelMap->GetChannelCount(); }
    // IDs 0 to 11 are looked up. The range test comes first, so the map is never asked about an ID
    // such as -1 or 12; those simply count as absent.
    bool IsPanelPresent(int panelId, int panelType) const override {
        return panelId >= 0 && panelId < 12 && m_State.links.panelMap->IsPanelPresent(panelId, panelType);
    }
    void MarkChanged(int changeSet, int path) override {
        m_MdacData.MarkChanged(changeSet, path);
    }
    // Arguments are cut to one byte each, so callers must stay within 0-255: a -1 would go out as
    // 255.
    void SendPanelLed(int panelId, int panelType, int lamp, int state) override {
        if (m_State.links.toConsole == nullptr) return;
        // The leading :: is needed: inside this class the plain name finds this member, which
        // hides the free function that writes the message.
        try {
            ::korvane::SendPanelLed(*m_State.links.toConsole, static_cast<std::uint8_t>(panelId),
                                    static_cast<std::uint8_t>(panelType), static_cast<std::uint8_t>(lamp),
                                    static_cast<std::uint8_t>(state));
        } catch (const CGenericCommunicationsDeviceError&) {
            // The lamp is sent again with the next change.
        }
    }
    void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override {
        m_State.links.SendToPanel(panelId, panelType, command, data);
    }
    // The body after the header is kind, mask, then the data as given. Kind 2, mask 5 and data
    // {10, 20} give 2, 5, 10, 20, and the trace shows pos 10 and Count 2, since the position byte
    // is counted too.
    void SendAudioCal(int panelId, int panelType, int kind, int mask, std::span<const std::uint8_t> data) override {
        if (m_State.links.toConsole == nullptr) return;
        // Tested first so that the text is formatted only while tracing is on. Empty data is
        // allowed: the trace then shows position 0 instead of reading data[0].
        if (IsConsoleTraceOn())
            TraceLine(fmt::sprintf("CD AUDIO_CAL ID:%d P:%s, Type:%d bits:%s pos:%d  Count:%d\n", panelId,
                                   PanelTypeName(panelType), kind, FormatBits(static_cast<std::uint8_t>(mask), false),
                                   data.empty() ? 0 : data[0], static_cast<int>(data.size())));
        // The automation part spaces the messages itself: sent at once.
        ConsoleMessage message(ConsoleMessageType::AudioCal, static_cast<std::uint8_t>(panelId),
                               static_cast<std::uint8_t>(panelType));
        // The append order is the order on the wire, so these three lines must not be swapped.
        message.Append(static_cast<std::uint8_t>(kind));
        message.Append(static_cast<std::uint8_t>(mask));
        message.Append(data);
        try {
            SendMessage(*m_State.links.toConsole, message);
        } catch (const CGenericCommunicationsDeviceError&) {
            // A panel that misses its calibration keeps the old one until the next request.
        }
    }
    bool IsConsoleSaturated() const override { return m_State.links.IsConsoleSaturated(); }
    void SendToScreen(std::span<const std::uint8_t> bytes) override { m_Sends.SendToScreen(bytes); }
    void PostFrontPanel(std::int32_t code, std::int32_t value) override { PostAssignDlgUpdate(code, value); }
    // Without a callback the text is dropped; calling an empty std::function would throw. The view
    // doesn't own its characters, so a callback that queues the text must copy it before it
    // returns.
    void ShowMessageBox(std::string_view text) override {
        if (m_ShowMessageBox) m_ShowMessageBox(text);
    }
    bool IsCutHeld(int path, int kind) const override {
        return m_Automation.Faders().IsCutHeld(path, kind);
    }
    void Pause(std::uint32_t milliseconds) override { m_Wait.SleepFor(milliseconds); }

    // A path or section out of range reads as not touched, and the console input isn't asked. The
    // same holds for the latched flag below.
    bool IsFaderTouched(int path, int kind) const override {
        return InRange(path, kind) && m_Input.IsFaderTouched(path, kind);
    }
    bool IsTouchLatched(int path, int kind) const override {
        return InRange(path, kind) && m_Input.IsTouchLatched(path, kind);
    }
    std::vector<int> HeldButtons(int path) const override {
        return m_Input.HeldButtons(path);
    }
    void ClearPathTouch(int path) override {
        m_Input.ClearPathTouch(path);
    }
    // Does nothing for a strip that the plug-in link doesn't count as one of its channels, so
    // callers may pass any strip they are working on.
    void NamePluginChannel(int strip) override {
        if (m_PluginLink.IsPluginChannel(strip))
            m_PluginLink.SendChannelData(strip);
    }
    void SetKnobTouchEnabled() override {
        m_Input.EnableKnobTouch();
    }
    // A lamp number outside the table reads as 0 (off); the two setters below ignore such a
    // number, so neither reaches the console input's lamp state.
    std::uint8_t KeyboardLamp(int lamp) const override {
        return lamp >= 0 && lamp < CConsoleInput::kKeyboardLamps ? m_Input.KeyboardLampState(lamp) : 0;
    }
    void SetKeyboardLamp(int lamp, std::uint8_t state) override {
        if (lamp >= 0 && lamp < CConsoleInput::kKeyboardLamps) m_Input.SetKeyboardLampState(lamp, state);
    }
    void SetLampFlash(int lamp, bool on) override {
        if (lamp >= 0 && lamp < CConsoleInput::kKeyboardLamps) m_Input.SetLampFlash(lamp, on ? 1 : 0);
    }
    bool IsRecordToEndShift() const override { return m_Input.IsRecordToEndShift(); }
    void ClearRecordToEnd() override {
        m_Input.ClearRecordToEnd();
    }
    void SetAutomationLock(bool on) override {
        m_Input.SetAutomationLock(on);
    }
    void SendDeskMode() override {
        m_Input.SendDeskMode();
    }
    // Raises one pending update for the direct faders as a whole; unlike MarkChanged it names no
    // change set or path.
    void SetMdacRefreshAll() override {
        m_MdacData.SetPending(kUpdateDirectFader);
    }
    bool IsDirectFaderMdac() const override { return m_State.desk.directFaderMdac; }
    // Saves only when the mix has changed, no automation run is on and the save isn't held.
    // Otherwise it returns with mixChanged still set, so the save is put off, not lost: with
    // autoRunning at 1 nothing happens, and the first call after the run ends saves. Nothing here
    // waits or repeats, so the caller has to keep calling.
    void ServiceDeferredSave() override {
        if (m_State.save.mixChanged && m_State.automation.autoRunning == 0 && !m_State.save.hold.load()) {
            m_Store.SaveCurrentMixSetup(true);
            m_State.save.lastSaveTime = platform::uptimeMs();
            // Cleared after the save, so that a save which throws leaves the mark set and the next
            // call tries again.
            m_State.save.mixChanged = false;
        }
    }
    void RefreshAutoMasterLamps() override {
        m_Automation.KeyModes().RefreshAutoMasterLamps();
    }
    void OnAutomationRunKey(bool pressed) override {
        m_Input.PressRunKey(pressed);
    }
    // Option 0 is the start threshold; any other number sets the stall limit. Without a timecode
    // receiver the value is dropped and not kept for later.
    void SetTimecodeOption(int which, int value) override {
        if (m_State.links.timecode == nullptr) return;
        if (which == 0) m_State.links.timecode->SetStartThreshold(value);
        else m_State.links.timecode->SetStallLimit(value);
    }
    // Answers with the mode read back from the receiver, so the caller learns what it now holds
    // rather than what was asked for. Without a receiver the requested value comes back unchanged.
    std::int32_t SetTimecodeLockedMode(int value) override {
        if (m_State.links.timecode == nullptr) return value;
        m_State.links.timecode->SetLockedMode(value);
        return m_State.links.timecode->GetLockedMode();
    }
    // The key modes, the gang store and path-link table A (the engine's automation parts).
    void SetKeyMode(int kind, int flag) override {
        Modes().SetKeyMode(kind, static_cast<std::uint8_t>(flag));
    }
    void SendKeyModeBits() override {
        Modes().SendKeyModeBits();
    }
    bool ModeBitsToggle() const override { return Modes().ModeBitsToggle(); }
    void SetModeBitsToggle(bool on) override {
        Modes().SetModeBitsToggle(on);
    }
    void OnDeskChange(int code) override {
        Modes().OnDeskChange(static_cast<std::uint8_t>(code));
    }
    // MixEngine started: the other key mode goes back to 1 and is no longer held.
    void SetOtherKeyMode(int mode) override {
        Modes().SetOtherKeyMode(mode, false);
    }
    bool IsGangStoreSuspended() const override { return m_Gangs.IsHeld(); }
    // Table A is index 0 of the automation's path links, here and in the setter below; both must
    // use the same index.
    bool IsLinkTableASuspended() const override {
        return m_Automation.PathLinks(0).IsSuspended();
    }
    void SetLinkTableASuspended(bool on) override {
        m_Automation.PathLinks(0).SetSuspended(on);
    }
    void RefreshGang(int element) override {
        // The element number carries strip and section together; the gang store's own helpers
        // split it, so this class needn't know the packing.
        m_Gangs.RefreshGang(CGangStore::StripOf(element), CGangStore::SectionOf(element), false, false);
    }
    void SendGangMaps(int request) override {
        m_Gangs.SendGangMaps(static_cast<std::uint8_t>(request));
    }
    void ClearGangs(std::span<const std::int16_t> leaders) override {
        m_Gangs.ClearGangs(leaders);
    }
    // The reader's three flag bytes: send the trim, with the list, clear.
    void CoalesceGang(int leader, std::array<std::uint8_t, 3> flags) override {
        // Any nonzero byte counts as set: {0, 2, 1} becomes false, true, true.
        m_Gangs.Coalesce(leader, flags[0] != 0, flags[1] != 0, flags[2] != 0);
    }
    void SendGangMap(int gang) override {
        m_Gangs.SendGangMap(gang);
    }

private:
    static std::size_t Index(int value) { return static_cast<std::size_t>(value); }
    // Shared bound of the touch queries: path from 0 up to but not including kPathCount, and
    // section 0 or 1.
    static bool InRange(int path, int kind) { return path >= 0 && path < CConsoleInput::kPathCount && (kind == 0 || kind == 1); }
    // Fetched at each use instead of being stored, because the key modes don't exist yet when this
    // host is built. It is const yet returns a changeable object, so the const queries can use it
    // too.
    CKeyModes& Modes() const { return m_Automation.KeyModes(); }
    EngineState& m_State;
    CEngineSends& m_Sends;
    CAutomationTagReader& m_TagReader;
    StopWait& m_Wait;
    // May be empty; ShowMessageBox tests it before calling.
    std::function<void(std::string_view)> m_ShowMessageBox;
    MixSetupRecord& m_MixSetup;
    CMixSetupStore& m_Store;
    CMdacData& m_MdacData;
    CPluginLink& m_PluginLink;
    CConsoleInput& m_Input;
    CGangStore& m_Gangs;
    CEngineAutomation& m_Automation;
};


}  // namespace korvane
