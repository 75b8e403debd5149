/*
 * Keeps the console panels in step with the mix and the DAW by sending what was marked as changed.
 * Marks are one byte per kind and bank, a bit per strip; RefreshPanels takes them, runs the kind's
 * handler and puts them back when the panel's link is throttled. ServiceDirectFaderControl drives
 * this together with a separate list of pending whole-panel updates, and NextDue tells when to
 * call it again. Handlers read the values through m_View when they send, so a strip marked several
 * times before a refresh goes out once, with its latest value.
 */
#include "deskengine/links/MdacData.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include <fmt/printf.h>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/BridgePacket.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/FrontPanelUpdate.h"
#include "deskengine/base/ExtMonSources.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/ByteRing.h"
#include "deskengine/links/MdacKinds.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/PanelUpdateList.h"
#include "deskengine/base/FormatBits.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// The cast keeps the low eight bits, so 300 becomes 44. Clamp8 below holds to the range instead:
// 300 becomes 255 and -5 becomes 0.
std::uint8_t U8(int value) { return static_cast<std::uint8_t>(value); }
bool Bit(std::uint8_t byte, int i) { return (byte >> i & 1) != 0; }
std::uint8_t Clamp8(int value) { return U8(std::clamp(value, 0, 255)); }

// A list of 16-bit fader positions with the slots' bit set.
struct Positions {
    std::array<std::int16_t, 8> values{};
    int count = 0;
    std::uint8_t bits = 0;
    // Values are packed without gaps while bits keeps their slots: adding slots 1 and 4 fills
    // values[0] and values[1] and gives bits 0x12. The callers add slots in rising order, so the
    // nth value belongs to the nth set bit; more than eight would run past the array.
    void Add(int slot, int value) {
        values[static_cast<std::size_t>(count++)] = static_cast<std::int16_t>(value);
        bits = U8(bits | 1 << slot);
    }
    std::span<const std::int16_t> Span() const { return {values.data(), static_cast<std::size_t>(count)}; }
};

// A strip's fader level in level set `pass` (0 or 1): its three trims summed and held to 16 bits.
int TrimSum(const MixSetupRecord& mix, int strip, int pass) {
    // An unknown strip or level set counts as level 0 and does not fail.
    if (strip < 0 || strip >= MixSetupRecord::kStripCount || pass < 0 || pass > 1) return 0;
    const auto& values = mix.mixValues[static_cast<std::size_t>(strip)][static_cast<std::size_t>(pass)];
    // Adds entries 0, 1 and 3 and leaves out entry 2. The sum is made in int, so 30000 + 5000 + 0
    // is held to 32767 and does not wrap.
    return std::clamp(values[0] + values[1] + values[3], -32767, 32767);
}

// The V-pot ring code of a value 1-11; anything else shows the first segment.
constexpr std::array<std::uint8_t, 11> kRingCodes{1, 3, 6, 8, 11, 13, 15, 18, 20, 23, 25};
// Mackie Control meter levels 0-14 on the console's 0-22 scale.
constexpr std::array<std::uint8_t, 15> kMackieMeter{0, 1, 4, 7, 10, 12, 14, 16, 17, 18, 19, 20, 21, 22, 22};

}  // namespace

// The channel count is held to 0 to 64 because strip numbers from 64 up belong to the special
// strips. It has to be set before MarkWalkedBanks runs, which derives the banks to visit from it.
CMdacData::CMdacData(CConsolePanelMap* panelMap, CGenericCommunicationsDevice* toConsole, CMdacEngine& view,
                     int channelCount)
    : m_pPanelMap(panelMap), m_pToConsole(toConsole), m_View(view), m_nChannelCount(std::clamp(channelCount, 0, 64)) {
    // Every whole-panel update is due at the start, so the first paced send brings the panels up
    // to date.
    m_Pending.fill(1);
    MarkWalkedBanks();
    const std::uint64_t now = platform::uptimeMs();
    // No link has to wait for its first send, and the refresh may run from the next millisecond
    // on.
    m_NextSend.fill(now);
    m_qwNextFullRefresh = now;
    const CCurrentUserRegistryObject user;
    for (int link = 0; link < kLinks; ++link) {
        int baud = kDefaultBaud;
        // One setting per link, BR:0 onwards. The speed is used to choose the link's pace in
        // IsLinkThrottled.
        user.ReadInt(SuiteRegistryKey, fmt::sprintf("BR:%d", link), baud, kDefaultBaud);
        m_Baud[static_cast<std::size_t>(link)] = baud;
    }
    int delay = kDefaultLargeCommsDelay;
    user.ReadInt(SuiteRegistryKey, "LargeCommsDelay", delay, kDefaultLargeCommsDelay);
    // A negative or absurd delay would stall the slow refresh; the setting is milliseconds.
    m_nLargeCommsDelay = std::clamp(delay, 0, 1000);
    // The setting is written back as it was read, not as clamped, so an absent value appears with
    // its default and the limits above hold for this process alone.
    user.WriteDword(SuiteRegistryKey, "LargeCommsDelay", static_cast<std::uint32_t>(delay));
}

CMdacData::~CMdacData() = default;

// --- marks --------------------------------------------------------------------------------------

bool CMdacData::ValidStrip(int strip) const {
    // With 32 channels, strips 0 to 31 and 64 to 75 are valid. Strips 32 to 63 are refused, so
    // MarkChanged leaves no marks for channels the desk lacks.
    return (strip >= 0 && strip < m_nChannelCount) || (strip >= 64 && strip <= 75);
}

// Copies the kind's marks into a bit set without clearing them. An out-of-range kind throws from
// at(), unlike in the marking methods, which ignore it.
ChannelBits CMdacData::GetChangeSet(int kind) const {
    ChannelBits bits(kStripBits);
    for (int strip = 0; strip < kStripBits; ++strip)
        if (Bit(m_Changes.at(static_cast<std::size_t>(kind))[static_cast<std::size_t>(strip / 8)], strip % 8))
            bits.SetBit(strip, true);
    return bits;
}

// Strip 13 becomes bit 5 of bank 1, so that byte gains 0x20. Marking it twice changes nothing
// more, and several changes before a refresh merge into one send.
void CMdacData::MarkChanged(int kind, int strip) {
    if (!ValidKind(kind) || !ValidStrip(strip)) return;
    std::uint8_t& byte = m_Changes[static_cast<std::size_t>(kind)][static_cast<std::size_t>(strip / 8)];
    byte = U8(byte | 1 << (strip % 8));
}

// Sets all eight bits without asking ValidStrip, so a bank beyond the desk can gain marks too.
// m_WalkedBanks masks these out when work is looked for.
void CMdacData::MarkBankChanged(int kind, int bank) {
    if (!ValidKind(kind) || bank < 0 || bank >= kBanks) return;
    m_Changes[static_cast<std::size_t>(kind)][static_cast<std::size_t>(bank)] = 0xFF;
}

void CMdacData::MarkAllChanged(int kind) {
    if (!ValidKind(kind)) return;
    for (int strip = 0; strip < kStripBits; ++strip) MarkChanged(kind, strip);
}

// Turns one control of a strip into the change kind whose handler shows it. 0xFFFF as section or
// control stands for a whole group; the kinds are then listed by hand for sections 2 and 3, and
// the wildcard control in section 0, 1 or 4 marks nothing.
void CMdacData::MarkControlChanged(int strip, int section, int control) {
    constexpr int kAll = 0xFFFF;
    const bool special = strip >= 64 && strip <= 72;
    if (section != kAll && control != kAll) {
        // The table has five sections of nine controls, so section 2 with control 3 is entry 2 * 9
        // + 3 = 21. The bounds matter: control 9 would otherwise read the next section's first
        // entry.
        if (section < 0 || section > 4 || control < 0 || control > 8) return;
        const int kind = (special ? kSpecialControlKinds : kChannelControlKinds)[static_cast<std::size_t>(section * 9 + control)];
        // A negative table entry means that the control has no kind to mark.
        if (kind >= 0) MarkChanged(kind, strip);
        return;
    }
    if (section == kAll || section == 2) {
        if (special) {
            // In this section a special strip has fewer kinds to mark than a channel strip:
            // MixSwitch12, and MixSwitch13 for strip 70 only.
            MarkChanged(ChangeKind::MixSwitch12, strip);
            if (strip == 70) MarkChanged(ChangeKind::MixSwitch13, strip);
        } else {
            for (const int kind : {ChangeKind::MixSwitch10, ChangeKind::MixSwitch11, ChangeKind::MixSwitch12, ChangeKind::MixSwitch13}) MarkChanged(kind, strip);
        }
    } else if (section == 3) {
        if (special) {
            for (const int kind : {ChangeKind::MixSwitch16, ChangeKind::MixSwitch14, ChangeKind::MixSwitch18}) MarkChanged(kind, strip);
        } else {
            for (const int kind : {ChangeKind::FourWaySelector, ChangeKind::MixSwitch15, ChangeKind::MixSwitch17, ChangeKind::MixSwitch16, ChangeKind::MixSwitch14, ChangeKind::MixSwitch18}) MarkChanged(kind, strip);
        }
    }
}

void CMdacData::MarkBankChangedAll(int bank) {
    for (int kind = 0; kind < kKinds; ++kind) MarkBankChanged(kind, bank);
}

void CMdacData::MarkEverythingChanged() {
    // Asks for the spread-out refresh: with this many marks, one kind per delay goes out and not
    // all of them in a single pass. The step count restarts, so a full round follows even when a
    // slow refresh was already under way.
    m_bSlowRefresh = true;
    m_nSlowSteps = 0;
    // MasterFunctions sends bits that are partly cleared once sent, and the two checks send
    // request commands, so a general refresh leaves these three to be marked on their own.
    for (int kind = 0; kind < kKinds; ++kind)
        if (kind != ChangeKind::MasterFunctions && kind != ChangeKind::RoutingCheck && kind != ChangeKind::OptionsCheck) MarkAllChanged(kind);
    m_Pending.fill(1);
}

