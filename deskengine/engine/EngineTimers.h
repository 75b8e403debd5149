#pragma once
// The engine's periodic jobs that follow the per-part deadlines in every work pass: the desk-mode
// message every 5 s, the two start-up checks that ask the channel panels again for replies that
// have not come (routing hardware once, options five times), and the round-robin status poll of
// the AES/FireWire cards. Every time here is on the 64-bit suite clock (platform::uptimeMs), so
// no wrap of a 32-bit tick count ever fires or holds a job; kNone is "no time set".
//
// Runs on the "MainAss" thread, called by the engine's ServiceTimers.

#include <cstdint>
#include <optional>
#include <span>

namespace korvane {

class CEngineTimers {
public:
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    static constexpr std::uint64_t kDeskModeMs = 5000;
    static constexpr std::uint64_t kHardwareBitsCheckMs = 10000;
    static constexpr std::uint64_t kOptionsCheckFirstMs = 5500;
    static constexpr std::uint64_t kOptionsCheckMs = 2000;
    static constexpr std::int32_t kOptionsChecks = 5;
    static constexpr std::uint64_t kCardPollMs = 3000;
    static constexpr int kCardIds = 9;  // AES/FireWire panel IDs 0-8
    static constexpr int kBanks = 8;
    // Change sets whose refresh asks a bank again: generic command 28 (routing hardware) and 57
    // (options, with the request bits).
    static constexpr int kRoutingHardwareChangeSet = 14;
    static constexpr int kOptionsChangeSet = 15;

    // What the timers use of the rest of the engine.
    class Host {
    public:
        virtual ~Host() = default;
        virtual bool IsBootloading() const = 0;
        virtual bool IsPanelPresent(int panelId, int panelType) const = 0;
        // The snapshot store moves nothing between the panels and the record.
        virtual bool IsSnapshotStoreIdle() const = 0;
        virtual void MarkBankChanged(int changeSet, int bank) = 0;
        virtual void SendDeskMode() = 0;
        virtual void SendToConsole(std::span<const std::uint8_t> message) = 0;
        // Per bank: bit c set once channel 8 x bank + c answered generic command 28 (routing
        // hardware), and once it confirmed the bank's options.
        virtual std::uint8_t RoutingHardwareReplies(int bank) const = 0;
        virtual std::uint8_t OptionsPresent(int bank) const = 0;
        // The channels the refresh asks again for their options (generic command 57).
        virtual void SetOptionsRequest(int bank, std::uint8_t bits) = 0;
    };

    explicit CEngineTimers(Host& host) : m_Host(host) {}

    // The desk reset: the desk-mode message is due at once; the options check waits for the mix
    // reset to arm it, then looks first after 5.5 s, five times.
    void ResetDesk();
    // The mix reset's two steps.
    void StartCardPoll(std::uint64_t now);
    void StartDelayedRefreshes(std::uint64_t now);

    // Steps in order: desk mode; then, unless bootloading, the routing-hardware check, the
    // options check and the card poll.
    void Service(std::uint64_t now);
    // When the next of these jobs falls due (the first time Service would act on it), kNone
    // when none is set; the idle main loop sleeps until then.
    std::uint64_t NextDue() const;

    // The routing-hardware check of the start-up is still to ask the channel panels for the
    // routing replies missing.
    bool IsRoutingHardwareCheckPending() const { return m_bHardwareBitsCheck; }

    // The next desk-mode message comes a full interval after from (the front panel's hold;
    // kNone: none comes until the next desk reset).
    void PutOffDeskMode(std::uint64_t from) { m_qwDeskModeTick = from; }

    // --- state ---
    std::uint64_t m_qwHardwareBitsTick = 0;
    bool m_bOptionsCheck = false;
    std::uint64_t m_qwOptionsCheckTick = kNone;
    std::uint64_t m_qwOptionsCheckPeriod = kOptionsCheckFirstMs;
    std::int32_t m_nOptionsCheckCount = kOptionsChecks;
    bool m_bCardPoll = false;
    std::uint64_t m_qwCardPollTick = 0;
    std::uint64_t m_qwCardPollPeriod = kCardPollMs;
    std::int32_t m_nCardPollId = 0;
    // Whether any AES/FireWire panel was there at the first poll; decided once and kept, so a
    // card added later is never polled.
    std::optional<bool> m_bCardsPresent;

private:
    static bool Due(std::uint64_t tick, std::uint64_t period, std::uint64_t now) {
        return tick != kNone && now > tick + period;
    }
    static std::uint64_t DueAt(std::uint64_t tick, std::uint64_t period) {
        return tick == kNone ? kNone : tick + period + 1;
    }
    void CheckRoutingHardware(std::uint64_t now);
    void CheckOptions(std::uint64_t now);
    void PollCards(std::uint64_t now);

    Host& m_Host;
    std::uint64_t m_qwDeskModeTick = 0;
    bool m_bHardwareBitsCheck = false;
};

}  // namespace korvane
