#include "deskengine/engine/EngineSelectionLinks.h"

#include "common/names/FolderNames.h"
#include "common/names/ProcessNames.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/SocketComms.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/shell/AssignDlgUpdate.h"
#include "deskengine/shell/EngineLog.h"
#include "deskengine/shell/CompanionPrograms.h"
#include "deskengine/shell/ProcessControl.h"

namespace korvane {

namespace {

constexpr int kSectionStrips = 96;

template <typename Record>
std::vector<std::uint8_t> Encoded(int strip) {
    Record record;
    record.channel = strip;
    const ByteArray bytes = record.encode();
    return {bytes.span().begin(), bytes.span().end()};
}

}  // namespace

CEngineSelectionLinks::CEngineSelectionLinks(CMainAss* engine, CConsoleInput& input)
    : CEngineContext(engine), m_Input(input) {}

int CEngineSelectionLinks::StepStrip(int strip, int direction, int panelType, int otherType) const {
    // The next strip in the direction that a panel of the section covers; the strip itself when
    // there is none.
    for (int step = 1; step <= kSectionStrips; ++step) {
        const int candidate = ((strip + direction * step) % kSectionStrips + kSectionStrips) % kSectionStrips;
        if (m_pPanelMap != nullptr && (m_pPanelMap->IsChannelPanelPresent(candidate, panelType) ||
                                       (otherType >= 0 && m_pPanelMap->IsChannelPanelPresent(candidate, otherType))))
            return candidate;
    }
    return strip;
}

void CEngineSelectionLinks::EqLinkChannel(int strip) {
    if (strip >= 0 && strip < kSectionStrips) m_nEqStrip = strip;
}

void CEngineSelectionLinks::EqLinkChannelIfPanel(int strip) {
    if (m_pPanelMap != nullptr && strip >= 0 && strip < kSectionStrips &&
        (m_pPanelMap->IsChannelPanelPresent(strip, enEQ) || m_pPanelMap->IsChannelPanelPresent(strip, enEq4Band)))
        m_nEqStrip = strip;
}

void CEngineSelectionLinks::EqStep(int direction) { m_nEqStrip = StepStrip(m_nEqStrip, direction, enEQ, enEq4Band); }

void CEngineSelectionLinks::DynLinkChannel(int strip) {
    if (strip >= 0 && strip < kSectionStrips) m_nDynStrip = strip;
}

void CEngineSelectionLinks::DynStep(int direction) { m_nDynStrip = StepStrip(m_nDynStrip, direction, enDynamics, -1); }

void CEngineSelectionLinks::RevLinkChannel(int position) {
    if (position >= 0 && position < CConsoleInput::kPathCount) m_nRevPosition = position;
}

std::vector<std::uint8_t> CEngineSelectionLinks::EqStateRecord(int strip) { return Encoded<EqChannelMessage>(strip); }
std::vector<std::uint8_t> CEngineSelectionLinks::Eq4StateRecord(int strip) { return Encoded<Eq4BandMessage>(strip); }
std::vector<std::uint8_t> CEngineSelectionLinks::DynStateRecord(int strip) { return Encoded<DynChannelMessage>(strip); }

DawBridgeView CEngineSelectionLinks::GetDawBridgeView() const {
    DawBridgeView view;
    view.dawType = m_Input.m_nDawType;
    view.faderOffset = m_nDawFaderOffset;
    view.socketOpen = m_pDawBridgeSocket != nullptr && m_pDawBridgeSocket->IsOpen();
    return view;
}

bool CEngineSelectionLinks::SendDawPacket(std::span<const std::uint8_t> packet) {
    return m_pDawBridgeSocket != nullptr && m_pDawBridgeSocket->Send(packet);
}

void CEngineSelectionLinks::RestartBridge() {
    // As the start-up does: every bridge ended, then the configured one started.
    CompanionPrograms& programs = CompanionPrograms::Instance();
    for (const SuiteProcess bridge : {SuiteProcess::HuiLink, SuiteProcess::LogicLink, SuiteProcess::NuendoLink})
        programs.KillProgram(SuiteProcessName(bridge));
    programs.RestartProgram(ProgramFolder, SuiteProcessName(DawBridgeProcess(ReadDawType())), "", true);
}

void CEngineSelectionLinks::SetWindowTitle(const std::string& title) {
    if (IsConsoleTraceOn()) TraceLine("Title: " + title);
}

void CEngineSelectionLinks::PostFrontPanelUpdate(int code, int value) { PostAssignDlgUpdate(code, value); }

}  // namespace korvane
