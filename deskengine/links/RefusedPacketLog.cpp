/*
 * Counts refused packets and writes a rate-limited warning that carries the number held back since
 * the last one.
 */
#include "deskengine/links/RefusedPacketLog.h"

#include "deskengine/base/EngineLog.h"

namespace korvane {

bool CRefusedPacketLog::Report(std::string_view reason, std::uint64_t nowMs) {
    ++m_nRefused;
    // Without m_bLogged a first refusal at time 500 would be held back, as m_qwLastLogged starts
    // at 0.
    if (m_bLogged && nowMs - m_qwLastLogged < kQuietMs) {
        ++m_nUnlogged;
        return false;
    }
    std::string text = "Refused a packet on the " + m_strLink + " link: " + std::string(reason);
    if (m_nUnlogged != 0) text += " (" + std::to_string(m_nUnlogged) + " more refused since the last warning)";
    EngineEventLog().LogWarning(text);
    m_bLogged = true;
    m_qwLastLogged = nowMs;
    m_nUnlogged = 0;
    return true;
}

}  // namespace korvane
