/*
 * Turns events into owed statuses and lets the next poll pay them out. Configurations arriving
 * through observe and state changes made by the setters both raise m_owed; answerPoll empties it
 * and builds its frames from the state held at that moment. One mutex guards all state but the
 * fixed ID, and m_recorded wakes threads waiting for a configuration.
 */
#include "testkit/console/ConverterModel.h"

#include <stdexcept>
#include <string>

#include "platform/system/Clock.h"

namespace korvane::testkit {

namespace {

// Bytes 4-12 of a configuration: W0, W1 (little-endian) and the start channel.
constexpr std::size_t kConfigurationBytes = 13;

// The lowest byte comes first: bytes 78 56 34 12 (hex) give 0x12345678. Each byte is widened
// before its shift, since a plain byte would be promoted to signed int and a high one shifted by
// 24 would reach the sign bit.
std::uint32_t wordAt(const PanelMessage& message, std::size_t at) {
    return static_cast<std::uint32_t>(message.at(at)) | static_cast<std::uint32_t>(message.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(message.at(at + 2)) << 16 | static_cast<std::uint32_t>(message.at(at + 3)) << 24;
}

}  // namespace

ConverterModel::ConverterModel(std::uint8_t id, const ConverterCard& card) : m_id(id), m_card(card) {
    if (id > ConverterCard::kLastId) throw std::invalid_argument("converter card " + std::to_string(id) + " is not 0-4");
    check(card);
}

// Only the rate index is signed, so it alone needs a lower bound. It later becomes one byte of the
// status data.
void ConverterModel::check(const ConverterCard& card) {
    if (card.rateIndex < 0 || card.rateIndex >= static_cast<int>(ConverterCard::kRates.size())) {
        throw std::invalid_argument("rate index " + std::to_string(card.rateIndex) + " is not 0-5");
    }
    if (card.madiReceive > 3) {
        throw std::invalid_argument("MADI receive state " + std::to_string(card.madiReceive) + " is not 0-3");
    }
}

void ConverterModel::observe(const PanelMessage& message) {
    if (message.type() != kConfigurationType || message.size() < kConfigurationBytes) return;
    std::lock_guard lock(m_mutex);
    Configuration configuration;
    // Taken before the push, so index equals the entry's position in the vector and can serve to
    // compute the next `from`.
    configuration.index = m_configurations.size();
    configuration.timeMs = platform::Clock::instance().uptimeMs();
    configuration.w0 = wordAt(message, 4);
    configuration.w1 = wordAt(message, 8);
    configuration.startChannel = message.at(12);
    configuration.message = message;
    m_configurations.push_back(std::move(configuration));
    ++m_owed;
    m_recorded.notify_all();
}

std::optional<std::vector<PanelMessage>> ConverterModel::answerPoll() {
    std::lock_guard lock(m_mutex);
    // Leaves before the counters are touched, so debts and a pending burst outlast the silence.
    if (m_silent) return std::nullopt;
    // Until configured, the card reports itself on every poll.
    unsigned count = m_owed;
    if (count == 0 && m_configurations.empty()) count = 1;
    std::vector<PanelMessage> frames;
    // A burst set while nothing is owed stays pending, because m_burst is reset only further down.
    if (count == 0) return frames;
    // The burst multiplies one status, not all of them: 2 owed with a burst of 3 gives 2 + 3 - 1 =
    // 4 frames. They are all equal, so two changes between polls both go out showing the newer
    // state.
    count += m_burst - 1;
    m_burst = 1;
    m_owed = 0;
    const PanelMessage message = statusLocked();
    frames.assign(count, message);
    m_said += count;
    return frames;
}

ConverterCard ConverterModel::card() const {
    std::lock_guard lock(m_mutex);
    return m_card;
}

// The check comes first, so a refused card leaves state and debt as they were. An equal card owes
// nothing: setLocked(false) twice in a row adds one status.
void ConverterModel::changed(const ConverterCard& card) {
    check(card);
    if (card == m_card) return;
    m_card = card;
    ++m_owed;
}

void ConverterModel::setCard(const ConverterCard& card) {
    std::lock_guard lock(m_mutex);
    changed(card);
}

void ConverterModel::setLocked(bool locked) {
    std::lock_guard lock(m_mutex);
    // Copy, edit and store happen under one lock, so setters running at the same time cannot undo
    // each other's fields.
    ConverterCard card = m_card;
    card.locked = locked;
    changed(card);
}

void ConverterModel::setMadiReceive(std::uint8_t state) {
    std::lock_guard lock(m_mutex);
    ConverterCard card = m_card;
    card.madiReceive = state;
    changed(card);
}

void ConverterModel::setRateIndex(int rateIndex) {
    std::lock_guard lock(m_mutex);
    ConverterCard card = m_card;
    card.rateIndex = rateIndex;
    changed(card);
}

void ConverterModel::reportStatus(unsigned count) {
    std::lock_guard lock(m_mutex);
    m_owed += count;
}

void ConverterModel::setSilent(bool silent) {
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

void ConverterModel::setReportedId(std::optional<std::uint8_t> id) {
    std::lock_guard lock(m_mutex);
    m_reportedId = id;
}

void ConverterModel::burst(unsigned count) {
    std::lock_guard lock(m_mutex);
    // Never 0, as answerPoll subtracts 1 from this unsigned value.
    m_burst = count == 0 ? 1 : count;
}

PanelMessage ConverterModel::statusLocked() const {
    const auto data = m_card.statusBytes();
    return PanelMessage::make(kStatusType, PanelAddress{m_reportedId.value_or(m_id), ConverterCard::kPanelType}, data);
}

// Takes nothing off the debt and is not counted in statusesSaid. The lock is taken here because
// statusLocked also runs inside answerPoll, where the non-recursive mutex is already held.
PanelMessage ConverterModel::status() const {
    std::lock_guard lock(m_mutex);
    return statusLocked();
}

std::size_t ConverterModel::statusesSaid() const {
    std::lock_guard lock(m_mutex);
    return m_said;
}

bool ConverterModel::configured() const {
    std::lock_guard lock(m_mutex);
    return !m_configurations.empty();
}

std::vector<ConverterModel::Configuration> ConverterModel::configurations() const {
    std::lock_guard lock(m_mutex);
    return m_configurations;
}

std::optional<ConverterModel::Configuration> ConverterModel::waitForConfiguration(
    const std::function<bool(const Configuration&)>& pred, Millis timeout, std::size_t from) const {
    std::unique_lock lock(m_mutex);
    std::optional<Configuration> found;
    // Every check rescans from `from`, so a configuration recorded before the call matches at
    // once. The match is copied out under the lock; pred must not call the model's locking
    // methods, which would deadlock.
    platform::Clock::instance().waitFor(m_recorded, lock, timeout, [&] {
        for (std::size_t i = from; i < m_configurations.size(); ++i) {
            if (pred(m_configurations[i])) {
                found = m_configurations[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace korvane::testkit
