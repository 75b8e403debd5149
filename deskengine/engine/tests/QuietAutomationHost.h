#pragma once
// The automation host's console-side questions and steps answered quietly for the tests and fuzz
// targets that look at one corner of it: nothing touched, held, latched or suspended, no lamps,
// and every step a no-op. A double derives from it and overrides what it records; the parts that
// every double must give (the tag link, the record, the panels) stay pure.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "deskengine/engine/AutomationControl.h"

namespace korvane::enginetest {

class QuietAutomationHost : public CAutomationControl::Host {
public:
    bool IsConsoleSaturated() const override { return false; }
    bool IsFaderTouched(int /*path*/, int /*kind*/) const override { return false; }
    bool IsTouchLatched(int /*path*/, int /*kind*/) const override { return false; }
    bool IsCutHeld(int /*path*/, int /*kind*/) const override { return false; }
    std::vector<int> HeldButtons(int /*path*/) const override { return {}; }
    void ClearPathTouch(int /*path*/) override {}
    void SetKnobTouchEnabled() override {}
    std::uint8_t KeyboardLamp(int /*lamp*/) const override { return 0; }
    void SetKeyboardLamp(int /*lamp*/, std::uint8_t /*state*/) override {}
    void SetLampFlash(int /*lamp*/, bool /*on*/) override {}
    bool IsRecordToEndShift() const override { return false; }
    void ClearRecordToEnd() override {}
    void SetAutomationLock(bool /*on*/) override {}
    void SendDeskMode() override {}
    void SetMdacRefreshAll() override {}
    bool IsDirectFaderMdac() const override { return false; }
    void NamePluginChannel(int /*strip*/) override {}
    void ServiceDeferredSave() override {}
    void SetKeyMode(int /*kind*/, int /*flag*/) override {}
    void SendKeyModeBits() override {}
    bool ModeBitsToggle() const override { return false; }
    void SetModeBitsToggle(bool /*on*/) override {}
    void RefreshAutoMasterLamps() override {}
    void OnDeskChange(int /*code*/) override {}
    void OnAutomationRunKey(bool /*pressed*/) override {}
    void SetOtherKeyMode(int /*mode*/) override {}
    bool IsGangStoreSuspended() const override { return false; }
    bool IsLinkTableASuspended() const override { return false; }
    void SetLinkTableASuspended(bool /*on*/) override {}
    void RefreshGang(int /*element*/) override {}
    void SendGangMaps(int /*request*/) override {}
    void ClearGangs(std::span<const std::int16_t> /*leaders*/) override {}
    void CoalesceGang(int /*leader*/, std::array<std::uint8_t, 3> /*flags*/) override {}
    void SendGangMap(int /*gang*/) override {}
    void SetTimecodeOption(int /*which*/, int /*value*/) override {}
    std::int32_t SetTimecodeLockedMode(int value) override { return value; }
};

}  // namespace korvane::enginetest