// Adds no marks. It holds the refresh back for kSlowRefreshHoldMs and then lets the marks present
// by that time go out one kind per delay; marks made during the hold are kept and served with
// them.
void CMdacData::RequestSlowRefresh() {
    m_bSlowRefresh = true;
    m_nSlowSteps = 0;
    m_qwNextFullRefresh = platform::uptimeMs() + kSlowRefreshHoldMs;
}

// With clear set the marks belong to the caller, who must store them again if it cannot send.
// Without it this is only a look, which is how callers fold in marks made meanwhile. A bad kind or
// bank gives 0, the same as nothing marked.
std::uint8_t CMdacData::TakeBankChanges(int kind, int bank, bool clear) {
    if (!ValidKind(kind) || bank < 0 || bank >= kBanks) return 0;
    std::uint8_t& byte = m_Changes[static_cast<std::size_t>(kind)][static_cast<std::size_t>(bank)];
    const std::uint8_t taken = byte;
    if (clear) byte = 0;
    return taken;
}

// Replaces the byte and does not add to it, so a caller giving marks back must first OR in those
// now present or it would lose them.
void CMdacData::StoreChangeByte(int kind, int bank, std::uint8_t byte) {
    if (!ValidKind(kind) || bank < 0 || bank >= kBanks) return;
    m_Changes[static_cast<std::size_t>(kind)][static_cast<std::size_t>(bank)] = byte;
}

bool CMdacData::HasPendingBanks() const {
    // Looks at kind 9 in banks 0 to 8 and leaves bank 9 out. MasterFunctions uses the answer to
    // decide when its top bits may be cleared.
    const auto& bytes = m_Changes[9];
    return std::any_of(bytes.begin(), bytes.begin() + 9, [](std::uint8_t b) { return b != 0; });
}

// A number outside the list is ignored here, and IsPending answers false for it.
void CMdacData::SetPending(int update, bool value) {
    if (update >= 0 && update < kPendingUpdates) m_Pending[static_cast<std::size_t>(update)] = value ? 1 : 0;
}

void CMdacData::ClearPending(int update) { SetPending(update, false); }

bool CMdacData::IsPending(int update) const {
    return update >= 0 && update < kPendingUpdates && m_Pending[static_cast<std::size_t>(update)] != 0;
}

// --- pacing and service -------------------------------------------------------------------------

bool CMdacData::IsLinkThrottled(int panelId, int panelType) {
    // A panel that is out of range or has no link is reported as free, so the handler goes on and
    // sends; only a known link can hold it back.
    if (panelId < 0 || panelId >= 12 || panelType < 0 || panelType >= 15 || m_pPanelMap == nullptr) return false;
    const int link = m_pPanelMap->GetPanelLink(panelId, panelType);
    if (link < 0 || link >= kLinks) return false;
    const std::uint64_t now = platform::uptimeMs();
    // The deadline belongs to the link, so panels and kinds that share a link share its pace.
    std::uint64_t& next = m_NextSend[static_cast<std::size_t>(link)];
    if (now < next) return true;
    const bool slowLink = m_View.IsNewComputer() && m_Baud[static_cast<std::size_t>(link)] != kDefaultBaud;
    // A false answer also books the link: the next deadline is moved before anything is sent. A
    // handler therefore asks once per bank, just before its work; a second question for the same
    // panel would meet the deadline the first one set.
    next = now + (slowLink ? m_View.SerialDelay() : kLinkPaceMs);
    return false;
}

// Gives the earliest time at which ServiceDirectFaderControl would find work, so its tests have to
// match the ones there. A value with all bits set means that nothing is due.
std::uint64_t CMdacData::NextDue(std::uint64_t now) const {
    std::uint64_t due = ~std::uint64_t{0};
    // The service sends when now is greater than m_qwNextUpdate, hence the + 1: with 5000 stored,
    // 5001 is the first time that works. An unset time gives 0, which is at once.
    if (std::any_of(m_Pending.begin(), m_Pending.end(), [](std::uint8_t flag) { return flag != 0; }))
        due = m_qwNextUpdate ? *m_qwNextUpdate + 1 : 0;
    // Before the hold ends no refresh step can run, whatever is marked, so its end is reported.
    // The slow step below needs no + 1, as the service compares that time with >=.
    if (now <= m_qwNextFullRefresh) return std::min(due, m_qwNextFullRefresh + 1);
    if (m_bSlowRefresh) return std::min(due, m_qwNextSlowStep);
    // Marks still present were held back by a throttled link or have just been made, so the caller
    // is asked back after a short retry time and not at once.
    if (AnyRefreshDue()) return std::min(due, now + kRetryMs);
    return due;
}

// Runs the refresh of marked strips and then the paced whole-panel updates. It does not wait for
// anything: what is not due is left for a later call. True means that at least one update was
// counted; refresh sends alone do not give true.
bool CMdacData::ServiceDirectFaderControl() {
    const std::uint64_t now = platform::uptimeMs();
    if (now > m_qwNextFullRefresh) {
        if (m_bSlowRefresh) {
            // One step per delay: the loop and its heartbeat go on between them.
            if (now >= m_qwNextSlowStep) {
                RefreshPanels(m_nRefreshIndex);
                // The index moves on even when the kind had nothing to send or was throttled, so a
                // blocked kind cannot hold up the rest.
                m_nRefreshIndex = (m_nRefreshIndex + 1) % kKinds;
                ++m_nSlowSteps;
                m_qwNextSlowStep = now + static_cast<std::uint64_t>(m_nLargeCommsDelay);
            }
        } else if (AnyRefreshDue()) {
            // kKinds steps serve each kind once and bring m_nRefreshIndex back to where it began.
            for (int step = 0; step < kKinds; ++step) {
                RefreshPanels(m_nRefreshIndex);
                m_nRefreshIndex = (m_nRefreshIndex + 1) % kKinds;
            }
        } else {
            // No mark in a bank that a step would take: every kind's step would find its banks
            // empty, and its cursor would come back where it is. The steps are counted as taken.
            CountRefreshSteps(kKinds);
        }
    }
    // The first call only starts the clock: now is not greater than itself, so the updates set at
    // construction wait for a later millisecond.
    if (!m_qwNextUpdate) m_qwNextUpdate = now;
    if (now <= *m_qwNextUpdate) return false;
    int count = 0;
    SendPendingUpdates(count);
    // The pause grows with the number of commands: four of them hold the next pass back for four
    // times kUpdatePaceMs. With none the time is now, and the following millisecond may look
    // again.
    m_qwNextUpdate = now + static_cast<std::uint64_t>(kUpdatePaceMs) * static_cast<std::uint64_t>(count);
    // Up to here SendEqFlags and Dynamics send their flags without comparing them with the last
    // ones; handlers that run in later calls send them only on a change.
    m_bInitialRefresh = false;
    // The slow refresh ends once every kind has had its paced step.
    if (m_nSlowSteps >= kKinds) m_bSlowRefresh = false;
    return count > 0;
}

bool CMdacData::SendPendingUpdates(int& count) {
    for (int update = 0; update < kPendingUpdates; ++update) {
        std::uint8_t& flag = m_Pending[static_cast<std::size_t>(update)];
        if (flag == 0) continue;
        // Cleared before the send, so an update set again while it is being sent stays pending and
        // goes out in the next pass.
        flag = 0;
        SendPendingUpdate(update, count);
    }
    return true;
}

