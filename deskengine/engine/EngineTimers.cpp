/*
 * Runs the engine's periodic jobs from Service, which is handed the current time. Each job keeps
 * the tick of its last turn and is due once its interval has passed; NextDue gives the earliest
 * such time among the armed jobs. The routing and options checks are armed by
 * StartDelayedRefreshes, act only while the snapshot store is idle and disarm themselves, whereas
 * the card poll goes on in rotation.
 */
#include "deskengine/engine/EngineTimers.h"

#include <algorithm>
#include <array>

#include "deskengine/panellink/ConsoleMessage.h"

namespace korvane {

// Restores the options check's first period and count, which StartDelayedRefreshes leaves alone.
// Armed again after a finished series without this reset, the check would run just once, after the
// later period.
void CEngineTimers::ResetDesk() {
    m_qwDeskModeTick = 0;
    m_qwOptionsCheckTick = kNone;
    m_qwOptionsCheckPeriod = kOptionsCheckFirstMs;
    m_nOptionsCheckCount = kOptionsChecks;
}

void CEngineTimers::StartCardPoll(std::uint64_t now) {
    m_bCardPoll = true;
    m_qwCardPollTick = now;
    m_qwCardPollPeriod = kCardPollMs;
    m_nCardPollId = 0;
}

void CEngineTimers::StartDelayedRefreshes(std::uint64_t now) {
    m_bHardwareBitsCheck = true;
    m_qwHardwareBitsTick = now;
    m_bOptionsCheck = true;
    m_qwOptionsCheckTick = now;
}

void CEngineTimers::Service(std::uint64_t now) {
    if (Due(m_qwDeskModeTick, kDeskModeMs, now)) {
        m_qwDeskModeTick = now;
        m_Host.SendDeskMode();
    }
    // The jobs below keep their ticks while bootloading, so one that fell due meanwhile runs once
    // at the first Service afterwards, not once per missed interval.
    if (m_Host.IsBootloading()) return;
    CheckRoutingHardware(now);
    CheckOptions(now);
    PollCards(now);
}

std::uint64_t CEngineTimers::NextDue() const {
    std::uint64_t due = DueAt(m_qwDeskModeTick, kDeskModeMs);
    if (m_bHardwareBitsCheck) due = std::min(due, DueAt(m_qwHardwareBitsTick, kHardwareBitsCheckMs));
    if (m_bOptionsCheck) due = std::min(due, DueAt(m_qwOptionsCheckTick, m_qwOptionsCheckPeriod));
    // Until the first poll has looked for cards they count as present, or that poll would never be
    // scheduled; once none are found, the poll no longer sets the due time.
    if (m_bCardPoll && m_bCardsPresent.value_or(true)) due = std::min(due, DueAt(m_qwCardPollTick, m_qwCardPollPeriod));
    return due;
}

void CEngineTimers::CheckRoutingHardware(std::uint64_t now) {
    if (!m_bHardwareBitsCheck || !Due(m_qwHardwareBitsTick, kHardwareBitsCheckMs, now)) return;
    // A busy snapshot store puts the check off by another interval.
    if (m_Host.IsSnapshotStoreIdle()) {
        for (int bank = 0; bank < kBanks; ++bank) {
            // One clear bit is enough: a reply of 0xFE marks the whole bank.
            const bool someMissing = m_Host.RoutingHardwareReplies(bank) != 0xFF;
            if (someMissing && m_Host.IsPanelPresent(bank, enChannelBP))
                m_Host.MarkBankChanged(kRoutingHardwareChangeSet, bank);
        }
        m_bHardwareBitsCheck = false;
    }
    m_qwHardwareBitsTick = now;
}

void CEngineTimers::CheckOptions(std::uint64_t now) {
    if (!m_bOptionsCheck || !Due(m_qwOptionsCheckTick, m_qwOptionsCheckPeriod, now)) return;
    if (m_Host.IsSnapshotStoreIdle()) {
        for (int bank = 0; bank < kBanks; ++bank) {
            // For example, 0x0F present gives a request of 0xF0. With 0xFF the request is 0, which
            // is still handed over, but the bank is not marked.
            if (!m_Host.IsPanelPresent(bank, enChannelBP)) continue;
            // Every channel that has not answered is asked again.
            const auto request = static_cast<std::uint8_t>(~m_Host.OptionsPresent(bank));
            m_Host.SetOptionsRequest(bank, request);
            if (request != 0) m_Host.MarkBankChanged(kOptionsChangeSet, bank);
        }
        // Only a check made with the store idle uses up the count; a busy store just costs another
        // wait of the same period.
        if (--m_nOptionsCheckCount <= 0) m_bOptionsCheck = false;
        m_qwOptionsCheckPeriod = kOptionsCheckMs;
    }
    m_qwOptionsCheckTick = now;
}

void CEngineTimers::PollCards(std::uint64_t now) {
    if (!m_bCardPoll || !Due(m_qwCardPollTick, m_qwCardPollPeriod, now)) return;
    m_qwCardPollTick = now;
    m_qwCardPollPeriod = kCardPollMs;
    if (!m_bCardsPresent) {
        bool any = false;
        for (int id = 0; id < kCardIds && !any; ++id) any = m_Host.IsPanelPresent(id, enAesFirewire);
        m_bCardsPresent = any;
    }
    if (!*m_bCardsPresent) return;
    for (int k = 0; k < kCardIds; ++k) {
        // The search starts after the card polled last and reaches that card at the end, so
        // several cards take turns and a single one is polled every time.
        const int id = (m_nCardPollId + 1 + k) % kCardIds;
        if (!m_Host.IsPanelPresent(id, enAesFirewire)) continue;
        // A poll of the card: its status comes back as the card's events.
        const std::array<std::uint8_t, 4> poll{0x00, 0x00, static_cast<std::uint8_t>(id), enAesFirewire};
        m_Host.SendToConsole(poll);
        m_nCardPollId = id;
        return;
    }
}

}  // namespace korvane
