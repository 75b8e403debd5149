#pragma once
// What the engine does with DeskScreen's events (DeskMessage type 26), by event code: timecode
// source, external monitor sources, exit, section replies, DAW modes, the channel strips' ORD
// switches, preamplifier assignment and states, converter panel commands, the plug-in text
// command, and the pending console updates the others stand for. Codes it does not know are
// ignored; an event whose channel, unit or slot lies outside the engine's tables is not
// applied.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/wire/EventMessage.h"
#include "deskengine/links/ScreenLinkEngine.h"

namespace korvane {

class CScreenEventHandler {
public:
    // The engine's registry value read on event 44 (HKCU "Software\ZETVELK\Korvane", default 0).
    static constexpr std::string_view DirectFaderMdacValueName = "DirectFaderMDAC";

    explicit CScreenEventHandler(CScreenLinkEngine& engine) : m_Engine(engine) {}

    void OnEvent(const EventMessage& event);

private:
    void OnTimecodeSource(std::int32_t source);
    void OnExtMonToggle(int source);
    void OnOrdSwitch(const EventMessage& event, int which);
    void OnPreampAssignment(const EventMessage& event);
    void OnPreampSlot(const EventMessage& event);
    void OnPreampRefresh(bool on);
    void OnPluginText(const EventMessage& event);

    // Generic command to panel type 1 (Channel/BP) of the selected channel's bank, with the
    // channel's bit first.
    void SendToSelectedBank(std::uint8_t command, std::span<const std::uint8_t> after);
    // Generic command to every channel bank of the panel type that the panel map holds.
    void SendToEachBank(int panelType, std::uint8_t command, std::span<const std::uint8_t> data);
    void SendToPanelIfPresent(int panelId, int panelType, std::uint8_t command, std::span<const std::uint8_t> data);
    // An EventMessage of the code with argument 0 and no data, to DeskScreen.
    void Answer(std::int32_t code);
    void MarkAesPanelUsed();

    CScreenLinkEngine& m_Engine;
};

}  // namespace korvane