// Builds one whole-panel update from the present state and settings and adds to count what the
// pacing should allow for. Without a device no command goes out, but the calls to the view still
// run and the update is taken as done.
void CMdacData::SendPendingUpdate(int update, int& count) {
    CGenericCommunicationsDevice* device = Device();
    MdacEngineState& state = m_View.GetState();
    const MixSetupRecord& mix = m_View.GetMixSetup();
    const auto& block = mix.commandsBlock.bytes;
    const auto span = [](const auto& buffer, int length) {
        // Holds a stored length to 0 to 58, so a negative length gives an empty payload and a
        // large one is cut.
        return Bytes(buffer.data(), static_cast<std::size_t>(std::clamp(length, 0, 58)));
    };
    const auto generic = [&](int id, int type, int command, Bytes data) {
        if (device != nullptr) SendGenericCommand(*device, U8(id), U8(type), U8(command), data);
    };
    const auto monitor = [&](int command, Bytes data) {
        if (device != nullptr) SendMonitorCommand(*device, U8(command), data);
    };
    const auto oneByte = [&](std::string_view name) {
        return U8(m_View.ReadUserSetting(name, 0));
    };
    CExtMonSources extMon(m_View.GetMixSetup().extMonRecord);
    const bool extMonShown = extMon.GetShow() != 0;
    const int extMonGroup = extMon.GetGroup();
    switch (update) {
        case kUpdateMonitorBuffer1:
            monitor(MonitorCommand::MonitorBuffer1, span(state.monitorBuffer1, state.monitorBuffer1Length));
            break;
        case kUpdateRouting: {
            std::uint16_t record = 0;
            if (extMonShown) {
                // The eight bits show sources 3 to 10 for group 0 and 11 to 18 for another group:
                // source 5 in group 0 is bit 2.
                const int first = extMonGroup == 0 ? 3 : 11;
                for (int i = 0; i < 8; ++i)
                    if (extMon.IsLit(first + i)) record = static_cast<std::uint16_t>(record | 1 << i);
            } else {
                record = m_View.BuildMdacRecord(m_View.GetRevLinkedChannel(), mix.selectionMode == 7);
            }
            // The record goes out as 12 bits, low byte first: 0x0A35 becomes 0x35, 0x0A. Bits 12
            // to 15 are dropped.
            const std::uint8_t bytes[] = {U8(record & 0xFF), U8(record >> 8 & 0x0F)};
            monitor(MonitorCommand::Routing, bytes);
            m_View.ShowWindowTitle(std::to_string(record & 1));
            break;
        }
        case kUpdateMonitorBuffer2:
            monitor(MonitorCommand::MonitorBuffer2, span(state.monitorBuffer2, state.monitorBuffer2Length));
            break;
        case kUpdateRevAux: {
            generic(PanelId::Master, enRevAux, PanelCommand::RevAuxBuffer, span(state.revAuxBuffer, state.revAuxLength));
            // Bits 0 and 1 of the second byte, and bits 10 and 11 of the buffer (the same byte's bits 2 and 3).
            const bool on = state.revAuxOverride != 0 || (state.revAuxBuffer[1] & 0x0F) != 0;
            const std::uint8_t bit = on ? 1 : 0;
            // The override goes out only when it differs from the last one sent. It is a second
            // command in the same update, so it is counted here as well as at the end.
            if (bit != state.revAuxStateSent) {
                state.revAuxStateSent = bit;
                generic(PanelId::Master, enRevAux, PanelCommand::RevAuxOverride, Bytes(&bit, 1));
                ++count;
            }
            break;
        }
        case kUpdateFlags:
            // The commands block is cut up by offset: selectors in bytes 0 to 3, switches in 8 to
            // 15, flags in 16 to 18 and levels in 19 to 42.
            monitor(MonitorCommand::Flags, Bytes(block.data() + 16, 3));
            break;
        case kUpdateLevels:
            monitor(MonitorCommand::Levels, Bytes(block.data() + 19, 24));
            break;
        case kUpdateSwitches:
            monitor(MonitorCommand::Switches, Bytes(block.data() + 8, 8));
            break;
        case kUpdateSelectors: {
            std::uint8_t bits = 0;
            // Any nonzero byte sets its bit: 0, 1, 0, 1 gives 0x0A. Two panels get the same byte,
            // but the update counts once for the pacing.
            for (int n = 0; n < 4; ++n)
                if (block[static_cast<std::size_t>(n)] != 0) bits = U8(bits | 1 << n);
            generic(PanelId::Master, enRevAux, PanelCommand::Selectors, Bytes(&bits, 1));
            generic(PanelId::Monitor, enMonitor, PanelCommand::Selectors, Bytes(&bits, 1));
            break;
        }
        case kUpdateTwoTrackSwitches:
            // The first byte of the stored message is left out; the same holds for the levels
            // below.
            monitor(MonitorCommand::TwoTrackSwitches, Bytes(mix.monitorMessage15.data() + 1, 2));
            break;
        case kUpdateTwoTrackLevels:
            monitor(MonitorCommand::TwoTrackLevels, Bytes(mix.monitorMessage16.data() + 1, 9));
            break;
        case kUpdateExtMonA:
            // At most one of the two is set: 45 for group 0, 46 for another group, and neither
            // while the sources are not shown.
            m_View.SetF1(45, extMonShown && extMonGroup == 0);
            m_View.SetF1(46, extMonShown && extMonGroup != 0);
            break;
        case kUpdateExtMonB: {
            // One bit per source, sent low byte first: source 10 is bit 2 of the second byte. The
            // pacing does not count this update.
            std::uint32_t bits = 0;
            for (int i = 0; i < CExtMonSources::kSources; ++i)
                if (extMon.IsLit(i)) bits |= 1u << i;
            if (device != nullptr) SendExtMonStates(*device, U8(bits), U8(bits >> 8), U8(bits >> 16));
            break;
        }
        case kUpdateAutoTalkback: {
            const int value = m_View.ReadUserSetting("AutoTB_Settings", 0);
            // Settings 1 and 2 both turn the first byte on; any other value, or an absent setting,
            // turns it off.
            const std::uint8_t data[] = {U8(value == 1 || value == 2 ? 1 : 0), 0};
            generic(PanelId::Monitor, enMonitor, PanelCommand::Talkback, data);
            break;
        }
        case kUpdateLockCrm: {
            const std::uint8_t value = oneByte("LockCRM_Settings");
            generic(PanelId::Monitor, enMonitor, PanelCommand::LockCrm, Bytes(&value, 1));
            break;
        }
        case kUpdateDLine:
        case kUpdateFncControl: {
            const bool dline = update == kUpdateDLine;
            const std::uint8_t value = oneByte(dline ? "DLine_Settings" : "FNCControl_Settings");
            // Panels are counted in whole banks of eight, so 36 channels reach panels 0 to 3.
            for (int id = 0; id < m_nChannelCount / 8; ++id)
                generic(id, enChannelBP, dline ? PanelCommand::DLine : PanelCommand::FncControl, Bytes(&value, 1));
            break;
        }
        case kUpdateTalkbackEnable: {
            const std::uint8_t value = oneByte("TBEnable_Settings");
            generic(PanelId::Monitor, enMonitor, PanelCommand::TalkbackEnable, Bytes(&value, 1));
            break;
        }
        case kUpdateExternalTalkback: {
            const auto machine = [this](std::string_view name) { return m_View.ReadMachineSetting(name, 0) != 0; };
            std::uint8_t value = 0;
            // The settings are tried in order, and SPARE wins over TBALL and both over the rest.
            // Only when the two are off are the others combined: CUE1 with TB gives 1 | 4 = 5.
            if (machine("ExtTB_SPARE")) {
                value = 0x10;
            } else if (machine("ExtTB_TBALL")) {
                value = 0x08;
            } else {
                value = U8((machine("ExtTB_CUE1") ? 1 : 0) | (machine("ExtTB_CUE2") ? 2 : 0) | (machine("ExtTB_TB") ? 4 : 0));
            }
            generic(PanelId::Monitor, enMonitor, PanelCommand::ExternalTalkback, Bytes(&value, 1));
            break;
        }
        case kUpdateDirectFader:
            for (int f = 0; f < 8; ++f) {
                if (m_pPanelMap == nullptr || !m_pPanelMap->IsPanelPresent(f, enChannelBP)) continue;
                const bool daw = m_View.IsDawChannel(8 * f);
                // A bank that is not enabled still gets its command, with no bits and 0 in the
                // second byte, so the panel is told that direct control is off.
                const bool enabled = m_View.DirectFaderMdac() && (state.dawAll != 0 || daw);
                std::uint8_t bits = 0;
                for (int i = 0; i < 8; ++i) {
                    const auto s = static_cast<std::size_t>(8 * f + i);
                    // levelSelect picks which of the two level bytes counts; a zero or negative
                    // level sets the strip's bit.
                    const std::int8_t level = state.levelBytes[s][state.levelSelect[s] != 0 ? 1 : 0];
                    if (enabled && level <= 0) bits = U8(bits | 1 << i);
                }
                state.directFaderState[static_cast<std::size_t>(f)] = bits;
                state.directFaderStateCopy[static_cast<std::size_t>(f)] = bits;
                if (m_View.IsConsoleTraceOn())
                    m_View.Trace(fmt::sprintf("bDirectFaderMDACControl:  ID: %d, bState [bits 7-0]: %s", f,
                                              FormatBits(bits, true)));
                const std::uint8_t data[] = {bits, U8(enabled ? 1 : 0)};
                generic(f, enChannelBP, PanelCommand::DirectFader, data);
            }
            break;
        default:  // 13 and 19 send nothing
            break;
    }
    if (update != kUpdateExtMonB && update != 13 && update != 19) ++count;
}

// --- the fader law ------------------------------------------------------------------------------

namespace {

// Breakpoint k (0 = -8192 ... 8 = 800) is row 9 - k of the engine's fader-law table, whose first
// row (above 800) the MDAC data never reaches.
int LawRow(int breakpoint) { return kFaderLawRows - 1 - breakpoint; }
// Breakpoints rise with the position while the table's rows fall, and the segment search below
// relies on the rising order.
int LawValue(int breakpoint, int column) {
    return kFaderLawTable[static_cast<std::size_t>(LawRow(breakpoint))][static_cast<std::size_t>(column)];
}

}  // namespace

// Draws a straight line between two neighbouring breakpoints. If the position runs from 0 to 100
// and the column from 200 to 300, position 25 gives 200 + 100 * 25 / 100 = 225. Multiplying before
// dividing keeps the fraction until the end, where the division cuts it toward zero. The position
// is not limited, so one outside the segment is carried on along its line.
int CMdacData::InterpolateFaderLawSegment(int segment, int position, int column) {
    segment = std::clamp(segment, 0, 7);
    column = std::clamp(column, 0, kFaderLawCount - 1);
    const int p = LawValue(segment, 0);
    const int q = LawValue(segment + 1, 0);
    const int a = LawValue(segment, column);
    const int b = LawValue(segment + 1, column);
    return a + (b - a) * (position - p) / (q - p);
}

int CMdacData::InterpolateFaderLaw(int position, int column) {
    column = std::clamp(column, 0, kFaderLawCount - 1);
    // Positions beyond the table take the end values, so the search below stays inside it. A
    // position equal to a breakpoint is placed in the segment under it and gives exactly that
    // breakpoint's value.
    if (position <= LawValue(0, 0)) return LawValue(0, column);
    if (position > LawValue(8, 0)) return LawValue(8, column);
    int segment = 0;
    while (segment < 7 && position > LawValue(segment + 1, 0)) ++segment;
    return InterpolateFaderLawSegment(segment, position, column);
}

// --- MDAC data ----------------------------------------------------------------------------------

