#pragma once
// One converter card on the simulated converter link, as the engine meets it: it records every
// configuration (0x23) the engine sends it and answers each with its status (0x7B), said on the
// card's next poll before its events. A card that has not been configured yet reports its status
// on every poll, so that a screen that connects late still learns of it; once configured it
// reports only what it owes: one status per configuration, per change of its state and per
// reportStatus.
//
// Faults: silence (the card answers no poll; what it owes waits until it speaks again), lock lost
// (setLocked(false), reported at once), a wrong card (its statuses name another card's ID) and
// bursts (its next status goes out several times in one answer).
//
// Thread-safe: the link thread calls observe and answerPoll under the link's lock, tests call
// the rest from their own threads.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "testkit/console/ConverterCard.h"
#include "testkit/console/PanelMessage.h"

namespace korvane::testkit {

class ConverterModel {
public:
    using Millis = std::chrono::milliseconds;
    static constexpr std::uint8_t kConfigurationType = 0x23;
    static constexpr std::uint8_t kStatusType = 0x7B;

    // One configuration as the card received it: [20][0x23][card][11][W0 LE][W1 LE][start channel][0...].
    struct Configuration {
        std::size_t index = 0;     // counted from 0
        std::uint64_t timeMs = 0;  // the suite clock's uptime when it came
        std::uint32_t w0 = 0;
        std::uint32_t w1 = 0;
        std::uint8_t startChannel = 0;
        PanelMessage message;

        int rateIndex() const { return static_cast<int>(w0 >> 2 & 7); }
        bool syncMaster() const { return (w0 >> 5 & 1) != 0; }
        int clockSource() const { return static_cast<int>(w0 >> 6 & 3); }
    };

    // Throws std::invalid_argument for an ID above 4 or a rate index or MADI state out of range.
    ConverterModel(std::uint8_t id, const ConverterCard& card);

    std::uint8_t id() const { return m_id; }

    // --- the link's side
    // A message the engine sent to the card: a configuration is recorded and owes a status.
    // A configuration shorter than its 13 bytes of words and start channel is ignored.
    void observe(const PanelMessage& message);
    // What the card says first on a poll: the statuses it owes (possibly none); nullopt while it
    // is silent, when the poll goes unanswered.
    std::optional<std::vector<PanelMessage>> answerPoll();

    // --- the tests' side
    ConverterCard card() const;
    // The card's state changes (rate, lock, MADI receive, ...): a change owes a status. Throws as
    // the constructor does.
    void setCard(const ConverterCard& card);
    void setLocked(bool locked);
    void setMadiReceive(std::uint8_t state);
    void setRateIndex(int rateIndex);
    // The card owes `count` more statuses.
    void reportStatus(unsigned count = 1);
    // Faults.
    void setSilent(bool silent);
    // Its statuses name this card ID instead of its own; nullopt: its own again.
    void setReportedId(std::optional<std::uint8_t> id);
    // Its next status goes out `count` times in one answer (0 or 1: once).
    void burst(unsigned count);

    // The status message as the card would say it now.
    PanelMessage status() const;
    std::size_t statusesSaid() const;
    bool configured() const;
    std::vector<Configuration> configurations() const;
    // The first configuration from index `from` on that satisfies pred, waiting up to `timeout`
    // on the suite clock; nullopt at the time-out. pred runs under the model's lock.
    std::optional<Configuration> waitForConfiguration(const std::function<bool(const Configuration&)>& pred,
                                                      Millis timeout, std::size_t from = 0) const;

private:
    static void check(const ConverterCard& card);
    PanelMessage statusLocked() const;  // m_mutex held
    void changed(const ConverterCard& card);  // m_mutex held

    const std::uint8_t m_id;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_recorded;
    ConverterCard m_card;
    unsigned m_owed = 0;
    unsigned m_burst = 1;
    bool m_silent = false;
    std::optional<std::uint8_t> m_reportedId;
    std::size_t m_said = 0;
    std::vector<Configuration> m_configurations;
};

}  // namespace korvane::testkit
