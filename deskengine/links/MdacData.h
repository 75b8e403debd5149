#pragma once
// What the panels still have to be sent. The engine never writes a panel where a value changes:
// it marks the change here, one bit per strip in one of 43 change kinds, or raises one of 21
// pending console updates (whole-section messages). Every work pass calls
// ServiceDirectFaderControl, which turns the marks into panel messages bank by bank (one
// message carries up to eight strips), paced per serial link (at most one refresh message per
// link every 20 ms, or the "SerialDelay" on slow links), and then sends the pending updates,
// holding the next run back 100 ms per message sent.
//
// Strips are 0-79 in the change sets: channels 0 to (channel count - 1) and the special strips
// 64-75; a bank is 8 consecutive strips (bank 8 = 64-71, bank 9 = 72-79). Strips outside those
// and kinds outside 0-42 are never marked nor read.
//
// Times are 64-bit milliseconds of the suite clock, so no tick wrap holds the refresh up. The
// slow refresh ("LargeCommsDelay") paces the refresh steps one per delay instead of sleeping, so
// the engine's loop (and its heartbeat) goes on meanwhile.
//
// "MainAss" thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "deskengine/base/ChannelBits.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/links/MdacEngine.h"

namespace korvane {

class CConsolePanelMap;
class CGenericCommunicationsDevice;

class CMdacData {
public:
    static constexpr int kKinds = ChangeKind::Count;
    static constexpr int kBanks = 10;
    static constexpr int kStripBits = 80;
    static constexpr int kLinks = 15;
    static constexpr int kPendingUpdates = 21;
    static constexpr std::uint32_t kLinkPaceMs = 20;
    static constexpr std::uint32_t kUpdatePaceMs = 100;
    static constexpr std::uint32_t kSlowRefreshHoldMs = 500;
    static constexpr int kDefaultLargeCommsDelay = 40;
    static constexpr int kDefaultBaud = 115200;

    // Sends on the console's channel over the panels the map names (either null: nothing is
    // sent). The view is the engine's state as the refresh reads it; channelCount is the number
    // of channel strips found.
    CMdacData(CConsolePanelMap* panelMap, CGenericCommunicationsDevice* toConsole, CMdacEngine& view,
              int channelCount);
    ~CMdacData();

    // --- marks
    void MarkChanged(int kind, int strip);
    void MarkBankChanged(int kind, int bank);
    void MarkAllChanged(int kind);
    void MarkControlChanged(int strip, int section, int control);
    void MarkBankChangedAll(int bank);
    // A complete console refresh: every kind but 9, 14 and 15 for every strip, all pending
    // updates, and the slow refresh.
    void MarkEverythingChanged();
    void RequestSlowRefresh();
    // The bank's change byte (0 for a kind or bank out of range); clear takes the bits.
    std::uint8_t TakeBankChanges(int kind, int bank, bool clear);
    void StoreChangeByte(int kind, int bank, std::uint8_t byte);
    // Whether any of banks 0-8 of kind 9 still has a bit set.
    bool HasPendingBanks() const;
    void SetPending(int update, bool value = true);
    void ClearPending(int update);
    bool IsPending(int update) const;

    // --- pacing and service
    // True while the serial link of the panel has had its refresh message within its pace; a
    // panel outside the grid or without a link is never throttled. When not throttled, the
    // link's next-send time moves on.
    bool IsLinkThrottled(int panelId, int panelType);
    // One work pass's share: the refresh steps (all 43 kinds, or one paced step in the slow
    // refresh), then the pending updates when their time has come. True when updates were sent.
    bool ServiceDirectFaderControl();
    // When ServiceDirectFaderControl next has something to send: the end of a refresh hold, the
    // slow refresh's next step, the pending updates' pace, or, while marks wait for their
    // links, kRetryMs from now. ~0 when nothing waits. The idle main loop sleeps until then.
    std::uint64_t NextDue(std::uint64_t now) const;
    static constexpr std::uint32_t kRetryMs = 10;
    // Sends and clears every pending update; count grows by the messages that count for pacing.
    bool SendPendingUpdates(int& count);
    // The MDAC fader positions of one bank from the change bytes of kinds 3 and 4; 0 (nothing
    // sent) while fewer than four refresh steps have run.
    int DataMdac(int bank, std::uint8_t bits3, std::uint8_t bits4);
    // One refresh step of one kind: up to ten banks after the kind's cursor.
    void RefreshPanels(int kind);

    // The fader law's console value for a level in one column (1-19) of the law table.
    static int InterpolateFaderLaw(int position, int column);
    // Within the segment between breakpoint `segment` (0 = -8192 ... 7 = 400) and the next.
    static int InterpolateFaderLawSegment(int segment, int position, int column);