int CMdacData::DataMdac(int bank, std::uint8_t bits3, std::uint8_t bits4) {
    // Until four refresh steps are counted nothing is sent, and the 0 tells Mdac to keep the
    // marks. The other ways out return 1, also without a device, and the marks are then spent.
    if (m_nRefreshCount < 4) return 0;
    if (bank < 0 || bank >= kBanks) return 1;
    MdacEngineState& state = m_View.GetState();
    const MixSetupRecord& mix = m_View.GetMixSetup();
    CGenericCommunicationsDevice* device = Device();
    // Lists 0 and 1 go to the channel panel, or to the enRevAux panel for bank 8, and list 2 to
    // the fader panel. The choice of list below lets a strip add at most one value to each list,
    // which keeps Positions within its eight entries.
    std::array<Positions, 3> groups;
    std::array<Positions, 2> direct;
    const bool directMdac = m_View.DirectFaderMdac();
    for (int m = 0; m < 2; ++m) {
        // bits3 marks strips of the first level set and bits4 those of the second, so a strip
        // marked in both is handled twice, once for each set.
        const std::uint8_t bits = m == 0 ? bits3 : bits4;
        // Bank 9 carries only the mix fader (strip 72) of the first level set.
        if (bank == 9 && m == 1) continue;
        for (int j = 0; j < 8; ++j) {
            if (!Bit(bits, j)) continue;
            const int s = 8 * bank + j;
            if (s >= MdacEngineState::kStrips || (bank == 9 && s != 72)) continue;
            const auto index = static_cast<std::size_t>(s);
            // The plug-in link's channel mask has one bit (64) for every special strip.
            const bool plugin = m_View.IsPluginChannel(s > 63 ? 64 : s);
            // In bank 8 the second level set is for strips the plug-in link holds.
            if (bank == 8 && m == 1 && !plugin) continue;
            // A fader the operator holds is not driven, unless the front panel moves it.
            if (m_View.IsFaderTouched(s, m) && !m_View.IsFrontPanelTouch(s, m)) continue;
            // The bank's law bit chooses between two columns for this strip. The cases below
            // replace the column when the value is for the fader panel.
            const int lawColumn = Bit(m_View.FaderLawBits(bank), j) ? 8 : 6;
            int column = lawColumn;
            int group = 0;
            int directGroup = -1;
            bool raw = false;
            // A DAW strip puts its two level sets into lists 0 and 1 and nothing into the fader
            // panel's list; that panel is driven by FaderPositions from the DAW's own position.
            if (m_View.IsDawFader(s) || m_View.IsDawChannel(s)) {
                if (bank == 8 && state.specialLevelFlag != 0) continue;
                group = m;
            } else if (state.hold[index][static_cast<std::size_t>(m)] != 0 &&
                       state.release[index][static_cast<std::size_t>(m)] == 0) {
                // A held strip is skipped until its release flag is set, separately for each level
                // set. Its mark is spent all the same.
                continue;
            } else if (m == 0 || bank == 8) {
                if (bank == 8 && m == 1) {
                    // The second level set of bank 8 goes out as the plain level, without the
                    // fader law.
                    raw = true;
                    group = 1;
                } else if (bank == 8 || s == 72) {
                    column = state.mixFader != 0 ? 18 : 17;
                    group = 2;
                } else if (state.faderAssign[index] == 0) {
                    // faderAssign 0 puts the first level set on the fader panel and the second on
                    // the channel panel; any other value swaps them. The test for the second set
                    // further down must stay the opposite of this one, or list 2 would get two
                    // values for one slot.
                    column = 16;
                    group = 2;
                    if (directMdac && state.directGroup[index] != 0) directGroup = 0;
                } else {
                    group = 0;
                }
            } else if (state.faderAssign[index] == 0) {
                group = 1;
            } else {
                column = 16;
                group = 2;
                if (directMdac && state.directGroup[index] != 0) directGroup = 1;
            }
            int level = TrimSum(mix, s, m);
            // A stored special level can take the place of the trim sum in bank 8: strip 66 reads
            // entry 2 of both arrays.
            if (s >= 64 && s <= 71 && state.specialLevelFlag != 0 && state.specialLevelSecond[index - 64] != 0)
                level = state.specialLevels[index - 64];
            const int value = raw ? level : InterpolateFaderLaw(level, column);
            // Strip 72 has a command of its own, two bytes with the low one first: 291 goes out as
            // 0x23, 0x01. It joins no list here, so the lists of bank 9 stay empty.
            if (s == 72 && m == 0) {
                if (m_View.IsConsoleTraceOn()) m_View.Trace(fmt::sprintf("Mix Fader Write Pos:%d\n", value));
                const std::uint8_t data[] = {U8(value & 0xFF), U8(value >> 8 & 0xFF)};
                if (device != nullptr) SendGenericCommand(*device, PanelId::Master, enFaders, PanelCommand::MixFader, data);
                continue;
            }
            groups[static_cast<std::size_t>(group)].Add(j, value);
            // The direct list carries the same level through the strip's own law column, while the
            // fader list has it through column 16.
            if (directGroup >= 0) direct[static_cast<std::size_t>(directGroup)].Add(j, InterpolateFaderLaw(level, lawColumn));
        }
    }
    if (device == nullptr) return 1;
    const auto send = [&](const Positions& list, int id, int type, int kind) {
        if (list.count > 0) SendFaderPositions(*device, U8(id), U8(type), U8(kind), list.bits, list.Span());
    };
    const bool bank8 = bank == 8;
    send(groups[0], bank8 ? 8 : bank, bank8 ? enRevAux : enChannelBP, 0);
    send(groups[1], bank8 ? 8 : bank, bank8 ? enRevAux : enChannelBP, 1);
    send(groups[2], bank, enFaders, 2);
    if (bank8 || bank == 9) return 1;
    // Only channel banks reach this point. The direct values go to the channel panel under the
    // number of their level set, in addition to the same strips' values just sent to the fader
    // panel.
    for (int g = 0; g < 2; ++g) {
        send(direct[static_cast<std::size_t>(g)], bank, enChannelBP, g);
        if (direct[static_cast<std::size_t>(g)].count > 0 && m_View.IsConsoleTraceOn())
            m_View.Trace(fmt::sprintf("*** >>> dataMDAC:  Type: %s",
                                      FormatBits(state.directFaderState[static_cast<std::size_t>(bank)], true)));
    }
    return 1;
}

// --- the refresh step ---------------------------------------------------------------------------

bool CMdacData::OnPlugin(int strip) const { return m_View.IsPluginChannel(strip); }

// Chooses the panel that carries a bank's mute and solo buttons. On console type 1 a first DAW
// fader of 17 gives 17 / 8 = 2, so banks 2 and 3 use the fader panel.
int CMdacData::TypeT(int bank) const {
    if (m_View.ConsoleType() == 1) {
        const int first = m_View.FirstDawFader() / 8;
        if (bank == first || bank == first + 1) return enFaders;
    }
    return bank == 8 ? enRevAux : enChannelBP;
}

// Posts only for the bank the front panel shows, so handlers can call it for whichever bank they
// serve.
void CMdacData::FrontPanel(int bank, int code, int value) {
    if (bank == m_View.FrontPanelBank()) m_View.PostFrontPanelUpdate(code, value);
}

// Works out in advance which banks RefreshPanels would visit; with 40 channels these are 0 to 4, 8
// and, for kinds that have it, 9. The rule has to match the two skips in RefreshPanels: a bank
// counted here but passed over there would make AnyRefreshDue report work that no step takes.
void CMdacData::MarkWalkedBanks() {
    for (int kind = 0; kind < kKinds; ++kind) {
        const MdacKind& info = kMdacKinds[static_cast<std::size_t>(kind)];
        for (int bank = 0; bank < kBanks; ++bank) {
            const bool walked = (bank != 9 || info.bank9) && (bank * 8 < m_nChannelCount || bank == 8 || bank == 9);
            m_WalkedBanks[static_cast<std::size_t>(kind)][static_cast<std::size_t>(bank)] = walked ? 0xFF : 0;
        }
    }
}

bool CMdacData::HasWalkedMarks(int kind) const {
    const auto& marks = m_Changes[static_cast<std::size_t>(kind)];
    const auto& walked = m_WalkedBanks[static_cast<std::size_t>(kind)];
    std::uint8_t any = 0;
    for (int bank = 0; bank < kBanks; ++bank)
        any = U8(any | (marks[static_cast<std::size_t>(bank)] & walked[static_cast<std::size_t>(bank)]));
    return any != 0;
}

bool CMdacData::AnyRefreshDue() const {
    static_assert(sizeof(m_Changes) == kKinds * kBanks && sizeof(m_WalkedBanks) == kKinds * kBanks,
                  "the change bytes lie in one block");
    // One pass over both blocks, eight bytes at a time and without a branch per byte: every
    // idle pass asks this.
    const std::uint8_t* marks = m_Changes.front().data();
    const std::uint8_t* walked = m_WalkedBanks.front().data();
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= sizeof(m_Changes); i += 8) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        // memcpy reads eight bytes whatever their alignment. The loop after this one takes what is
        // left when the size is not a multiple of eight.
        std::memcpy(&a, marks + i, 8);
        std::memcpy(&b, walked + i, 8);
        any |= a & b;
    }
    for (; i < sizeof(m_Changes); ++i) any |= static_cast<std::uint64_t>(marks[i] & walked[i]);
    return any != 0;
}

void CMdacData::CountRefreshSteps(int steps) {
    // Held at its top: a count that wrapped to below 4 would stop the MDAC data going out.
    const int room = std::numeric_limits<std::int32_t>::max() - m_nRefreshCount;
    // When only 3 steps are left below the maximum, 10 steps add 3 and the count stays there.
    m_nRefreshCount += std::min(steps, room);
}

