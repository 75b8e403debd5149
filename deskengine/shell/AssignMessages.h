#pragma once
// The suite's registered messages to DeskEngine's main window: "msgServiceControl" (the
// launcher's save-now request, answered by "saved" once the mix setup is on disk),
// "msgToAssign" (console commands the launcher's menu forwards: reset the fader touch, the
// monitor board's phase, every fader and level pot to its minimum or maximum). The window itself
// answers "msgShowHideAssign" (show, hide, the debug trace, diagnostics).
//
// Runs on the main window's thread. Each engine call holds the engine lock for its own length,
// never across the pauses between the panel commands.

#include <cstdint>
#include <functional>

#include "common/names/RegisteredMessages.h"

namespace korvane {

class CMainAss;

class CAssignMessages {
public:
    static constexpr std::int32_t kPhaseEvent = 45;
    static constexpr std::int32_t kLevelsSetEvent = 51;
    static constexpr std::uint32_t kPotPauseMs = 300;

    // broadcast posts a registered message to every top-level window (wParam, lParam).
    using Broadcast = std::function<void(std::uint32_t message, std::uint32_t wParam, std::int64_t lParam)>;

    CAssignMessages(CMainAss* engine, const RegisteredMessages& messages, Broadcast broadcast);

    // True when the message is one of the two; each is handled in full before this returns.
    bool Handle(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

private:
    void OnServiceControl(std::uint64_t wParam);
    void OnToAssign(std::uint64_t wParam, std::int64_t lParam);
    // The command to every panel of the type with an ID from 0 to lastId that the panel map has.
    void SendToPanels(int panelType, int lastId, int command);
    void SendEvent(std::int32_t code, std::int32_t value, bool withValue);

    CMainAss* m_pEngine;
    const RegisteredMessages& m_Messages;
    Broadcast m_Broadcast;
};

}  // namespace korvane
