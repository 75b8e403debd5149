#include "deskengine/links/DawBridgeSocketOutlet.h"

#include "common/devices/SocketComms.h"
#include "common/names/FolderNames.h"
#include "common/names/ProcessNames.h"
#include "deskengine/base/CompanionPrograms.h"

namespace korvane {

bool CDawBridgeSocketOutlet::IsOpen() const { return m_pSocket != nullptr && m_pSocket->IsOpen(); }

bool CDawBridgeSocketOutlet::SendPacket(std::span<const std::uint8_t> packet) {
    return m_pSocket != nullptr && m_pSocket->Send(packet);
}

void CDawBridgeSocketOutlet::RestartBridgeProgram(std::int32_t dawType) {
    // As the start-up does: every bridge ended, then the link's own one started (a change of the
    // setting takes effect at the engine's next start, with a link made for it).
    CompanionPrograms& programs = CompanionPrograms::Instance();
    for (const SuiteProcess bridge : {SuiteProcess::HuiLink, SuiteProcess::LogicLink, SuiteProcess::NuendoLink})
        programs.KillProgram(SuiteProcessName(bridge));
    programs.RestartProgram(ProgramFolder, SuiteProcessName(DawBridgeProcess(dawType)), "", true);
}

}  // namespace korvane