// Visits the banks in a ring, starting after the bank served last, so that no bank is favoured
// when a link is busy.
void CMdacData::RefreshPanels(int kind) {
    if (!ValidKind(kind)) return;
    CountRefreshSteps(1);
    // Nothing marked in a bank the walk takes: ten repetitions would bring the cursor back where
    // it is. (Bank 9 of a kind that does not refresh it, and channel banks beyond the desk, are
    // passed over; their marks stay for the kinds that read them with their own.)
    if (!HasWalkedMarks(kind)) return;
    std::int32_t& cursor = m_BankCursor[static_cast<std::size_t>(kind)];
    const MdacKind& info = kMdacKinds[static_cast<std::size_t>(kind)];
    for (int repetition = 0; repetition < kBanks; ++repetition) {
        const int old = cursor;
        const int bank = (old + 1) % kBanks;
        cursor = bank;
        if (bank == 9 && !info.bank9) continue;
        if (bank * 8 >= m_nChannelCount && bank != 8 && bank != 9) continue;
        // The marks are cleared before the handler reads its values. A change made while the
        // handler runs then sets a fresh mark and is sent later; clearing afterwards would lose
        // it.
        const std::uint8_t mask = TakeBankChanges(kind, bank, true);
        if (mask == 0) continue;
        // Banks the kind does not serve: the marks are taken and nothing is sent.
        if (bank < info.firstBank || bank > info.lastBank) continue;
        const int first = bank * 8;
        const Bank b{bank, mask, bank != 9 && m_View.IsDawFader(first), bank != 9 && m_View.IsDawChannel(first)};
        if (RunHandler(kind, b) == Result::Throttled) {
            // The bank gets back the marks it had, joined with those made in the meantime.
            StoreChangeByte(kind, bank, U8(b.mask | TakeBankChanges(kind, bank, false)));
            // A kind with keepCursor goes on to its other banks in this pass; one without it steps
            // back, so the blocked bank comes first next time.
            if (!info.keepCursor) {
                // The remaining repetitions would try the same bank on the same link within the
                // same millisecond: the kind's other banks wait for it either way.
                cursor = old;
                break;
            }
        }
    }
}

// A handler answers Throttled before it has sent or recorded anything, so its marks can be given
// back whole. Otherwise the answer is Sent, also when there was nothing to send, and the marks are
// spent unless the handler sets them again itself, as Mdac does.
CMdacData::Result CMdacData::RunHandler(int kind, const Bank& b) {
    switch (kMdacKinds[static_cast<std::size_t>(kind)].handler) {
        case MdacHandler::FaderPositions: return FaderPositions(b);
        case MdacHandler::MuteStates: return MuteStates(b);
        case MdacHandler::VpotRings: return VpotRings(b);
        case MdacHandler::Mdac: return Mdac(kind, b);
        case MdacHandler::Meters: return Meters(b);
        case MdacHandler::StripNames: return StripNames(b);
        case MdacHandler::Routing: return Routing(b);
        case MdacHandler::RoutingLevels: return RoutingLevels(b);
        case MdacHandler::MasterFunctions: return MasterFunctions(b);
        case MdacHandler::Eq: return Eq(b);
        case MdacHandler::Eq4: return Eq4(b);
        case MdacHandler::Dynamics: return Dynamics(b);
        case MdacHandler::GangLamps: return GangLamps(b);
        case MdacHandler::RoutingCheck: return RoutingCheck(b);
        case MdacHandler::OptionsCheck: return OptionsCheck(b);
        case MdacHandler::SoloStates: return SoloStates(b);
        case MdacHandler::PathValues: return PathValues(kind, b);
        case MdacHandler::SelectStates: return SelectStates(kind, b);
        case MdacHandler::Flag40: return Flag40(b);
        case MdacHandler::MixSwitches: return MixSwitches(kind, b);
        case MdacHandler::DawLamps: return DawLamps(kind, b);
        case MdacHandler::DawChannelLamps: return DawChannelLamps(b);
        case MdacHandler::None: break;
    }
    return Result::Sent;
}

// Serves DAW banks alone; for another bank the marks are spent without a send and without asking
// the link.
CMdacData::Result CMdacData::FaderPositions(const Bank& b) {
    if (!b.dawFader && !b.dawChannel) return Result::Sent;
    if (IsLinkThrottled(b.bank, enFaders)) return Result::Throttled;
    Positions a;
    Positions direct;
    const int column = b.bank == 8 ? (m_View.MasterFaderLaw() ? 18 : 17) : 16;
    // In DAW channel banks under direct control the same position goes out a second time, through
    // the strip's own law column, to the channel panel.
    const bool withDirect = m_View.DirectFaderMdac() && b.dawChannel;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        // A fader under the operator's hand is skipped and its mark is not kept, so it is sent
        // only after a new mark.
        if (!Bit(b.mask, i) || m_View.IsFaderTouched(s, 0)) continue;
        const int p = m_View.GetDawStrip(s).FaderPosition();
        const int value = InterpolateFaderLaw(p, column);
        a.Add(i, value);
        FrontPanel(b.bank, FrontPanelUpdate::kFaderPositions.at(i), value);
        if (withDirect) direct.Add(i, InterpolateFaderLaw(p, Bit(m_View.FaderLawBits(b.bank), i) ? 8 : 6));
    }
    if (Device() == nullptr) return Result::Sent;
    if (a.count > 0) SendFaderPositions(*Device(), U8(b.bank), enFaders, 2, a.bits, a.Span());
    if (direct.count > 0) SendFaderPositions(*Device(), U8(b.bank), enChannelBP, 0, direct.bits, direct.Span());
    return Result::Sent;
}

// Looks at all eight strips whichever was marked. Without a solo each of them goes out. During a
// solo a muted or soloed strip goes out only if its state changed or a resend was asked for, and
// the remaining strips are noted in m_MuteHeld until SoloStates finds the last solo gone.
CMdacData::Result CMdacData::MuteStates(const Bank& b) {
    if (!b.dawFader && !b.dawChannel) return Result::Sent;
    const int type = TypeT(b.bank);
    if (IsLinkThrottled(b.bank, type)) return Result::Throttled;
    MdacEngineState& state = m_View.GetState();
    CByteRing list;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        if (s >= MdacEngineState::kSoloBits) break;
        const bool muted = m_View.GetDawStrip(s).state[0] != 0;
        bool entry = true;
        if (state.anySolo != 0) {
            const bool changed = state.resendBits.GetBit(s) || m_MuteSent.GetBit(s) != muted;
            // Each strip is decided by itself; one held back waits for the end of the solo.
            if (state.soloBits.GetBit(s) || muted) {
                entry = changed;
            } else {
                entry = false;
                m_MuteHeld.SetBit(s, true);
            }
        }
        FrontPanel(b.bank, FrontPanelUpdate::kMuteSwitches.at(i), entry && muted ? 1 : 0);
        if (!entry) continue;
        // Recorded only for strips that go into the list: m_MuteSent has to say what the panel was
        // last told, or the comparison during a solo would go wrong.
        state.resendBits.SetBit(s, false);
        m_MuteSent.SetBit(s, muted);
        m_MuteHeld.SetBit(s, false);
        list.Push(i, muted ? 1 : 0);
    }
    if (list.GetCount() > 0 && Device() != nullptr)
        SendButtonStates(*Device(), U8(b.bank), U8(type), 1, list.GetMask(),
                         Bytes(list.GetData(), static_cast<std::size_t>(list.GetCount())));
    return Result::Sent;
}