    // --- state, for the engine and its tests
    // A copy of the kind's change set (80 bits).
    ChannelBits GetChangeSet(int kind) const;
    // The kind's change bytes, one per bank.
    const std::array<std::uint8_t, kBanks>& GetChangeBytes(int kind) const {
        return m_Changes.at(static_cast<std::size_t>(kind));
    }
    int GetBankCursor(int kind) const { return m_BankCursor.at(static_cast<std::size_t>(kind)); }
    int GetRefreshCount() const { return m_nRefreshCount; }
    int GetRefreshIndex() const { return m_nRefreshIndex; }
    bool IsSlowRefresh() const { return m_bSlowRefresh; }
    bool IsInitialRefresh() const { return m_bInitialRefresh; }
    int GetLargeCommsDelay() const { return m_nLargeCommsDelay; }
    int GetChannelCount() const { return m_nChannelCount; }
    std::uint64_t GetNextSendTime(int link) const { return m_NextSend.at(static_cast<std::size_t>(link)); }
    std::uint64_t GetNextUpdateTime() const { return m_qwNextUpdate.value_or(0); }
    // Holds the refresh steps off until the time (the automation engine's filing switch).
    void HoldRefreshUntil(std::uint64_t tick) { m_qwNextFullRefresh = tick; }
    std::uint64_t GetRefreshHold() const { return m_qwNextFullRefresh; }

private:
    enum class Result { Sent, Throttled };
    struct Bank {
        int bank;
        std::uint8_t mask;
        bool dawFader;
        bool dawChannel;
    };

    bool ValidStrip(int strip) const;
    static bool ValidKind(int kind) { return kind >= 0 && kind < kKinds; }
    // Which banks a refresh step of each kind takes (0xFF) and which it passes over (0): the
    // desk's channel count decides, so it is worked out once.
    void MarkWalkedBanks();
    // True when the kind has a mark in a bank its step takes.
    bool HasWalkedMarks(int kind) const;
    // True when any kind has a mark in a bank its step takes: without one, a pass's steps
    // would find nothing to send.
    bool AnyRefreshDue() const;
    // Adds to the count of refresh steps taken, which stops at its largest value.
    void CountRefreshSteps(int steps);
    Result RunHandler(int kind, const Bank& b);
    bool OnPlugin(int strip) const;
    int TypeT(int bank) const;
    CGenericCommunicationsDevice* Device() const { return m_pToConsole; }
    void FrontPanel(int bank, int code, int value);
    void SendPendingUpdate(int update, int& count);

    Result FaderPositions(const Bank& b);
    Result MuteStates(const Bank& b);
    Result VpotRings(const Bank& b);
    Result Mdac(int kind, const Bank& b);
    Result Meters(const Bank& b);
    Result StripNames(const Bank& b);
    Result Routing(const Bank& b);
    Result RoutingLevels(const Bank& b);
    Result MasterFunctions(const Bank& b);
    Result Eq(const Bank& b);
    Result Eq4(const Bank& b);
    void SendEqFlags(const Bank& b, std::uint8_t flags, CGenericCommunicationsDevice* device);
    Result Dynamics(const Bank& b);
    Result GangLamps(const Bank& b);
    Result RoutingCheck(const Bank& b);
    Result OptionsCheck(const Bank& b);
    Result SoloStates(const Bank& b);
    Result PathValues(int kind, const Bank& b);
    Result SelectStates(int kind, const Bank& b);
    Result Flag40(const Bank& b);
    Result MixSwitches(int kind, const Bank& b);
    Result DawLamps(int kind, const Bank& b);
    Result DawChannelLamps(const Bank& b);

    CConsolePanelMap* m_pPanelMap;
    CGenericCommunicationsDevice* m_pToConsole;
    CMdacEngine& m_View;
    std::vector<std::int32_t> m_BankCursor = std::vector<std::int32_t>(kKinds, 0);
    // Byte b of kind k: the change bits of bank b (bit i = strip 8b + i).
    std::array<std::array<std::uint8_t, kBanks>, kKinds> m_Changes{};
    std::array<std::uint8_t, kPendingUpdates> m_Pending{};
    // 0xFF where a refresh step of the kind takes the bank's marks, 0 where it passes it over.
    std::array<std::array<std::uint8_t, kBanks>, kKinds> m_WalkedBanks{};
    std::int32_t m_nChannelCount;
    std::array<std::uint64_t, kLinks> m_NextSend{};
    std::array<std::int32_t, kLinks> m_Baud{};
    bool m_bInitialRefresh = true;
    std::int32_t m_nRefreshCount = 0;
    bool m_bSlowRefresh = false;
    std::int32_t m_nLargeCommsDelay = kDefaultLargeCommsDelay;
    std::uint64_t m_qwNextFullRefresh = 0;
    std::int32_t m_nRefreshIndex = 0;
    // The slow refresh's paced steps: when the next may run and how many ran since it began.
    std::uint64_t m_qwNextSlowStep = 0;
    std::int32_t m_nSlowSteps = 0;
    std::optional<std::uint64_t> m_qwNextUpdate;
    // Last-sent bytes of the flag commands and mute states.
    std::array<std::uint8_t, 8> m_EqFlagsSent{};
    std::array<std::uint8_t, 8> m_DynFlagsSent{};
    ChannelBits m_MuteSent{MdacEngineState::kSoloBits};
    // Strips whose mute state waits for the end of a solo.
    ChannelBits m_MuteHeld{MdacEngineState::kSoloBits};
};

}  // namespace korvane
