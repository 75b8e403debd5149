#include "deskengine/shell/AssignMessages.h"

#include "common/names/WindowMessageNames.h"
#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/EngineLog.h"
#include "platform/system/Clock.h"

namespace korvane {

CAssignMessages::CAssignMessages(CMainAss* engine, const RegisteredMessages& messages, Broadcast broadcast)
    : m_pEngine(engine), m_Messages(messages), m_Broadcast(std::move(broadcast)) {}

bool CAssignMessages::Handle(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    const auto is = [message](const RegisteredMessages::Number& number) { return number && *number == message; };
    if (is(m_Messages.msgServiceControl)) {
        OnServiceControl(wParam);
    } else if (is(m_Messages.msgToAssign)) {
        OnToAssign(wParam, lParam);
    } else {
        return false;
    }
    return true;
}

void CAssignMessages::OnServiceControl(std::uint64_t wParam) {
    // 0 restart, 1 exit, 2 heartbeat and 4 saved are the launcher's own.
    if (wParam != static_cast<std::uint64_t>(ServiceControlCode::SaveNow) || m_pEngine == nullptr) return;
    // "Saved" tells the launcher it may end the suite: it goes out only for a file written whole.
    if (!m_pEngine->SaveNow()) {
        EngineEventLog().LogError("Save now: the mix setup could not be saved");
        return;
    }
    // The launcher may end the program at once on "saved", so the settings changed must be in the
    // file first: the bus holds back a post made while settings changes are on their way and hands
    // it over once they are there. The window's thread never waits on the file itself, which
    // another program may hold locked for seconds.
    if (m_Messages.msgServiceControl && m_Broadcast)
        m_Broadcast(*m_Messages.msgServiceControl, static_cast<std::uint32_t>(ServiceControlCode::Saved), 0);
}

void CAssignMessages::OnToAssign(std::uint64_t wParam, std::int64_t lParam) {
    if (m_pEngine == nullptr) return;
    switch (static_cast<ToAssignCode>(wParam)) {
    case ToAssignCode::ResetFaderTouch:
        SendToPanels(enFaders, 8, PanelCommand::FaderTouch);
        break;
    case ToAssignCode::MonitorBoardPhaseInvert:
        SendEvent(kPhaseEvent, static_cast<std::int32_t>(lParam), true);
        break;
    case ToAssignCode::FadersAndPotsToMinimum:
    case ToAssignCode::FadersAndPotsToMaximum: {
        const int command = wParam == static_cast<std::uint64_t>(ToAssignCode::FadersAndPotsToMinimum) ? PanelCommand::FadersToMinimum
                                                                                                       : PanelCommand::FadersToMaximum;
        // Twice, with a pause after each, so that a panel busy the first time takes it.
        for (int round = 0; round < 2; ++round) {
            SendToPanels(enChannelBP, 7, command);
            platform::sleepMs(kPotPauseMs);
        }
        SendEvent(kLevelsSetEvent, 0, false);
        break;
    }
    default:
        break;
    }
}

void CAssignMessages::SendToPanels(int panelType, int lastId, int command) {
    auto lock = m_pEngine->LockEngine();
    CConsolePanelMap* map = m_pEngine->Links().panelMap;
    CGenericCommunicationsDevice* console = m_pEngine->Links().toConsole;
    if (map == nullptr || console == nullptr) return;
    for (int id = 0; id <= lastId; ++id) {
        if (!map->IsPanelPresent(id, panelType)) continue;
        try {
            SendGenericCommandNoData(*console, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(panelType),
                                     static_cast<std::uint8_t>(command));
        } catch (const CGenericCommunicationsDeviceError& error) {
            LogIfTracing(std::string("Panel command not sent: ") + error.what());
        }
    }
}

void CAssignMessages::SendEvent(std::int32_t code, std::int32_t value, bool withValue) {
    const EventMessage event = withValue ? EventMessage::withValue(code, value) : EventMessage::withBytes(code, {});
    auto lock = m_pEngine->LockEngine();
    m_pEngine->GetSends().SendToScreen(event.encode().span());
}

}  // namespace korvane