CMdacData::Result CMdacData::VpotRings(const Bank& b) {
    if (!b.dawFader) return Result::Sent;
    if (IsLinkThrottled(b.bank, enChannelBP)) return Result::Throttled;
    // Eight ring codes, then the mask of the slots that count, then a byte taken from the last
    // marked strip. Slots that were not marked keep code 1.
    std::array<std::uint8_t, 10> data{1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    // Without a port for the bank the mask stays 0 and nothing is sent.
    if (m_View.MapChannelToBucket(8 * b.bank) != 255) {
        for (int i = 0; i < 8; ++i) {
            if (!Bit(b.mask, i)) continue;
            const DawStripRecord& record = m_View.GetDawStrip(8 * b.bank + i);
            const int v = record.state[8];
            // Value 5 reads entry 4 of the table, code 11; 0 and 12 both give code 1.
            data[static_cast<std::size_t>(i)] = v >= 1 && v <= 11 ? kRingCodes[static_cast<std::size_t>(v - 1)] : 1;
            data[8] = U8(data[8] | 1 << i);
            data[9] = record.state[9];
        }
    }
    if (data[8] != 0 && Device() != nullptr) SendGenericCommand(*Device(), U8(b.bank), enChannelBP, PanelCommand::VpotRings, data);
    return Result::Sent;
}

CMdacData::Result CMdacData::Mdac(int kind, const Bank& b) {
    // One call of DataMdac serves both level sets, so the other section's marks are taken along.
    // The section that started this was already taken by RefreshPanels and comes in as the mask.
    const std::uint8_t bits3 = kind == ChangeKind::MdacSection0 ? b.mask : TakeBankChanges(ChangeKind::MdacSection0, b.bank, true);
    const std::uint8_t bits4 = kind == ChangeKind::MdacSection1 ? b.mask : TakeBankChanges(ChangeKind::MdacSection1, b.bank, true);
    if (DataMdac(b.bank, bits3, bits4) == 0) {
        // Both sections get their marks back here. The answer is Sent all the same, since
        // RefreshPanels could restore only the marks of the kind it called.
        StoreChangeByte(ChangeKind::MdacSection0, b.bank, U8(bits3 | TakeBankChanges(ChangeKind::MdacSection0, b.bank, false)));
        StoreChangeByte(ChangeKind::MdacSection1, b.bank, U8(bits4 | TakeBankChanges(ChangeKind::MdacSection1, b.bank, false)));
    }
    return Result::Sent;
}

CMdacData::Result CMdacData::Meters(const Bank& b) {
    if (!b.dawFader) return Result::Sent;
    if (IsLinkThrottled(b.bank, enMeters)) return Result::Throttled;
    // Byte 0 is the slot mask, bytes 1 to 8 hold the first value of each slot and bytes 9 to 16
    // the second, which only the HUI case fills.
    std::array<std::uint8_t, 17> data{};
    const bool hui = m_View.DawType() == 0;
    for (int i = 0; i < 8; ++i) {
        if (!Bit(b.mask, i)) continue;
        const DawStripRecord& record = m_View.GetDawStrip(8 * b.bank + i);
        if (hui) {
            // HUI levels are doubled and held to the top of the scale: 9 gives 18 and 12 gives 22.
            data[static_cast<std::size_t>(1 + i)] = U8(std::min(2 * record.state[6], 22));
            data[static_cast<std::size_t>(9 + i)] = U8(std::min(2 * record.state[7], 22));
        } else {
            const int level = record.state[6];
            // Level 5 gives 12; a level above the table's last entry, 14, is sent as 0.
            data[static_cast<std::size_t>(1 + i)] = level <= 14 ? kMackieMeter[static_cast<std::size_t>(level)] : 0;
        }
        data[0] = U8(data[0] | 1 << i);
    }
    if (Device() != nullptr) SendGenericCommand(*Device(), U8(b.bank), enMeters, PanelCommand::Meters, data);
    return Result::Sent;
}

// Sends the bank's whole line of 32 characters, four per strip, whichever strip was marked. Bank 8
// has its text on the keyboard panel, so that panel's link is the one asked.
CMdacData::Result CMdacData::StripNames(const Bank& b) {
    const bool bank8 = b.bank == 8;
    const int id = bank8 ? PanelId::Keys : b.bank;
    const int type = bank8 ? enKeyboard : enFaders;
    if (IsLinkThrottled(id, type)) return Result::Throttled;
    const MixSetupRecord& mix = m_View.GetMixSetup();
    std::string text(32, ' ');
    // Copies up to four characters into the slot; slot 3 is at positions 12 to 15. A shorter name
    // leaves spaces, and a zero character becomes a space so that no zero byte gets into the text.
    const auto put = [&text](int i, std::string_view four) {
        for (std::size_t k = 0; k < 4 && k < four.size(); ++k)
            text[static_cast<std::size_t>(i * 4) + k] = four[k] == '\0' ? ' ' : four[k];
    };
    if (!b.dawFader && !b.dawChannel) {
        for (int i = 0; i < 8; ++i) {
            const int s = 8 * b.bank + i;
            if (s >= MdacEngineState::kStrips) break;
            if (m_View.IsPluginChannel(s)) {
                // The number found is held to the strip range because it indexes the name tables
                // below.
                const int c = std::clamp(m_View.PluginLookup(s), 0, MdacEngineState::kStrips - 1);
                const bool monitor = m_View.GetState().monitorPath[static_cast<std::size_t>(s)] != 0 && m_View.IsPluginChannel(c);
                const auto& name = (monitor ? mix.monitorNames : mix.channelNames)[static_cast<std::size_t>(c)];
                put(i, std::string_view(name.data(), 4));
            } else {
                put(i, FormatStripName(s, true));
            }
        }
        // While the groups are suspended bank 8 shows eight fixed labels in place of names, each
        // of three characters and a space to fill its slot.
        if (bank8 && mix.eightTrackGroupsSuspend != 0 && !m_View.IsPluginChannel(64)) text = "8T1 8T2 8T3 8T4 8T5 8T6 8T7 8T8 ";
    } else {
        const int bucket = m_View.MapChannelToBucket(8 * b.bank);
        // Names are shown only while a bridge is connected, the bank has a port and that port's
        // byte is not 0xFF; otherwise the line says that the DAW is awaited.
        if (m_View.IsDawBridgeConnected() && bucket != 255 && m_View.DawBucketByte(bucket) != 0xFF) {
            for (int i = 0; i < 8; ++i) {
                const auto& name = m_View.GetDawStrip(8 * b.bank + i).name;
                std::string four;
                for (int k = 0; k < 4; ++k) {
                    // The names hold 16-bit characters and the text one byte each, so anything
                    // beyond ASCII becomes a question mark.
                    const char16_t c = name[static_cast<std::size_t>(k)];
                    four.push_back(c == 0 ? ' ' : c < 0x80 ? static_cast<char>(c) : '?');
                }
                put(i, four);
            }
        } else {
            // Port 0 is shown as 1. A bank without a port has 255, and 255 + 1 fails the test and
            // gives a question mark. The text is then 31 characters long and gets one space to
            // fill the 32.
            text = fmt::sprintf("Waiting for DAW.....    Port #%s", bucket + 1 <= 8 ? std::to_string(bucket + 1) : "?");
            text.resize(32, ' ');
        }
    }
    std::array<std::uint8_t, 36> message{};
    BuildHeader(message.data(), ConsoleMessageType::DisplayText, U8(id), U8(type));
    std::copy(text.begin(), text.end(), message.begin() + 4);
    if (Device() != nullptr) SendMessage(*Device(), message.data(), static_cast<int>(message.size()));
    FrontPanel(b.bank, FrontPanelUpdate::kStripNames, 0);
    return Result::Sent;
}

CMdacData::Result CMdacData::Routing(const Bank& b) {
    const int type = b.bank == 8 ? enRevAux : enChannelBP;
    if (IsLinkThrottled(b.bank, type)) return Result::Throttled;
    // The same bytes fill both lists: the routing entry goes to the bank's own panel and the word
    // to its meter panel.
    CPanelUpdateList entries = CPanelUpdateList::InitRouting();
    CPanelUpdateList levels = CPanelUpdateList::InitWord();
    for (int i = 0; i < 8; ++i) {
        if (!Bit(b.mask, i)) continue;
        const auto bytes = m_View.GetPathLevelBytes(8 * b.bank + i);
        entries.AddRouting(i, bytes.data());
        levels.AddWord(i, bytes.data());
    }
    if (Device() == nullptr || entries.GetCount() == 0) return Result::Sent;
    SendRouting(*Device(), U8(b.bank), U8(type), entries.GetBits(), entries.GetEntries(), entries.GetCount());
    SendRouting(*Device(), U8(b.bank), enMeters, levels.GetBits(), levels.GetEntries(), levels.GetCount());
    return Result::Sent;
}

CMdacData::Result CMdacData::RoutingLevels(const Bank& b) {
    if (IsLinkThrottled(b.bank, enMeters)) return Result::Throttled;
    CPanelUpdateList levels = CPanelUpdateList::InitWord();
    const std::uint8_t select = m_View.GetState().routingSelect[static_cast<std::size_t>(b.bank)];
    for (int i = 0; i < 8; ++i) {
        if (!Bit(b.mask, i)) continue;
        const auto bytes = m_View.GetPathLevelBytes(8 * b.bank + i);
        // The bank's select bit decides whether byte 2 or byte 0 comes first; byte 1 follows in
        // both cases.
        const std::uint8_t entry[] = {Bit(select, i) ? bytes[2] : bytes[0], bytes[1]};
        levels.AddWord(i, entry);
    }
    if (Device() != nullptr && levels.GetCount() > 0)
        SendRouting(*Device(), U8(b.bank), enMeters, levels.GetBits(), levels.GetEntries(), levels.GetCount());
    return Result::Sent;
}

CMdacData::Result CMdacData::MasterFunctions(const Bank& b) {
    if (IsLinkThrottled(b.bank, enChannelBP)) return Result::Throttled;
    // One 16-bit word serves all marked strips, low byte first. Its top bits also steer the
    // sending: bit 12 lets bank 8 through and bit 15 adds the meter panel.
    const std::uint16_t master = m_View.GetMasterFunctionBits();
    CPanelUpdateList list = CPanelUpdateList::InitWord();
    const std::uint8_t entry[] = {U8(master & 0xFF), U8(master >> 8)};
    for (int i = 0; i < 8; ++i)
        if (Bit(b.mask, i)) list.AddWord(i, entry);
    if (Device() != nullptr && list.GetCount() > 0) {
        const auto send = [&](int id, int type) {
            SendMasterFunctions(*Device(), U8(id), U8(type), list.GetBits(), list.GetEntries(), list.GetCount());
        };
        if (b.bank != 8) {
            send(b.bank, enChannelBP);
        } else if ((master >> 12 & 1) != 0) {
            send(8, enRevAux);
        }
        if ((master >> 15 & 1) != 0) send(b.bank, enMeters);
    }
    // The top four bits are cleared only when no bank is waiting any more, so banks served later
    // still find them.
    if (!HasPendingBanks()) m_View.ClearMasterFunctionBits(0xF000);
    return Result::Sent;
}

CMdacData::Result CMdacData::Eq(const Bank& b) {
    if (IsLinkThrottled(b.bank, enEQ)) return Result::Throttled;
    CPanelUpdateList list = CPanelUpdateList::InitEq();
    std::uint8_t flags = 0;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        // Flags are gathered for the whole bank, before the mark is tested, because they go out as
        // one byte; entries are built for marked strips only.
        if (m_View.GetEqFlag(s)) flags = U8(flags | 1 << i);
        if (!Bit(b.mask, i)) continue;
        const auto e = m_View.GetEqPanelEntry(s);
        // The first three values are held to 0 to 255 and the other four keep their low byte.
        const std::uint8_t entry[] = {Clamp8(e[0]), Clamp8(e[1]), Clamp8(e[2]), U8(e[3]), U8(e[4]), U8(e[5]), U8(e[6])};
        list.AddEq(i, entry);
    }
    CGenericCommunicationsDevice* device = Device();
    if (device != nullptr && list.GetCount() > 0)
        SendEqUpdate(*device, U8(b.bank), list.GetBits(), list.GetEntries(), list.GetCount());
    SendEqFlags(b, flags, device);
    return Result::Sent;
}

// The bank's EQ bypass flags (generic command 22), on the first refresh and whenever they changed.
void CMdacData::SendEqFlags(const Bank& b, std::uint8_t flags, CGenericCommunicationsDevice* device) {
    // Eq and Eq4 share this record of the last flags, so after the initial refresh a change goes
    // out once, with whichever of the two runs first.
    std::uint8_t& sent = m_EqFlagsSent[static_cast<std::size_t>(b.bank)];
    if (!m_bInitialRefresh && flags == sent) return;
    sent = flags;
    const std::uint8_t data[] = {b.mask, flags};
    if (device != nullptr) SendGenericCommand(*device, U8(b.bank), enChannelBP, PanelCommand::EqState, data);
}

CMdacData::Result CMdacData::Eq4(const Bank& b) {
    if (IsLinkThrottled(b.bank, enEq4Band)) return Result::Throttled;
    CPanelUpdateList list = CPanelUpdateList::InitEq4();
    std::uint8_t flags = 0;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        if (m_View.GetEqFlag(s)) flags = U8(flags | 1 << i);
        if (!Bit(b.mask, i)) continue;
        const auto e = m_View.GetEq4Entry(s);
        std::array<std::uint8_t, 12> entry{};
        // Nine values are held to a byte's range and the last three keep their low byte, which
        // makes up the 12 bytes of an entry.
        for (std::size_t k = 0; k < 9; ++k) entry[k] = Clamp8(e[k]);
        for (std::size_t k = 9; k < 12; ++k) entry[k] = U8(e[k]);
        // What does not fit goes out in a later pass.
        if (!list.AddEq4(i, entry.data())) MarkChanged(ChangeKind::Eq4, s);
    }
    CGenericCommunicationsDevice* device = Device();
    if (device != nullptr && list.GetCount() > 0)
        SendEq4Update(*device, U8(b.bank), list.GetBits(), list.GetEntries(), list.GetCount());
    SendEqFlags(b, flags, device);
    return Result::Sent;
}

CMdacData::Result CMdacData::Dynamics(const Bank& b) {
    if (IsLinkThrottled(b.bank, enDynamics)) return Result::Throttled;
    MdacEngineState& state = m_View.GetState();
    CPanelUpdateList list = CPanelUpdateList::InitDyn();
    std::uint8_t modes = 0;
    std::uint8_t flags = 0;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        if (m_View.IsDynModeOne(s)) modes = U8(modes | 1 << i);
        if (m_View.IsDynAnyFlagSet(s)) flags = U8(flags | 1 << i);
        if (!Bit(b.mask, i)) continue;
        const auto entry = m_View.GetDynPanelEntry(s);
        // RefreshPanels has already taken the bank's marks, so marking again leaves just the
        // strips that did not fit for a later pass.
        if (!list.AddDyn(i, entry.data())) MarkChanged(ChangeKind::Dynamics, s);
    }
    CGenericCommunicationsDevice* device = Device();
    if (device != nullptr && list.GetCount() > 0)
        SendDynUpdate(*device, U8(b.bank), list.GetBits(), list.GetEntries(), list.GetCount());
    const auto bank = static_cast<std::size_t>(b.bank);
    // The modes go out on a change or when a resend is forced; the force flag is cleared so that
    // it works once.
    if (state.dynModeForce[bank] != 0 || modes != state.dynModeSent[bank]) {
        state.dynModeForce[bank] = 0;
        state.dynModeSent[bank] = modes;
        if (device != nullptr) SendGenericCommandByte(*device, U8(b.bank), enChannelBP, PanelCommand::DynamicsModes, modes);
    }
    if (m_bInitialRefresh || flags != m_DynFlagsSent[bank]) {
        m_DynFlagsSent[bank] = flags;
        const std::uint8_t data[] = {b.mask, flags};
        if (device != nullptr) SendGenericCommand(*device, U8(b.bank), enChannelBP, PanelCommand::DynamicsState, data);
    }
    return Result::Sent;
}

CMdacData::Result CMdacData::GangLamps(const Bank& b) {
    const bool bank8 = b.bank == 8;
    const int id = bank8 ? PanelId::Keys : b.bank;
    const int type = bank8 ? enKeyboard : enFaders;
    if (IsLinkThrottled(id, type)) return Result::Throttled;
    std::uint8_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        // A strip counts as ganged when either of its two paths is. The byte covers the whole
        // bank, so the marks only say that it has to be sent.
        if (m_View.IsGangedPathSet(s, 0) || m_View.IsGangedPathSet(s, 1)) bits = U8(bits | 1 << i);
    }
    if (Device() != nullptr) SendGenericCommand(*Device(), U8(id), U8(type), PanelCommand::GangLamps, Bytes(&bits, 1));
    return Result::Sent;
}

// Sends a bare request to the bank's channel panel; which strips were marked makes no difference.
CMdacData::Result CMdacData::RoutingCheck(const Bank& b) {
    if (IsLinkThrottled(b.bank, enChannelBP)) return Result::Throttled;
    if (Device() != nullptr) SendGenericCommandNoData(*Device(), U8(b.bank), enChannelBP, PanelCommand::RoutingRequest);
    return Result::Sent;
}

CMdacData::Result CMdacData::OptionsCheck(const Bank& b) {
    if (IsLinkThrottled(b.bank, enChannelBP)) return Result::Throttled;
    const MdacEngineState& state = m_View.GetState();
    const auto bank = static_cast<std::size_t>(b.bank);
    const std::uint8_t data[] = {state.optionsRequest[bank], state.optionsPresent[bank]};
    if (Device() != nullptr) SendGenericCommand(*Device(), U8(b.bank), enChannelBP, PanelCommand::OptionsRequest, data);
    return Result::Sent;
}

// Sends the solo buttons and keeps the solo state that MuteStates depends on. That state is
// updated before the device is looked at, so it stays right without a console.
CMdacData::Result CMdacData::SoloStates(const Bank& b) {
    const int type = TypeT(b.bank);
    if (IsLinkThrottled(b.bank, type)) return Result::Throttled;
    MdacEngineState& state = m_View.GetState();
    CByteRing plain;
    CByteRing monitor;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        if (!Bit(b.mask, i) || s > 71) continue;
        const std::uint8_t v = m_View.GetDawStrip(s).state[3];
        state.soloBits.SetBit(s, v != 0);
        // A strip on its monitor path is reported under button 8 and the others under button 0;
        // one bank can fill both lists.
        if (state.monitorPath[static_cast<std::size_t>(s)] != 0 && type != 0) {
            monitor.Push(i, v);
        } else {
            plain.Push(i, v);
        }
        FrontPanel(b.bank, FrontPanelUpdate::kOtherButtons.at(i), 0);
    }
    const auto solo = state.soloBits.Bytes();
    // The bits of all banks are looked at, since a solo elsewhere keeps the solo state on. Only
    // the step from some solo to none enters the branch that releases the mutes.
    if (std::any_of(solo.begin(), solo.end(), [](std::uint8_t byte) { return byte != 0; })) {
        state.anySolo = 1;
    } else if (state.anySolo != 0) {
        state.anySolo = 0;
        for (int s = 0; s < MdacEngineState::kSoloBits; ++s) {
            // With the resend bit set a mute state counts as changed even if it equals the last
            // one sent, should a new solo begin before the strip is refreshed.
            state.resendBits.SetBit(s, true);
            // The mute states held back during the solo go out now.
            if (m_MuteHeld.GetBit(s)) {
                MarkChanged(ChangeKind::MuteStates, s);
                m_MuteHeld.SetBit(s, false);
            }
        }
        state.dawMutesTimer = platform::uptimeMs() + 50;
    }
    if (Device() == nullptr) return Result::Sent;
    if (plain.GetCount() > 0)
        SendButtonStates(*Device(), U8(b.bank), U8(type), 0, plain.GetMask(),
                         Bytes(plain.GetData(), static_cast<std::size_t>(plain.GetCount())));
    if (monitor.GetCount() > 0)
        SendButtonStates(*Device(), U8(b.bank), U8(type), 8, monitor.GetMask(),
                         Bytes(monitor.GetData(), static_cast<std::size_t>(monitor.GetCount())));
    return Result::Sent;
}

// Sends one path's state for the strips of a bank: PathValues0 reads path 0 for button 1,
// PathValues1 path 1 for button 7. The code depends on the case: a zero value gives 14 and another
// 13 on plug-in strips, 20 and 19 in the DAW case, and 1 and 0 for eight-track groups that are not
// suspended.
CMdacData::Result CMdacData::PathValues(int kind, const Bank& b) {
    const int sel = kind == ChangeKind::PathValues0 ? 0 : 1;
    const int button = kind == ChangeKind::PathValues0 ? 1 : 7;
    const MixSetupRecord& mix = m_View.GetMixSetup();
    CGenericCommunicationsDevice* device = Device();
    if (b.bank == 9) {
        if (kind != ChangeKind::PathValues0 || !Bit(b.mask, 0)) return Result::Sent;
        if (IsLinkThrottled(PanelId::Monitor, enMonitor)) return Result::Throttled;
        if (OnPlugin(72)) {
            const std::uint8_t v = m_View.IsPathValueZero(72, 0, false) ? 14 : 13;
            if (device != nullptr) SendButtonStates(*device, PanelId::Monitor, enMonitor, 1, 1, Bytes(&v, 1));
            m_View.PostFrontPanelUpdate(FrontPanelUpdate::kMasterMuteSwitch, v);
        }
        return Result::Sent;
    }
    if (b.bank == 8 && kind == ChangeKind::PathValues1) return Result::Sent;
    const int type = kind == ChangeKind::PathValues0 ? (b.bank == 8 ? enRevAux : enChannelBP) : enChannelBP;
    if (IsLinkThrottled(b.bank, type)) return Result::Throttled;
    // The first strip's monitor flag speaks for the whole bank. In a DAW bank it makes exactly one
    // of the two kinds the DAW case: PathValues1 when the flag is set, PathValues0 when it is not.
    const bool monitorFirst = m_View.GetState().monitorPath[static_cast<std::size_t>(8 * b.bank)] != 0;
    const bool dawCase = (b.dawFader || b.dawChannel) && (kind == ChangeKind::PathValues1 ? monitorFirst : !monitorFirst);
    CByteRing list;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        const bool eightTrack = s >= 64 && s <= 71 && mix.eightTrackGroupsEnable != 0;
        std::uint8_t v = 0;
        if (eightTrack && !dawCase) {
            // While the groups are suspended, the strip 64 lower is asked about: strip 66 shows
            // the state of strip 2.
            v = mix.eightTrackGroupsSuspend == 0 ? (m_View.IsPathValueZero(s, sel, false) ? 1 : 0)
                                                 : (m_View.IsPathValueZero(s - 64, sel, true) ? 14 : 13);
        } else {
            // Strips the plug-in link does not hold are left out, and so are the enabled group
            // strips in the DAW case.
            if (!OnPlugin(s) || (dawCase && eightTrack)) continue;
            const bool zero = m_View.IsPathValueZero(s, sel, false);
            v = dawCase ? (zero ? 20 : 19) : (zero ? 14 : 13);
        }
        if (!Bit(b.mask, i)) continue;
        list.Push(i, v);
        if (!dawCase) FrontPanel(b.bank, FrontPanelUpdate::kMuteSwitches.at(i), v);
    }
    if (device != nullptr && list.GetCount() > 0)
        SendButtonStates(*device, U8(b.bank), U8(type), U8(button), list.GetMask(),
                         Bytes(list.GetData(), static_cast<std::size_t>(list.GetCount())));
    return Result::Sent;
}

CMdacData::Result CMdacData::SelectStates(int kind, const Bank& b) {
    const MixSetupRecord& mix = m_View.GetMixSetup();
    if (b.bank == 9) {
        if (kind != ChangeKind::FaderSelectStates || !Bit(b.mask, 0)) return Result::Sent;
        if (IsLinkThrottled(PanelId::Master, enFaders)) return Result::Throttled;
        const int v = m_View.GetPathSelState(72, true);
        // The first byte is the button number, 5 here and 6 in Flag40, as the other banks use with
        // SendButtonStates; the command is the same for both.
        const std::uint8_t data[] = {5, U8(v)};
        if (Device() != nullptr) SendGenericCommand(*Device(), PanelId::Master, enFaders, PanelCommand::MasterFaderState, data);
        m_View.PostFrontPanelUpdate(FrontPanelUpdate::kMasterSelectSwitch, v);
        return Result::Sent;
    }
    const int type = kind == ChangeKind::ChannelSelectStates ? enChannelBP : enFaders;
    if (IsLinkThrottled(b.bank, type)) return Result::Throttled;
    CByteRing list;
    for (int i = 0; i < 8; ++i) {
        if (!Bit(b.mask, i)) continue;
        const int s = 8 * b.bank + i;
        int v = m_View.GetPathSelState(s, kind == ChangeKind::FaderSelectStates);
        // Suspended groups are sent as 0 and not skipped, so a state shown earlier is replaced.
        if (s >= 64 && s <= 71 && mix.eightTrackGroupsSuspend != 0) v = 0;
        list.Push(i, U8(v));
        if (kind == ChangeKind::FaderSelectStates) FrontPanel(b.bank, FrontPanelUpdate::kSelectSwitches.at(i), v);
        FrontPanel(b.bank, FrontPanelUpdate::kOtherButtons.at(i), 0);
    }
    if (Device() != nullptr && list.GetCount() > 0)
        SendButtonStates(*Device(), U8(b.bank), U8(type), kind == ChangeKind::ChannelSelectStates ? 3 : 5, list.GetMask(),
                         Bytes(list.GetData(), static_cast<std::size_t>(list.GetCount())));
    return Result::Sent;
}

CMdacData::Result CMdacData::Flag40(const Bank& b) {
    if (b.bank == 9) {
        if (!Bit(b.mask, 0)) return Result::Sent;
        if (IsLinkThrottled(PanelId::Master, enFaders)) return Result::Throttled;
        const int v = m_View.IsPathFlag40(72);
        const std::uint8_t data[] = {6, U8(v)};
        if (Device() != nullptr) SendGenericCommand(*Device(), PanelId::Master, enFaders, PanelCommand::MasterFaderState, data);
        m_View.PostFrontPanelUpdate(FrontPanelUpdate::kMasterGroupSwitch, v);
        return Result::Sent;
    }
    // On console type 1 button 6 of the fader panels is sent by DawLamps, so sending it here would
    // overwrite that state.
    if (m_View.ConsoleType() == 1) return Result::Sent;
    if (b.bank == 8 && m_View.GetMixSetup().eightTrackGroupsSuspend != 0) return Result::Sent;
    if (IsLinkThrottled(b.bank, enFaders)) return Result::Throttled;
    CByteRing list;
    for (int i = 0; i < 8; ++i) {
        if (!Bit(b.mask, i)) continue;
        const int v = m_View.IsPathFlag40(8 * b.bank + i);
        list.Push(i, U8(v));
        FrontPanel(b.bank, FrontPanelUpdate::kGroupSwitches.at(i), v);
    }
    if (Device() != nullptr && list.GetCount() > 0)
        SendButtonStates(*Device(), U8(b.bank), enFaders, 6, list.GetMask(),
                         Bytes(list.GetData(), static_cast<std::size_t>(list.GetCount())));
    return Result::Sent;
}

CMdacData::Result CMdacData::MixSwitches(int kind, const Bank& b) {
    const MdacKind& info = kMdacKinds[static_cast<std::size_t>(kind)];
    const SwitchParameter parameter = kSwitchParameters[static_cast<std::size_t>(info.button)];
    if (info.button < 0 || parameter.section < 0) return Result::Sent;
    // Kinds from RevAuxSwitch21 on go to panel 8 whatever the bank, so the link asked is that
    // panel's.
    const int type = kind >= ChangeKind::RevAuxSwitch21 ? enRevAux : enChannelBP;
    const int id = kind >= ChangeKind::RevAuxSwitch21 ? 8 : b.bank;
    if (IsLinkThrottled(id, type)) return Result::Throttled;
    const MixSetupRecord& mix = m_View.GetMixSetup();
    CByteRing list;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        if (!Bit(b.mask, i) || s >= MdacEngineState::kStrips) continue;
        const auto& values = mix.mixValues[static_cast<std::size_t>(s)];
        std::uint8_t v = 0;
        // This kind also reports strips off the plug-in link, as 13; the other kinds skip them and
        // send nothing for them.
        if (kind == ChangeKind::DawModeLamps) {
            v = OnPlugin(s) && m_View.IsPathInDawMode(s) ? 14 : 13;
        } else if (!OnPlugin(s)) {
            continue;
        } else if (kind == ChangeKind::FourWaySelector) {
            // The selector's codes start at 15, so value 2 gives 17.
            v = U8((values[3][0] & 0xFF) + 15);
        } else {
            // A switch counts as on above zero: 1 gives 14, while 0 and negative values give 13.
            v = values[static_cast<std::size_t>(parameter.section)][static_cast<std::size_t>(parameter.parameter)] > 0 ? 14 : 13;
        }
        list.Push(i, v);
        FrontPanel(b.bank, FrontPanelUpdate::kOtherButtons.at(i), 0);
    }
    if (Device() != nullptr && list.GetCount() > 0)
        SendButtonStates(*Device(), U8(id), U8(type), U8(info.button), list.GetMask(),
                         Bytes(list.GetData(), static_cast<std::size_t>(list.GetCount())));
    return Result::Sent;
}

// Serves two buttons of console type 1, 29 for DawLamps and 6 for the other kind. All eight slots
// are sent whichever was marked, so the list cannot be empty.
CMdacData::Result CMdacData::DawLamps(int kind, const Bank& b) {
    if (m_View.ConsoleType() != 1) return Result::Sent;
    if (IsLinkThrottled(b.bank, enFaders)) return Result::Throttled;
    CByteRing list;
    for (int i = 0; i < 8; ++i) {
        const int s = 8 * b.bank + i;
        const DawStripRecord& record = m_View.GetDawStrip(s);
        std::uint8_t v = 0;
        if (kind == ChangeKind::DawLamps) {
            // In a HUI fader bank the DAW's own state is shown as 1 or 0. Elsewhere 10 stands for
            // a plug-in channel, as long as showing them is switched on.
            if (m_View.DawType() == 0 && b.dawFader) {
                v = record.state[2] != 0 ? 1 : 0;
            } else {
                v = m_View.IsPluginChannel(s) && m_View.ShowPluginChannel() ? 10 : 0;
            }
        } else {
            // Outside the DAW banks this is 0, whatever the record holds.
            v = record.state[1] != 0 && (b.dawFader || b.dawChannel) ? 1 : 0;
        }
        list.Push(i, v);
    }
    if (Device() != nullptr)
        SendButtonStates(*Device(), U8(b.bank), enFaders, kind == ChangeKind::DawLamps ? 29 : 6, list.GetMask(),
                         Bytes(list.GetData(), static_cast<std::size_t>(list.GetCount())));
    return Result::Sent;
}

// Tells console type 1 which of the marked strips are DAW channels: button 30 with 4 for yes and 0
// for no.
CMdacData::Result CMdacData::DawChannelLamps(const Bank& b) {
    if (m_View.ConsoleType() != 1) return Result::Sent;
    if (IsLinkThrottled(b.bank, enFaders)) return Result::Throttled;
    CByteRing list;
    for (int i = 0; i < 8; ++i) {
        if (!Bit(b.mask, i)) continue;
        const int s = 8 * b.bank + i;
        list.Push(i, m_View.IsDawChannel(s) ? 4 : 0);
    }
    if (Device() != nullptr && list.GetCount() > 0)
        SendButtonStates(*Device(), U8(b.bank), enFaders, 30, list.GetMask(),
                         Bytes(list.GetData(), static_cast<std::size_t>(list.GetCount())));
    return Result::Sent;
}

}  // namespace korvane
