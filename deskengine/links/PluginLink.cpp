/*
 * Keeps the console's mix record and the parameters of a plug-in host in step over the KCP::com
 * connection. Service drives it: the connection and the channel map are settled first, then, while
 * connected, the selected strip is followed and the host's blocks are drained. Host values go
 * through HandleBlock and the Apply methods into the mix record and mark panels for refresh;
 * console changes go through SetParameter, which reads the record and sends values from 0 to 1.
 * For parameter values both directions ask m_CurrentMap whether the host has the channel. Strips
 * 64 to 72 share host channel 64.
 */
#include "deskengine/links/PluginLink.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/panels/ConsolePanelMap.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/PluginLinkEngine.h"
#include "deskengine/links/PluginParameter.h"
#include "kcinterface/Com.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr int kPanelFaders = 0;
constexpr int kPanelChannel = 1;
constexpr int kPanelEq = 2;
constexpr int kPanelDynamics = 3;
constexpr int kPanelRevAux = 6;
constexpr int kPanelEq4 = 13;

// Change sets of the panel refresh the link marks.
constexpr int kNamesChanged = 6;
constexpr int kTouchChanged = 13;
constexpr int kSelectChanged = 18;
constexpr int kAutomationChanged = 33;

// Events to DeskScreen.
constexpr int kEventPluginChannel = 46;
constexpr int kEventStore = 47;
constexpr int kEventConnected = 49;
constexpr int kEventStatusText = 50;

// Plug-in block layout.
constexpr std::size_t kBlockHead = 20;
// A channel map follows the length and type words directly, while the other block types carry
// channel, parameter and value or text length up to byte 20.
constexpr std::size_t kMapAt = 8;


KorControls Control(int parameter) { return static_cast<KorControls>(parameter); }

// NaN is caught first because std::clamp would hand it through unchanged.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

template <typename T>
T Read(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Copying the bytes works at offsets that are not aligned for T. Nothing is checked here, so
    // callers make sure beforehand that at + sizeof(T) lies within the payload.
    T v{};
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    return v;
}

// Word w of a section record for each parameter (-1: none).
constexpr std::array<int, 13> kEq4Word{8, 4, 0, 5, 1, 6, 2, 7, 3, 9, 10, 11, -1};
constexpr std::array<int, 8> kEqWord{3, 0, 5, 2, 4, 1, 6, -1};
// Indexed by parameter - 21. The entries of -1 are parameters 24, 25, 27, 28, 29 and 35, which the
// dynamics methods treat apart: two are flags, two are choices coded in words 8, 10 and 11, and 24
// and 27 have no word.
constexpr std::array<int, 15> kDynWord{0, 1, 4, -1, -1, 9, -1, -1, -1, 3, 2, 5, 7, 6, -1};
// And back: the parameter of each word.
constexpr std::array<int, 12> kEq4Parameter{2, 4, 6, 8, 1, 3, 5, 7, 0, 9, 10, 11};
constexpr std::array<int, 7> kEqParameter{14, 18, 16, 13, 17, 15, 19};
constexpr std::array<int, 12> kDynParameter{21, 22, 31, 30, 23, 32, 34, 33, 29, 26, 28, 28};

// Words received scaled to 0-1 (switches) rather than 0-255.
bool IsSwitchWord(int parameter) {
    return parameter == 9 || parameter == 10 || parameter == 11 || parameter == 19 || parameter == 26 ||
           parameter == 33 || parameter == 34;
}

// The word of a strip switch parameter 36-107 (kind, index), or nullopt for the faders and the others.
std::optional<std::pair<int, int>> SwitchWord(int p) {
    if (p == 37 || p == 39) return std::pair{p == 37 ? 0 : 1, 2};
    if (p >= 50 && p <= 91 && (p - 50) % 5 == 1) return std::pair{0, 2};  // master cuts, 91 included
    if (p == 40) return std::pair{3, 1};
    if (p == 41) return std::pair{3, 2};
    if (p == 42 || (p >= 92 && p <= 97) || p == 99) return std::pair{3, 3};
    if (p == 43) return std::pair{3, 4};
    if (p == 44) return std::pair{3, 5};
    if (p == 45) return std::pair{2, 1};
    if (p == 46 || p == 98) return std::pair{2, 6};
    if (p == 47) return std::pair{2, 0};
    if (p == 48) return std::pair{2, 7};
    if (p == 49) return std::pair{2, 8};
    // Five numbers per master strip: 63 is 13 past 50, remainder 3, so it is word (3, 1), and
    // MasterParameterPath gives its path as 64 + 13 / 5 = 66. Remainder 0 is a level and ends up
    // as nullopt.
    if (p >= 50 && p <= 89) {
        switch ((p - 50) % 5) {
            case 2: return std::pair{2, 1};
            case 3: return std::pair{3, 1};
            case 4: return std::pair{3, 5};
            default: break;
        }
    }
    if (p >= 101 && p <= 107 && (p - 101) % 2 == 0) return std::pair{3, 8};
    return std::nullopt;
}

bool IsFaderLevel(int p) { return p == 36 || p == 38 || (p >= 50 && p <= 90 && (p - 50) % 5 == 0); }
bool IsReverbLevel(int p) { return p == 100 || p == 102 || p == 104 || p == 106; }

}  // namespace

CPluginLink::CPluginLink(PluginLinkEngine* host) : m_pHost(host) {
    m_CurrentMap.Reset();
    m_PreviousMap.Reset();
    // Starting the period now puts the first reading of the settings, and with it the first
    // connection, one full period after construction.
    m_qwSettingsStart = platform::uptimeMs();
    // A missing value counts as mode 1. In mode 4 the transport keys go to the host and its lamp
    // and status text commands are taken; in another mode the keys stay with the caller and those
    // commands are dropped.
    std::uint32_t mode = 1;
    CCurrentUserRegistryObject().ReadDword(SuiteRegistryKey, "TimecodeMode", mode, 1);
    m_bTimecodeMode4 = mode == 4;
}

CPluginLink::~CPluginLink() {
    if (m_pHost != nullptr) KCP::com::disconnect();
}

bool CPluginLink::IsValidPath(int c) const { return (c >= 0 && c < m_pHost->PathCount()) || c == 64; }

std::int16_t& CPluginLink::Word(int path, int kind, int index) {
    // The reference points into the live mix record, so a write through it takes effect at once.
    // Path is clamped into range, but kind and index are not and must be valid when they come in.
    return m_pHost->MixSetup()
        .mixValues[static_cast<std::size_t>(std::clamp(path, 0, MixSetupRecord::kStripCount - 1))]
                  [static_cast<std::size_t>(kind)][static_cast<std::size_t>(index)];
}

void CPluginLink::SendEvent(int code, std::uint8_t byte) {
    const std::uint8_t data[] = {byte};
    const auto bytes = EventMessage::withBytes(code, data).encode();
    m_pHost->SendToScreen(bytes);
}

std::pair<int, int> CPluginLink::Group(int channel) const {
    // The span is that of the given channel, so the pair covers a whole group when that channel
    // heads it: channel 10 with span 4 gives 10 to 13. A span of 0 gives a last channel below the
    // first, and loops over the pair do nothing.
    const int first = std::clamp(channel, 0, 64);
    const int last = std::min(first + m_CurrentMap.Span(first) - 1, 64);
    return {first, last};
}

void CPluginLink::Refuse(std::string_view why) {
    if (m_RefusedLog.Report(why, platform::uptimeMs()))
        m_pHost->LogMessage(fmt::format("Plug-in link: block refused: {}", why));
}

// --- connection -----------------------------------------------------------------------------

std::uint64_t CPluginLink::NextDue() const {
    const std::uint64_t settings = m_qwSettingsStart + kSettingsPeriodMs;
    return m_qwMapSettleDue ? std::min(settings, *m_qwMapSettleDue) : settings;
}

void CPluginLink::Service() {
    if (m_pHost == nullptr) return;
    UpdateConnection();
    if (!m_bConnected) return;
    SyncSectionModes();
    ReceiveData();
}

void CPluginLink::UpdateConnection() {
    // The timer has to be cleared before the held map is applied, since ApplyChannelMap puts a map
    // off again as long as the timer stands.
    if (m_qwMapSettleDue && platform::uptimeMs() >= *m_qwMapSettleDue) m_qwMapSettleDue.reset();
    if (m_bMapPending && !m_qwMapSettleDue) ApplyChannelMap();
    const std::uint64_t now = platform::uptimeMs();
    if (now - m_qwSettingsStart >= kSettingsPeriodMs) {
        m_qwSettingsStart = now;
        // While automation runs the settings are left unread, so a new address or switch cannot
        // cut the connection until a later period finds it stopped.
        if (!m_pHost->IsAutomationRunning()) {
            const CCurrentUserRegistryObject registry;
            std::uint32_t enabled = 0;
            registry.ReadDword(PluginRegistryKey, PluginEnabledValueName, enabled, 0);
            m_bEnabled = enabled != 0;
            std::string address;
            registry.ReadString(PluginRegistryKey, DawIpValueName, address, "127.0.0.1");
            const bool bootloading = m_pHost->IsBootloading();
            const bool change =
                bootloading != m_bLastBootloading || m_bEnabled != m_bLastEnabled || address != m_strDawAddress;
            // Changing the settings takes two periods when a connection is up. This pass just
            // disconnects and leaves the remembered values alone, so the next period sees the same
            // change again, finds no connection and connects with the new address.
            if (change && KCP::com::isConnected()) {
                KCP::com::disconnect();
                return;
            }
            if (change) {
                // Clearing this makes the check after the settings block go on even when the
                // connection state has not changed, so the panels get the channel map afresh.
                m_bMapSynced = false;
                m_strDawAddress = address;
                m_bConnected = false;
                SendDeskUsage();
                SendEvent(kEventConnected, 0);
                m_bLastBootloading = bootloading;
                m_bLastEnabled = m_bEnabled;
                if (!bootloading && m_bEnabled) {
                    // The address travels in a 32-byte buffer with its zero: a longer one is no host's.
                    if (m_strDawAddress.size() >= 32) {
                        m_pHost->LogMessage(fmt::format("Plug-in link: the DAW address \"{}\" is longer than 31 "
                                                        "characters; no connection",
                                                        m_strDawAddress));
                    } else {
                        std::array<char, 32> buffer{};
                        std::copy(m_strDawAddress.begin(), m_strDawAddress.end(), buffer.begin());
                        KCP::com::connect(buffer.data());
                    }
                }
            }
        }
    }
    const bool connected = KCP::com::isConnected();
    // A map waiting for the panels to settle counts as applied: it follows by itself.
    if ((m_bMapSynced || m_bMapPending) && connected == m_bConnected) return;
    // Reached when the connection came or went, or when the map has to be sent again. Forgetting
    // the setup name makes SyncSectionModes send it to the host once more.
    m_strLastSetupName.clear();
    m_bConnected = connected;
    if (!m_bConnected) {
        // The order matters: the empty map has to stand before ApplyChannelMap compares it with
        // the previous one and releases the host's channels. The meters are zeroed first too, so
        // its SendCommand6 calls find nothing changed and send nothing over the lost connection.
        m_CurrentMap.Reset();
        m_DynMeterHigh = {};
        m_DynMeterLow = {};
        m_LastMeterHighSent = {};
        m_LastMeterLowSent = {};
        ApplyChannelMap();
    } else {
        ApplyChannelMap();
        const int section = m_pHost->MixSetup().selectionMode;
        SendSectionMode(m_pHost->EqStrip(), section == 1 ? m_nEqSectionMode : section == 2 ? m_nDynSectionMode : 0);
    }
    SendEvent(kEventConnected, m_bConnected ? 1 : 0);
    if (!m_bConnected) {
        m_pHost->MixSetup().SetDefaultNames();
        for (int c = 0; c <= 64; ++c)
            if (IsValidPath(c)) m_pHost->MarkChanged(kNamesChanged, c);
    }
}

void CPluginLink::SendDeskUsage() {
    KCP::DeskUsage usage;
    if (m_bEnabled) {
        const CConsolePanelMap& map = m_pHost->PanelMap();
        usage.channelCount = std::min(map.GetChannelCount(), 64);
        for (int b = 0; b < 8; ++b) {
            const auto bit = static_cast<std::uint8_t>(1 << b);
            if (map.IsPanelPresent(b, kPanelEq)) usage.eqBanks |= bit;
            if (map.IsPanelPresent(b, kPanelEq4)) usage.eq4BandBanks |= bit;
            if (map.IsPanelPresent(b, kPanelDynamics)) usage.dynamicsBanks |= bit;
            // One byte of the mask per bank: bank 2 sets bits 16 to 23, its channels 16 to 23.
            // Eight banks fill the 64 bits exactly.
            if (map.IsPanelPresent(b, kPanelChannel)) usage.stripChannels[0] |= std::uint64_t{0xFF} << (8 * b);
        }
        usage.version = 3.5;
        usage.build = 51;
    }
    KCP::com::setDeskUsage(usage);
}

void CPluginLink::ApplyChannelMap() {
    // Maps that arrive while the timer runs are not queued. A newer one overwrites m_CurrentMap,
    // so the panels later get the latest alone, compared with the last map they were sent.
    if (m_qwMapSettleDue) {
        // The panels are still taking the last map: this one follows once they have.
        m_bMapPending = true;
        return;
    }
    m_bMapPending = false;
    bool handled = false;
    const int section = m_pHost->MixSetup().selectionMode;
    for (int c = 0; c <= 64; ++c) {
        const bool on = m_CurrentMap.IsSet(c);
        // Once synced, channels whose bit did not change are passed over, so a change of grouping
        // alone sends nothing to the panels. Until then the whole range goes out, which brings
        // them up to date after a reconnect.
        if (on == m_PreviousMap.IsSet(c) && m_bMapSynced) continue;
        const auto onByte = static_cast<std::uint8_t>(on ? 1 : 0);
        if (c == 64) {
            const std::uint8_t data[] = {0x0F, onByte, onByte, onByte, onByte};
            m_pHost->SendGenericCommand(8, kPanelRevAux, PanelCommand::PluginMap, data);
            if (!m_pHost->IsDawMode()) m_pHost->SetMasterBit(103, onByte);
        } else {
            const std::uint8_t data[] = {static_cast<std::uint8_t>(1 << (c % 8)), onByte};
            m_pHost->SendGenericCommand(c / 8, kPanelChannel, PanelCommand::PluginMap, data);
            if (!on && IsValidPath(c)) m_pHost->MarkChanged(kAutomationChanged, c);
            handled = true;
            if (m_pHost->ShowPluginChannel()) m_pHost->MarkChanged(m_pHost->ConsoleTypeSettings() == 1 ? 40 : 20, c);
        }
        SendCommand6(c, 0);
        if (IsValidPath(c)) m_pHost->MarkChanged(kNamesChanged, c);
        if (on) {
            const std::uint8_t data[] = {static_cast<std::uint8_t>(1 << (c % 8))};
            m_pHost->SendGenericCommand(c / 8, kPanelChannel, PanelCommand::PluginStrip, data);
        }
        if ((section == 1 && c == m_pHost->EqStrip()) || (section == 2 && c == m_pHost->DynStrip()))
            SendEvent(kEventPluginChannel, onByte);
    }
    // The wait starts just when a channel panel was sent something; a map that changes channel 64
    // alone leaves the next map free to follow at once.
    if (handled) m_qwMapSettleDue = platform::uptimeMs() + kMapSettleMs;
    m_bMapSynced = true;
    m_PreviousMap = m_CurrentMap;
}

void CPluginLink::SyncSectionModes() {
    const int section = m_pHost->MixSetup().selectionMode;
    // When the selected strip has moved, the old channel gets mode 0 before the new one gets its
    // mode. In this order the last call leaves m_nLastModeChannel at the new strip, and the next
    // pass finds nothing to do.
    if (section == 1 && m_pHost->EqStrip() != m_nLastModeChannel) {
        SendSectionMode(m_nLastModeChannel, 0);
        SendSectionMode(m_pHost->EqStrip(), m_nEqSectionMode);
    } else if (section == 2 && m_pHost->DynStrip() != m_nLastModeChannel) {
        SendSectionMode(m_nLastModeChannel, 0);
        SendSectionMode(m_pHost->DynStrip(), m_nDynSectionMode);
    }
    const std::string name = m_pHost->MixSetupName();
    if (name != m_strLastSetupName) {
        m_strLastSetupName = name;
        DataQ data;
        data.Append(name.c_str(), static_cast<std::uint32_t>(name.size() + 1));
        KCP::com::setKorCommand(KCP::kSetupName, kNoChannel, data);
    }
}

// --- parameter numbers ----------------------------------------------------------------------

int CPluginLink::ParameterForControl(int path, int kind, int index) {
    // Strips outside 64 to 72 use the numbers 36 to 49; kind 3 with index 4 gives 43. Combinations
    // without a parameter give kNone, which callers test before sending.
    if (path < 64 || path > 72) {
        if (kind == 0 && index == 0) return 36;
        if (kind == 0 && index == 2) return 37;
        if (kind == 1 && index == 0) return 38;
        if (kind == 1 && index == 2) return 39;
        if (kind == 3 && index >= 1 && index <= 5) return 39 + index;
        if (kind == 2) {
            switch (index) {
                case 1: return 45;
                case 6: return 46;
                case 0: return 47;
                case 7: return 48;
                case 8: return 49;
                default: break;
            }
        }
        return CPluginParameter::kNone;
    }
    const int m = path - 64;
    if (kind == 0 && index == 0) return 50 + 5 * m;
    if (kind == 0 && index == 2) return 51 + 5 * m;
    // Path 72 is kept out: its numbers would be 92, 93 and 94, which belong to the (3, 3) switches
    // of paths 64 to 66.
    if (m <= 7) {
        if (kind == 2 && index == 1) return 52 + 5 * m;
        if (kind == 3 && index == 1) return 53 + 5 * m;
        if (kind == 3 && index == 5) return 54 + 5 * m;
    }
    if (m <= 5 && kind == 3 && index == 3) return 92 + m;
    if (path == 70 && kind == 3 && index == 3) return 99;
    if (path == 70 && kind == 2 && index == 6) return 98;
    if (path == 64 || path == 66 || path == 68 || path == 70) {
        const int r = (path - 64) / 2;
        if (kind == 3 && index == 8) return 101 + 2 * r;
        // Kind 1 gives the level number for whatever index, and so do the indexes of kind 0 not
        // used above. Path 68 has r = 2, so its level is 104 and its switch 105.
        if (kind == 1 || (kind == 0 && index != 0 && index != 2)) return 100 + 2 * r;
    }
    return CPluginParameter::kNone;
}

int CPluginLink::MasterParameterPath(int offset) {
    // The offset counts from parameter 50: offset 16 is parameter 66 and path 64 + 16 / 5 = 67,
    // offset 54 is 104 and path 68. A number that fits no range falls back to 64.
    const int p = offset + 50;
    if (p >= 50 && p <= 89) return 64 + (p - 50) / 5;
    if (p == 90 || p == 91) return 72;
    if (p >= 92 && p <= 97) return 64 + (p - 92);
    if (p == 98 || p == 99) return 70;
    if (p >= 100 && p <= 107) return 64 + 2 * ((p - 100) / 2);
    return 64;
}

bool CPluginLink::IsSwitchParameter(int offset) {
    // This offset counts from 37, not from 50 as in MasterParameterPath. Parameter 49 is left out
    // although it has a switch word, so a refresh in OnChannelControl still sends it. The levels
    // 100 to 106 do count as switches here.
    const int p = offset + 37;
    if (p < 37 || p > 107) return false;
    if (p == 38 || p == 49) return false;
    return !(p >= 50 && p <= 90 && (p - 50) % 5 == 0);
}

std::pair<int, int> CPluginLink::ControlRange(int kind, int index) {
    if (kind == 0 || kind == 1) {
        if (index == 0 || index == 1 || index == 7) return {-8192, 8192};
        if (index == 2) return {0, 1};
        return {0, 0};
    }
    if (kind == 2 || kind == 3) return {0, 1};
    if (kind == 4) {
        if (index <= 2) return {-8128, 8128};
        if (index == 3) return {0, 8000};
    }
    return {0, 0};
}

// --- console to host ------------------------------------------------------------------------

void CPluginLink::SetParameter(int channel, int parameter, bool toggle, bool touchPulse) {
    // Host channel and record row differ for the masters: path 70 is sent as channel 64, but its
    // value is read from row 70. A touch pulse puts touch on before the value and touch off after
    // it, even when the parameter turns out to have no value to send. Nothing goes out for a
    // channel the host does not have.
    const int c = std::min(channel, 64);
    if (!m_CurrentMap.IsSet(c)) return;
    if (touchPulse) KCP::com::setParameterTouch(c, Control(parameter), true);
    if (parameter >= 0 && parameter <= 12) {
        SendEq4BandParameter(c, parameter, toggle);
    } else if (parameter >= 13 && parameter <= 20) {
        SendEqParameter(c, parameter, toggle);
    } else if (parameter >= 21 && parameter <= 35) {
        SendDynamicsParameter(c, parameter, toggle);
    } else if (parameter >= 36 && parameter <= 107 && channel >= 0 && channel < MixSetupRecord::kStripCount) {
        float value = 0.0f;
        bool send = true;
        if (IsFaderLevel(parameter)) {
            const int kind = parameter == 38 ? 1 : 0;
            const std::int16_t level = Word(channel, kind, 0);
            if (parameter == 36 || parameter == 38) {
                // The level is copied to the channels after this one in its group, so grouped
                // faders move together. A channel that heads no group has span 0 and changes no
                // other.
                const auto [first, last] = Group(channel);
                for (int g = channel; g <= last && g >= first; ++g) {
                    Word(g, kind, 0) = level;
                    if (!m_pHost->IsGangedPathSet(g, kind)) m_pHost->MarkChanged(ChangeKind::MdacOf(kind), g);
                }
            }
            value = static_cast<float>(FaderLevelToPosition(level)) / 4095.0f;
        } else if (IsReverbLevel(parameter)) {
            value = static_cast<float>(Word(channel, 1, 0)) / 49.0f;
        } else if (const auto word = SwitchWord(parameter)) {
            std::int16_t& w = Word(channel, word->first, word->second);
            // A toggle here writes the new state into the record, unlike the EQ and dynamics
            // methods, which send the flipped value and leave the record as it is.
            if (toggle) w = static_cast<std::int16_t>(w == 0 ? 1 : 0);
            // Cut words are stored the other way round from the host's value: a 0 in the record is
            // sent as 1.0, a 1 as 0.0.
            const bool cut = word->second == 2 && word->first <= 1;
            value = cut ? (w == 0 ? 1.0f : 0.0f) : static_cast<float>(w);
        } else {
            send = false;
        }
        if (send) KCP::com::setParameter(c, Control(parameter), Clamp01(value));
    }
    if (touchPulse) KCP::com::setParameterTouch(c, Control(parameter), false);
}

namespace {

float WordValue(int w, int low, int high) {
    if (high == low) return 0.0f;
    return Clamp01(static_cast<float>(w - low) / static_cast<float>(high - low));
}

}  // namespace

void CPluginLink::SendEq4BandParameter(int channel, int parameter, bool toggle) {
    const int c = std::min(channel, 64);
    if (!m_CurrentMap.IsSet(c) || c / 8 >= 12 || !m_pHost->PanelMap().IsPanelPresent(c / 8, kPanelEq4)) return;
    MixSetupRecord& mix = m_pHost->MixSetup();
    const auto& record = mix.eq4Values[static_cast<std::size_t>(c)];
    float value = 0.0f;
    if (parameter == 12) {
        bool flag = mix.eqFlags[static_cast<std::size_t>(c)] != 0;
        if (toggle) flag = !flag;
        value = flag ? 1.0f : 0.0f;
    } else {
        int w = record[static_cast<std::size_t>(kEq4Word[static_cast<std::size_t>(parameter)])];
        // Word 9 counts by its lowest bit alone: a value of 2 is sent as off, where without the
        // mask it would be clamped to 1.0.
        if (parameter == 9) w &= 1;
        const bool isSwitch = IsSwitchWord(parameter);
        if (isSwitch && toggle) w = w == 0 ? 1 : 0;
        value = WordValue(w, 0, isSwitch ? 1 : 255);
    }
    KCP::com::setParameter(c, Control(parameter), value);
}

void CPluginLink::SendEqParameter(int channel, int parameter, bool toggle) {
    const int c = std::min(channel, 64);
    if (!m_CurrentMap.IsSet(c) || c / 8 >= 12 || !m_pHost->PanelMap().IsPanelPresent(c / 8, kPanelEq)) return;
    MixSetupRecord& mix = m_pHost->MixSetup();
    float value = 0.0f;
    if (parameter == 20) {
        bool flag = mix.eqFlags[static_cast<std::size_t>(c)] != 0;
        if (toggle) flag = !flag;
        value = flag ? 1.0f : 0.0f;
    } else {
        const int index = parameter - 13;
        int w = mix.eqValues[static_cast<std::size_t>(c)][static_cast<std::size_t>(kEqWord[static_cast<std::size_t>(index)])];
        // Highest step of each word, by parameter - 13. Parameter 15 has steps 0 to 6, so a word
        // of 3 is sent as 0.5. ApplyEqValue uses the same table, and the two must stay equal for a
        // value to come back as the step it was sent from.
        static constexpr std::array<int, 7> kHigh{4, 255, 6, 255, 3, 255, 1};
        if (parameter == 19 && toggle) w = w == 0 ? 1 : 0;
        value = WordValue(w, 0, kHigh[static_cast<std::size_t>(index)]);
    }
    KCP::com::setParameter(c, Control(parameter), value);
}

void CPluginLink::SendDynamicsParameter(int channel, int parameter, bool toggle) {
    const int c = std::min(channel, 64);
    if (!m_CurrentMap.IsSet(c) || c / 8 >= 12 || !m_pHost->PanelMap().IsPanelPresent(c / 8, kPanelDynamics)) return;
    if (parameter == 24 || parameter == 27) return;
    MixSetupRecord& mix = m_pHost->MixSetup();
    const auto& record = mix.dynValues[static_cast<std::size_t>(c)];
    float value = 0.0f;
    if (parameter == 25 || parameter == 35) {
        bool flag = (parameter == 25 ? mix.dynFlagsA : mix.dynFlagsB)[static_cast<std::size_t>(c)] != 0;
        if (toggle) flag = !flag;
        value = flag ? 1.0f : 0.0f;
    } else if (parameter == 28) {
        // Two words hold three positions: word 11 set gives index 2 and wins over word 10, which
        // gives 1; neither gives 0. The descriptor turns the index into the value.
        const int index = record[11] != 0 ? 2 : record[10] != 0 ? 1 : 0;
        value = CPluginParameter::GetDescriptor(28).IndexToValue(index);
    } else if (parameter == 29) {
        // Record and host number the choices differently: a word of 1 is index 2 and a word of 2
        // is index 1. ApplyDynamicsValue swaps them back.
        const int index = record[8] == 1 ? 2 : record[8] == 2 ? 1 : 0;
        value = CPluginParameter::GetDescriptor(29).IndexToValue(index);
    } else {
        int w = record[static_cast<std::size_t>(kDynWord[static_cast<std::size_t>(parameter - 21)])];
        const bool isSwitch = IsSwitchWord(parameter);
        if (isSwitch && toggle) w = w == 0 ? 1 : 0;
        value = WordValue(w, 0, isSwitch ? 1 : 255);
    }
    KCP::com::setParameter(c, Control(parameter), value);
}

void CPluginLink::SyncEqParameters(std::span<const std::int16_t, 7> before, std::uint8_t flagBefore) {
    // Meant to be called after the record has changed, with the values from before. Just the words
    // that differ are sent, with a touch pulse around each. The flag is compared as zero or not
    // zero, so another non-zero byte is no change.
    const int c = m_pHost->EqStrip();
    if (c < 0 || c >= MixSetupRecord::kStripCount || !m_CurrentMap.IsSet(std::min(c, 64))) return;
    const MixSetupRecord& mix = m_pHost->MixSetup();
    for (std::size_t w = 0; w < 7; ++w)
        if (mix.eqValues[static_cast<std::size_t>(c)][w] != before[w]) SetParameter(c, kEqParameter[w], false, true);
    if ((mix.eqFlags[static_cast<std::size_t>(c)] != 0) != (flagBefore != 0)) SetParameter(c, 20, false, true);
}

void CPluginLink::SyncEq4BandParameters(std::span<const std::int16_t, 12> before, std::uint8_t flagBefore) {
    const int c = m_pHost->EqStrip();
    if (c < 0 || c >= MixSetupRecord::kStripCount || !m_CurrentMap.IsSet(std::min(c, 64))) return;
    const MixSetupRecord& mix = m_pHost->MixSetup();
    for (std::size_t w = 0; w < 12; ++w)
        if (mix.eq4Values[static_cast<std::size_t>(c)][w] != before[w]) SetParameter(c, kEq4Parameter[w], false, true);
    if ((mix.eqFlags[static_cast<std::size_t>(c)] != 0) != (flagBefore != 0)) SetParameter(c, 12, false, true);
}

void CPluginLink::SyncDynamicsParameters(std::span<const std::int16_t, 12> before, std::uint8_t firstBefore,
                                         std::uint8_t secondBefore) {
    const int c = m_pHost->DynStrip();
    if (c < 0 || c >= MixSetupRecord::kStripCount || !m_CurrentMap.IsSet(std::min(c, 64))) return;
    const MixSetupRecord& mix = m_pHost->MixSetup();
    const auto i = static_cast<std::size_t>(c);
    // A move of the choice from word 10 to word 11 changes both and so sends parameter 28 twice,
    // with the same value.
    for (std::size_t w = 0; w < 12; ++w)
        if (mix.dynValues[i][w] != before[w]) SetParameter(c, kDynParameter[w], false, true);
    if ((mix.dynFlagsA[i] != 0) != (firstBefore != 0)) SetParameter(c, 25, false, true);
    if ((mix.dynFlagsB[i] != 0) != (secondBefore != 0)) SetParameter(c, 35, false, true);
}

namespace {

template <std::size_t N>
std::array<std::int16_t, N> Words(std::span<const std::uint8_t> bytes) {
    std::array<std::int16_t, N> words{};
    std::memcpy(words.data(), bytes.data(), std::min(bytes.size(), 2 * N));
    return words;
}

}  // namespace

void CPluginLink::SyncEqParameters(const EqChannelMessage& before) {
    SyncEqParameters(Words<7>(before.record), before.tableByte);
}

void CPluginLink::SyncEq4BandParameters(const Eq4BandMessage& before) {
    SyncEq4BandParameters(Words<12>(before.values), before.flags);
}

void CPluginLink::SyncDynamicsParameters(const DynChannelMessage& before) {
    SyncDynamicsParameters(Words<12>(before.record), before.firstTableByte, before.secondTableByte);
}

void CPluginLink::OnStripTouch(int strip, int touchKind, int state) {
    if (strip < 0 || strip >= MixSetupRecord::kStripCount || touchKind < 0 || touchKind > 1) return;
    // Touching one strip of a group touches the whole group, which is found through its first
    // channel. Strips above 64 count as a group of one.
    const int g = strip < 64 ? m_CurrentMap.Lookup(strip) : strip;
    const int n = g > 64 ? 1 : m_CurrentMap.Span(g);
    for (int p = g; p < g + n && p < MixSetupRecord::kStripCount; ++p) {
        // A touch on the group's first strip counts as a touch for its members; a touch on another
        // member is recorded as remote for the whole group, the touched strip included.
        if (g == strip) m_pHost->SetTouched(p, touchKind, state != 0);
        else m_pHost->SetRemoteTouched(p, touchKind, state != 0);
        if (IsValidPath(p)) m_pHost->MarkChanged(kTouchChanged, p);
    }
    if (n == 0) return;
    if (!m_CurrentMap.IsSet(std::min(strip, 64))) return;
    int parameter = -1;
    if (strip >= 64 && strip <= 72) {
        // Level numbers lie five apart from 50, so strip 66 is 60. The second touch kind exists on
        // four masters, where strip 68 is 104; on the other masters the parameter stays -1 and no
        // touch is sent.
        if (touchKind == 0) parameter = 50 + 5 * (strip - 64);
        else if (strip == 64 || strip == 66 || strip == 68 || strip == 70) parameter = 100 + (strip - 64);
    } else {
        parameter = touchKind == 0 ? 36 : 38;
    }
    if (parameter >= 0) KCP::com::setParameterTouch(std::min(strip, 64), Control(parameter), state != 0);
}

void CPluginLink::SetTouch(int channel, int parameter, bool touched) {
    // Letting go is what flips a switch, and its value is sent before the touch ends so that the
    // host sees the change inside the touch.
    if (!touched) SetParameter(channel, parameter, true, false);
    KCP::com::setParameterTouch(std::min(channel, 64), Control(parameter), touched);
}

void CPluginLink::SetKnobTouch(int path, int kind, int index, bool pressed) {
    if (!m_CurrentMap.IsSet(std::min(path, 64))) return;
    const int parameter = ParameterForControl(path, kind, index);
    if (parameter == CPluginParameter::kNone) return;
    SetTouch(path, parameter, pressed);
}

void CPluginLink::SendControl(int path, int kind, int index, bool toggle, bool pulse) {
    if (!m_CurrentMap.IsSet(std::min(path, 64))) return;
    const int parameter = ParameterForControl(path, kind, index);
    if (parameter == CPluginParameter::kNone) return;
    const int c = std::min(path, 64);
    if (pulse) KCP::com::setParameterTouch(c, Control(parameter), true);
    SetParameter(path, parameter, toggle, false);
    if (pulse) KCP::com::setParameterTouch(c, Control(parameter), false);
}

void CPluginLink::PulseParameter(int path, int parameter) {
    // The caller checks the map first: SetParameter would drop the value of a channel the host
    // does not have, but the two touch commands would still go out.
    const int c = std::min(path, 64);
    KCP::com::setParameterTouch(c, Control(parameter), true);
    SetParameter(path, parameter, false, false);
    KCP::com::setParameterTouch(c, Control(parameter), false);
}

void CPluginLink::OnChannelControl(int channel, bool refresh) {
    if (channel < 0 || channel >= MixSetupRecord::kStripCount) return;
    if (channel == 64) {
        for (int p = 50; p <= 107; ++p) {
            // A refresh leaves out the switches, which OnControlRecord sends from the panels'
            // records during the window that follows.
            if (refresh && IsSwitchParameter(p - 37)) continue;
            SetParameter(MasterParameterPath(p - 50), p, false, !IsReverbLevel(p));
        }
        if (refresh) {
            const std::uint8_t data[] = {0x0F, 0, 0, 0};
            m_pHost->SendGenericCommand(8, kPanelRevAux, PanelCommand::PluginStrip, data);
        }
        return;
    }
    const bool master = channel >= 64 && channel <= 72;
    if (refresh) {
        // A refresh sets word (2, 8) and ends touches before sending; the pulse on parameter 49
        // then reads that same word and carries 1.0 to the host.
        Word(channel, 2, 8) = 1;
        if (!master) m_pHost->MarkChanged(kAutomationChanged, channel);
        m_pHost->ClearPathTouch(channel);
        if (m_CurrentMap.IsSet(std::min(channel, 64)) && !master) PulseParameter(channel, 49);
    }
    for (int p = 0; p <= 49; ++p) {
        if (refresh && p >= 37 && IsSwitchParameter(p - 37)) continue;
        SetParameter(channel, p, false, true);
    }
    SendSwapState(channel, m_pHost->IsFaderSwapped(channel));
    if (refresh && channel < 64) {
        const std::uint8_t data[] = {static_cast<std::uint8_t>(1 << (channel % 8))};
        m_pHost->SendGenericCommand(channel / 8, kPanelChannel, PanelCommand::PluginStrip, data);
    }
    // A channel inside another's group has span 0 and reports nothing. The test for above 64 comes
    // first because Span gives 0 there as well.
    if (channel > 64 || m_CurrentMap.Span(channel) != 0) KCP::com::setKorCommand(KCP::kChannelRefreshed, channel, 0);
}

// Knob number 9 stands for the swap state; HandleCommandBlock expects the same 9 when the host
// asks for a swap.
void CPluginLink::SendSwapState(int path, bool swapped) { KCP::com::setKnobMoves(path, 9, swapped ? 1 : 0); }

void CPluginLink::OnControlRecord(std::span<const std::uint8_t> record) {
    // Path and kind are bytes 2 and 3, a position sits in bytes 6 and 7, and the switch bits start
    // at byte 8. Eleven bytes cover the bits used here.
    if (record.size() < 11) return;
    const int path = record[2];
    const int kind = record[3];
    if (path > 72) return;
    const auto bit = [&](int b) -> bool {
        const std::size_t at = 8 + static_cast<std::size_t>(b / 8);
        return at < record.size() && (record[at] >> (b % 8) & 1) != 0;
    };
    if (kind == 1) {
        // The swap state is taken from the record at any time, before the time check below, so the
        // host learns of it outside a refresh too.
        const bool swap = bit(15);
        if (swap != m_pHost->IsFaderSwapped(path)) {
            m_pHost->SetFaderSwapped(path, swap);
            m_pHost->ClearPathTouch(path);
        }
        SendSwapState(path, swap);
    }
    // Beyond this point a record counts just when it comes within kRefreshWindowMs of the refresh
    // the host asked for; HandleCommandBlock sets the time. Later records leave the words alone.
    // Masters share slot 64.
    const auto refreshed = m_RefreshTimes[static_cast<std::size_t>(std::min(path, 64))];
    if (platform::uptimeMs() - refreshed >= kRefreshWindowMs) return;
    const bool plugin = m_CurrentMap.IsSet(std::min(path, 64));
    if (kind == 6 && path == 72) {
        Word(72, 0, 2) = static_cast<std::int16_t>(record[8] == 0 ? 1 : 0);
        if (plugin) {
            KCP::com::setParameterTouch(64, Control(91), true);
            SetParameter(72, 91, false, false);
            KCP::com::setParameterTouch(64, Control(91), false);
        }
    } else if (kind == 6) {
        static constexpr std::array<std::pair<int, int>, 7> kControls{
            {{0, 2}, {3, 3}, {3, 5}, {3, 1}, {2, 1}, {2, 6}, {3, 8}}};
        for (int b = 0; b < 7; ++b) {
            const auto [k, i] = kControls[static_cast<std::size_t>(b)];
            // Bit n belongs to entry n of the table. A cut bit is stored negated, as the record
            // holds 0 for cut. SendControl passes over entries that have no parameter on this
            // path, such as (3, 8) on path 65.
            const bool cut = i == 2 && k <= 1;
            Word(path, k, i) = static_cast<std::int16_t>(cut ? !bit(b) : bit(b));
            SendControl(path, k, i, false, true);
        }
    } else if (kind == 1 && path < 64) {
        const auto position = Read<std::int16_t>(record, 6);
        Word(path, 1, 0) = static_cast<std::int16_t>(FaderPositionToLevel(position, m_pHost->IsMonitorLaw8(path) ? 8 : 6));
        if (plugin) PulseParameter(path, 38);
        for (int b = 0; b < 4; ++b) {
            // One of four bits gives the position of word (3, 0). The lowest set bit wins, and
            // with none set the word keeps its value.
            if (bit(b)) {
                Word(path, 3, 0) = static_cast<std::int16_t>(b);
                m_pHost->MarkControlChanged(path, 3, 0);
                break;
            }
        }
        static constexpr std::array<std::pair<int, int>, 11> kControls{
            {{2, 7}, {2, 0}, {2, 1}, {2, 6}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {0, 2}, {1, 2}}};
        for (int b = 4; b <= 14; ++b) {
            // The table starts at bit 4: bit 8 is entry 4, word (3, 1), sent as parameter 40. Bits
            // 13 and 14 are the two cuts, and bit 15 was used above for the swap.
            const auto [k, i] = kControls[static_cast<std::size_t>(b - 4)];
            const bool cut = i == 2 && k <= 1;
            Word(path, k, i) = static_cast<std::int16_t>(cut ? !bit(b) : bit(b));
            if (plugin && ParameterForControl(path, k, i) != CPluginParameter::kNone) SendControl(path, k, i, false, true);
        }
    }
}

bool CPluginLink::OnConsoleButton(int button, int state) {
    if (!m_bTimecodeMode4 || !m_bConnected) return false;
    const bool on = state != 0;
    const int transport = ConsoleCode::kTransportKeys.index(button);
    switch (button) {
        case ConsoleCode::kRewindKey:
        case ConsoleCode::kFastForwardKey:
            m_pHost->SendKeyboardLamp(transport, on);
            SendTransportButton(transport, on);
            return true;
        case ConsoleCode::kStopKey:
        case ConsoleCode::kPlayKey:
            SendTransportButton(transport, on);
            // Releases are sent to the host too, but the lamps change on a press alone, so the
            // last key pressed of stop and play stays lit.
            if (on) {
                m_pHost->SendKeyboardLamp(2, button == ConsoleCode::kStopKey);
                m_pHost->SendKeyboardLamp(3, button == ConsoleCode::kPlayKey);
            }
            return true;
        // No lamp is set here: it waits for the host's command 14.
        case ConsoleCode::kRecordKey: SendTransportButton(4, on); return true;
        default: return false;
    }
}

bool CPluginLink::SendTransportButton(int button, bool state) {
    DataQ data;
    data.AppendValue<std::uint16_t>(static_cast<std::uint16_t>(button));
    data.AppendValue<std::uint16_t>(state ? 1 : 0);
    return KCP::com::setKorCommand(KCP::kTransportButton, kNoChannel, data);
}

void CPluginLink::CycleSectionMode(bool eq) {
    if (eq) {
        // Steps 1, 2, 3 and back to 1. Mode 3 needs a four-band panel in the strip's bank, or the
        // cycle goes on to 1. A negative strip has no bank, so it is tested before the panel
        // lookup.
        m_nEqSectionMode = m_nEqSectionMode % 3 + 1;
        const int strip = m_pHost->EqStrip();
        if (m_nEqSectionMode == 3 && !(strip >= 0 && m_pHost->PanelMap().IsPanelPresent(strip / 8, kPanelEq4)))
            m_nEqSectionMode = 1;
        SendSectionMode(strip, m_nEqSectionMode);
    } else {
        m_nDynSectionMode = m_nDynSectionMode == 4 ? 5 : 4;
        SendSectionMode(m_pHost->DynStrip(), m_nDynSectionMode);
    }
}

void CPluginLink::SetActiveSection(int section, int previous) {
    if (previous != section) {
        if (previous == 1) SendSectionMode(m_pHost->EqStrip(), 0);
        else if (previous == 2) SendSectionMode(m_pHost->DynStrip(), 0);
    }
    int strip = -1;
    if (section == 1) {
        strip = m_pHost->EqStrip();
        // The strip may have moved to a bank without this panel since mode 3 was chosen, so the
        // mode is tested again here.
        if (m_nEqSectionMode == 3 && !(strip >= 0 && m_pHost->PanelMap().IsPanelPresent(strip / 8, kPanelEq4)))
            m_nEqSectionMode = 1;
        SendSectionMode(strip, m_nEqSectionMode);
    } else if (section == 2) {
        strip = m_pHost->DynStrip();
        SendSectionMode(strip, m_nDynSectionMode);
    } else {
        return;
    }
    SendEvent(kEventPluginChannel, IsPluginChannel(strip) ? 1 : 0);
}

bool CPluginLink::SendSectionMode(int channel, int mode) {
    // Mode and channel are noted even when the host does not have the channel. Otherwise
    // SyncSectionModes would see a moved strip on each pass and try again endlessly.
    m_nLastMode = mode;
    m_nLastModeChannel = channel;
    if (!m_CurrentMap.IsSet(std::min(channel, 64))) return false;
    DataQ data;
    data.AppendValue<std::int32_t>(mode);
    return KCP::com::setKorCommand(KCP::kSectionMode, channel, data);
}

bool CPluginLink::SendKnobMove(int knob, int action, int speed) {
    const int channel = m_pHost->EqStrip();
    switch (action) {
        case 0:
        // On and off travel under knob number + 4, turns under the number itself with the
        // direction as sign: knob 1 turned by 3 with action 2 sends number 1 and -3.
        case 1: return KCP::com::setKnobMoves(channel, static_cast<unsigned char>(knob + 4), action == 1 ? 1 : 0);
        case 2: return KCP::com::setKnobMoves(channel, static_cast<unsigned char>(knob), -speed);
        case 3: return KCP::com::setKnobMoves(channel, static_cast<unsigned char>(knob), speed);
        default: return false;
    }
}

bool CPluginLink::SendChannelData(int channel) {
    const int c = std::clamp(channel, 0, 64);
    const MixSetupRecord& mix = m_pHost->MixSetup();
    DataQ data;
    if (c == 64) {
        for (int p = 64; p <= 72; ++p) data.Append(mix.channelNames[static_cast<std::size_t>(p)].data(), 12);
    } else {
        data.Append(mix.channelNames[static_cast<std::size_t>(c)].data(), 12);
        data.Append(mix.monitorNames[static_cast<std::size_t>(c)].data(), 12);
    }
    return KCP::com::setKorCommand(KCP::kChannelNames, c, data);
}

bool CPluginLink::SendCommand6(int channel, std::uint8_t meter) {
    if (channel < 0 || channel > 64) return false;
    const auto i = static_cast<std::size_t>(channel);
    // One byte carries two meters: 0x53 gives low 3 and high 5.
    m_DynMeterLow[i] = meter & 0x0F;
    m_DynMeterHigh[i] = static_cast<std::uint8_t>(meter >> 4);
    // The group's meter is the largest of its channels': the group is the span of its first
    // channel (another channel of it heads none, and would put the group's meter at zero).
    const int g = std::clamp(m_CurrentMap.Lookup(channel), 0, 64);
    const int last = std::min(g + m_CurrentMap.Span(g) - 1, 64);
    std::uint8_t low = 0, high = 0;
    for (int c = g; c <= last; ++c) {
        low = std::max(low, m_DynMeterLow[static_cast<std::size_t>(c)]);
        high = std::max(high, m_DynMeterHigh[static_cast<std::size_t>(c)]);
    }
    const auto gi = static_cast<std::size_t>(g);
    // What was last sent is kept under the group's first channel, so an unchanged group maximum
    // sends nothing, whichever member reports.
    if (low == m_LastMeterLowSent[gi] && high == m_LastMeterHighSent[gi]) return false;
    m_LastMeterLowSent[gi] = low;
    m_LastMeterHighSent[gi] = high;
    DataQ data;
    data.AppendValue(low);
    data.AppendValue(high);
    return KCP::com::setKorCommand(KCP::kDynamicsMeter, channel, data);
}

bool CPluginLink::SendTextCommand(std::span<const std::uint8_t> text) {
    DataQ data;
    data.Append(text.data(), static_cast<std::uint32_t>(text.size()));
    return KCP::com::setKorCommand(KCP::kText, kNoChannel, data);
}

// --- host to console ------------------------------------------------------------------------

void CPluginLink::ReceiveData() {
    std::shared_ptr<CommsBlock> block;
    while (KCP::com::getData(block)) HandleBlock(block->Payload());
    block.reset();
}

void CPluginLink::HandleBlock(std::span<const std::uint8_t> payload) {
    if (payload.size() < 8) return Refuse(fmt::format("{} bytes, no block head", payload.size()));
    // Bytes 0 to 3 hold the data length, used by commands, and 4 to 7 the type. Eight bytes are
    // checked first and the longer head further down, since a map block has no more head than
    // this.
    const auto type = Read<std::uint32_t>(payload, 4);
    if (type == 6) {
        if (payload.size() < kMapAt + CPluginChannelMap::kSize)
            return Refuse(fmt::format("a channel map of {} bytes", payload.size()));
        std::string why;
        const auto map = CPluginChannelMap::Decode(payload.subspan<kMapAt, CPluginChannelMap::kSize>(), why);
        if (!map) return Refuse("channel map: " + why);
        // Replaced after a full decode, so a faulty map leaves the one in force untouched.
        m_CurrentMap = *map;
        ApplyChannelMap();
        return;
    }
    if (type != 1 && type != 2 && type != 3) return Refuse(fmt::format("block type {}", type));
    if (payload.size() < kBlockHead) return Refuse(fmt::format("a type {} block of {} bytes", type, payload.size()));
    const auto channel = Read<std::int32_t>(payload, 8);
    const auto parameter = Read<std::int32_t>(payload, 12);
    if (type == 3) {
        const auto length = Read<std::uint32_t>(payload, 0);
        // The subtraction cannot wrap, because a payload below kBlockHead was refused above. Bytes
        // beyond the stated length are cut off.
        if (length > payload.size() - kBlockHead)
            return Refuse(fmt::format("a command of {} data bytes with {}", length, payload.size() - kBlockHead));
        HandleCommandBlock(channel, parameter, Read<std::int32_t>(payload, 16), payload.subspan(kBlockHead, length));
        return;
    }
    if (channel < 0 || channel > 64) return;
    const auto [first, last] = Group(channel);
    // A channel that heads no group is passed over, so the host has to address a group by its
    // first channel; the value then goes to the members it has in the map.
    if (m_CurrentMap.Span(first) == 0) return;
    for (int c = first; c <= last; ++c) {
        if (!m_CurrentMap.IsSet(c)) continue;
        if (type == 1) {
            const float value = Read<float>(payload, 16);
            if (parameter >= 0 && parameter <= 12) ApplyEq4BandValue(c, parameter, value);
            else if (parameter >= 13 && parameter <= 20) ApplyEqValue(c, parameter, value);
            else if (parameter >= 21 && parameter <= 35) ApplyDynamicsValue(c, parameter, value);
            else if (parameter >= 36 && parameter <= 49) ApplyStripValue(c, parameter, value);
            else if (parameter >= 50 && parameter <= 107) ApplyMasterValue(parameter - 50, value);
        } else {
            // Touches count for fader levels alone: 36, 38 and the numbers 50, 55 and so on to 90.
            // Others leave path at -1 and are dropped. A master's path comes from the parameter,
            // not from the channel: 60 is path 66.
            const bool on = payload[16] != 0;
            int path = -1, kind = 0;
            if (parameter == 36 || parameter == 38) {
                path = c;
                kind = parameter == 38 ? 1 : 0;
            } else if (parameter >= 50 && parameter <= 90 && (parameter - 50) % 5 == 0) {
                path = MasterParameterPath(parameter - 50);
            }
            if (path < 0) continue;
            m_pHost->SetRemoteTouched(path, kind, on);
            m_pHost->MarkChanged(kTouchChanged, path);
        }
    }
}

void CPluginLink::ApplyEq4BandValue(int channel, int parameter, float value) {
    const int bank = (channel & 0xFF) / 8;
    if (bank >= 12 || !m_pHost->PanelMap().IsPanelPresent(bank, kPanelEq4) || channel >= MixSetupRecord::kStripCount) return;
    MixSetupRecord& mix = m_pHost->MixSetup();
    auto record = mix.eq4Values[static_cast<std::size_t>(channel)];
    std::uint8_t flag = mix.eqFlags[static_cast<std::size_t>(channel)];
    // Parameter 9 has no branch: the host's value for it is not taken, and the record goes on
    // unchanged.
    if (parameter <= 8) record[static_cast<std::size_t>(kEq4Word[static_cast<std::size_t>(parameter)])] = static_cast<std::int16_t>(ScaleUnitToRange(value, 0, 255));
    else if (parameter == 10 || parameter == 11) record[static_cast<std::size_t>(parameter)] = static_cast<std::int16_t>(ScaleUnitToRange(value, 0, 1));
    else if (parameter == 12) flag = value > 0 ? 1 : 0;
    m_pHost->SetEq4Values(record, channel, flag);
    if (channel == m_pHost->EqStrip()) m_pHost->SendEq4Record(channel);
}

void CPluginLink::ApplyEqValue(int channel, int parameter, float value) {
    const int bank = (channel & 0xFF) / 8;
    if (bank >= 12 || !m_pHost->PanelMap().IsPanelPresent(bank, kPanelEq) || channel >= MixSetupRecord::kStripCount) return;
    MixSetupRecord& mix = m_pHost->MixSetup();
    auto record = mix.eqValues[static_cast<std::size_t>(channel)];
    std::uint8_t flag = mix.eqFlags[static_cast<std::size_t>(channel)];
    static constexpr std::array<int, 7> kHigh{4, 255, 6, 255, 3, 255, 1};
    if (parameter == 20) {
        flag = value > 0 ? 1 : 0;
    } else {
        const int index = parameter - 13;
        record[static_cast<std::size_t>(kEqWord[static_cast<std::size_t>(index)])] =
            static_cast<std::int16_t>(ScaleUnitToRange(value, 0, kHigh[static_cast<std::size_t>(index)]));
    }
    m_pHost->SetEqValues(record, channel, flag);
    if (channel == m_pHost->EqStrip()) m_pHost->SendEqRecord(channel);
}

void CPluginLink::ApplyDynamicsValue(int channel, int parameter, float value) {
    const int bank = (channel & 0xFF) / 8;
    if (bank >= 12 || !m_pHost->PanelMap().IsPanelPresent(bank, kPanelDynamics) || channel >= MixSetupRecord::kStripCount) return;
    MixSetupRecord& mix = m_pHost->MixSetup();
    const auto i = static_cast<std::size_t>(channel);
    auto record = mix.dynValues[i];
    std::uint8_t first = mix.dynFlagsA[i], second = mix.dynFlagsB[i];
    if (parameter == 25) {
        first = value > 0 ? 1 : 0;
    } else if (parameter == 35) {
        second = value > 0 ? 1 : 0;
    } else if (parameter == 28) {
        const int index = CPluginParameter::GetDescriptor(28).ValueToIndex(value);
        // At most one of the two words is set, so SendDynamicsParameter reads back the same index:
        // 2 sets word 11, 1 sets word 10, 0 clears both.
        record[10] = static_cast<std::int16_t>(index == 1 ? 1 : 0);
        record[11] = static_cast<std::int16_t>(index == 2 ? 1 : 0);
    } else if (parameter == 29) {
        const int index = CPluginParameter::GetDescriptor(29).ValueToIndex(value);
        record[8] = static_cast<std::int16_t>(index == 1 ? 2 : index == 2 ? 1 : 0);
    } else if (parameter != 24 && parameter != 27) {
        const int w = kDynWord[static_cast<std::size_t>(parameter - 21)];
        if (w >= 0) record[static_cast<std::size_t>(w)] =
            static_cast<std::int16_t>(ScaleUnitToRange(value, 0, IsSwitchWord(parameter) ? 1 : 255));
    }
    m_pHost->SetDynParams(record, channel, first, second);
    if (channel == m_pHost->DynStrip()) m_pHost->SendDynRecord(channel);
}

void CPluginLink::ApplyStripValue(int channel, int parameter, float value) {
    const bool master = channel >= 64 && channel <= 72;
    // The cast cuts off, so 0.99 is still 0 and 1.0 is the first value that counts as on. NaN and
    // huge values are dealt with beforehand, as casting them to int is undefined.
    const int b = std::clamp(static_cast<int>(std::isnan(value) ? 0.0f : std::clamp(value, -2.0f, 2.0f)), 0, 1);
    switch (parameter) {
        case 36: ApplyPathValue(channel, 0, 0, value); break;
        case 38: ApplyPathValue(channel, 1, 0, value); break;
        case 39: ApplyPathValue(channel, 1, 2, value); break;
        case 40: case 41: case 42: case 43: case 44: ApplyPathValue(channel, 3, parameter - 39, value); break;
        case 47: ApplyPathValue(channel, 2, 0, value); break;
        case 37:
            Word(channel, 0, 2) = static_cast<std::int16_t>(b == 0 ? 1 : 0);
            m_pHost->MarkChanged(ChangeKind::PathValues0, channel);
            m_pHost->MarkChanged(ChangeKind::PathValues1, channel);
            break;
        case 45:
            Word(channel, 2, 1) = static_cast<std::int16_t>(b);
            m_pHost->MarkChanged(master ? 37 : 26, channel);
            break;
        case 46:
            Word(channel, 2, 6) = static_cast<std::int16_t>(b);
            m_pHost->MarkChanged(master ? 38 : 27, channel);
            break;
        case 48:
            Word(channel, 2, 7) = static_cast<std::int16_t>(b);
            if (!master) m_pHost->MarkChanged(ChangeKind::MixSwitch11, channel);
            break;
        case 49:
            Word(channel, 2, 8) = static_cast<std::int16_t>(b);
            if (!master) m_pHost->MarkChanged(kAutomationChanged, channel);
            m_pHost->ClearPathTouch(channel);
            break;
        default: break;
    }
}

void CPluginLink::ApplyMasterValue(int offset, float value) {
    const int p = offset + 50;
    if (p >= 50 && p <= 91) {
        // Path and slot come from one number: offset 23 gives m = 4 and slot 3, so word (3, 1) of
        // path 68.
        const int m = (p - 50) / 5;
        const int slot = (p - 50) % 5;
        if (m == 8 && slot > 1) return;
        static constexpr std::array<std::pair<int, int>, 5> kSlots{{{0, 0}, {0, 2}, {2, 1}, {3, 1}, {3, 5}}};
        const auto [kind, index] = kSlots[static_cast<std::size_t>(slot)];
        ApplyPathValue(64 + m, kind, index, value);
    } else if (p >= 92 && p <= 97) {
        ApplyPathValue(64 + p - 92, 3, 3, value);
    } else if (p == 98) {
        ApplyPathValue(70, 2, 6, value);
    } else if (p == 99) {
        ApplyPathValue(70, 3, 3, value);
    } else if (p >= 100 && p <= 107) {
        // Two neighbouring numbers share a path: 104 and 105 both give 68, the even one its level
        // and the odd one its switch.
        const int path = 64 + 2 * ((p - 100) / 2);
        if ((p - 100) % 2 == 0) ApplyPathValue(path, 1, 0, value);
        else ApplyPathValue(path, 3, 8, value);
    }
}

void CPluginLink::ApplyPathValue(int path, int kind, int index, float value) {
    if (path < 0 || path >= MixSetupRecord::kStripCount || kind < 0 || kind > 4 || index < 0 || index > 8) return;
    const auto [low, high] = ControlRange(kind, index);
    // Limits of -1 and 2 keep the casts below within int, while values outside 0 to 1 still end at
    // the limits of the control.
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 2.0f);
    if (kind == 2 || kind == 3) {
        Word(path, kind, index) = static_cast<std::int16_t>(
            std::clamp(static_cast<int>(static_cast<float>(low) + static_cast<float>(high - low) * v), low, high));
        m_pHost->MarkControlChanged(path, kind, index);
        if (kind == 2 && index == 8) m_pHost->ClearPathTouch(path);
        return;
    }
    if (kind > 1) return;
    if (index == 0) {
        if (path != 72 && !m_pHost->PanelMap().IsPanelPresent(path / 8, kPanelFaders)) return;
        if (path >= 64 && path <= 72 && kind == 1) {
            Word(path, 1, 0) = static_cast<std::int16_t>(std::clamp(static_cast<int>(v * 48.0f), 0, 48));
        } else {
            const int position = std::clamp(static_cast<int>(v * 4095.0f), 0, 4095);
            Word(path, kind, 0) = static_cast<std::int16_t>(FaderPositionToLevel(position, 19));
        }
        // A fader under the operator's finger is not marked, so it is not driven against the hand;
        // the record has the new level all the same.
        if (!m_pHost->IsTouched(path, kind)) m_pHost->MarkChanged(ChangeKind::MdacOf(kind), path);
    } else if (index == 2) {
        const int w = std::clamp(static_cast<int>(static_cast<float>(low) + static_cast<float>(high - low) * v), low, high);
        Word(path, kind, 2) = static_cast<std::int16_t>(w == 0 ? 1 : 0);
        m_pHost->MarkChanged(ChangeKind::PathValues0, path);
        m_pHost->MarkChanged(ChangeKind::PathValues1, path);
    }
}

void CPluginLink::HandleCommandBlock(int channel, int subCommand, std::int32_t textLength,
                                     std::span<const std::uint8_t> data) {
    DataQ q;
    // The queue holds a copy of the same bytes as data; its reads advance, so the order of
    // ReadValue and Read within a case is the order of the fields.
    q.Append(data.data(), static_cast<std::uint32_t>(data.size()));
    switch (subCommand) {
        case 1: {
            // Only a plain file name of the stores folder: the host names a store, never a path.
            const std::size_t n = std::min<std::size_t>(std::clamp(textLength, 0, 260), data.size());
            // The text need not end in a zero: n is bounded by the stated length, by 260 and by
            // the bytes that came. Whatever follows a zero is cut off on the next line.
            std::string name(reinterpret_cast<const char*>(data.data()), n);
            name = name.substr(0, name.find('\0'));
            const bool plain = !name.empty() && name != "." && name != ".." &&
                               name.find_first_of("/\\:") == std::string::npos;
            std::error_code error;
            // The test for a plain name comes first, so a refused name does not reach the file
            // system. With the error code a failing lookup counts as not found instead of
            // throwing.
            const bool exists =
                plain && std::filesystem::is_regular_file(std::filesystem::path(m_pHost->StoresFolder()) / name, error);
            if (exists) {
                const auto bytes = EventMessage::withBytes(kEventStore, data.first(n)).encode();
                m_pHost->SendToScreen(bytes);
            } else {
                if (!plain) m_pHost->LogMessage(fmt::format("Plug-in link: store name \"{}\" refused", name));
                static constexpr char kNotFound[] = "Store not found!";
                SendTextCommand(std::span(reinterpret_cast<const std::uint8_t*>(kNotFound), sizeof kNotFound));
            }
            break;
        }
        case 3:
            if (channel == 64) {
                for (std::size_t i = 64; i < 72; ++i) m_RefreshTimes[i] = platform::uptimeMs();
                OnChannelControl(64, true);
            } else if (channel >= 0 && channel < 64) {
                m_RefreshTimes[static_cast<std::size_t>(channel)] = platform::uptimeMs();
                OnChannelControl(channel, true);
            }
            break;
        case 4: {
            std::uint32_t v = static_cast<std::uint32_t>(channel);
            q.ReadValue(v);
            if (v != 9 || channel < 0 || channel > 63) break;
            // The state is read once, before the loop changes the first channel. Members that
            // already differ from it are left alone, so the group ends up alike.
            const bool state = m_pHost->IsFaderSwapped(channel);
            const auto [first, last] = Group(channel);
            for (int c = first; c <= std::min(last, 63); ++c)
                if (m_pHost->IsFaderSwapped(c) == state) m_pHost->ButtonFaderSwap(c);
            break;
        }
        case 7: {
            // 108 lies past the last parameter, so a block without this value names no control and
            // just redraws the strip.
            std::uint32_t control = 108;
            q.ReadValue(control);
            MixSetupRecord::StripName name{};
            q.Read(name.data(), 12);
            MixSetupRecord& mix = m_pHost->MixSetup();
            int named = -1;
            if ((control == 36 || control == 38) && channel >= 0 && channel < MixSetupRecord::kStripCount) {
                (control == 36 ? mix.channelNames : mix.monitorNames)[static_cast<std::size_t>(channel)] = name;
                named = channel;
            } else if (control >= 50 && control <= 85 && (control - 50) % 5 == 0) {
                named = 64 + static_cast<int>(control - 50) / 5;
                mix.channelNames[static_cast<std::size_t>(named)] = name;
            }
            const int marked = named >= 0 ? named : channel;
            if (marked >= 0 && marked < MixSetupRecord::kStripCount) m_pHost->MarkChanged(kNamesChanged, marked);
            break;
        }
        case 8:
            m_pHost->MixSetup().SetDefaultNames();
            for (int c = 0; c <= 64; ++c) {
                if (m_CurrentMap.IsSet(c) && m_CurrentMap.Lookup(c) == c) SendChannelData(c);
                if (IsValidPath(c)) m_pHost->MarkChanged(kNamesChanged, c);
            }
            break;
        case 12: m_bKnobForwarding = !data.empty() && data[0] != 0; break;
        case 13: {
            const int c = channel;
            if (c < 0 || c > 75) break;
            const int section = m_pHost->MixSetup().selectionMode;
            // Worked out before the two link calls below, because they may move the strips being
            // compared.
            const bool eqMove = section == 1 && m_pHost->EqStrip() != c;
            const bool dynMove = !eqMove && section == 2 && m_pHost->DynStrip() != c;
            m_pHost->DynLinkChannel(c);
            m_pHost->EqLinkChannelIfPanel(c);
            if (section != 1 && section != 2) break;
            m_pHost->SetSelectedChannel(c);
            if (eqMove) {
                const int strip = m_pHost->EqStrip();
                m_pHost->MarkChanged(kSelectChanged, strip);
                if (strip >= 0 && m_pHost->PanelMap().IsPanelPresent(strip / 8, kPanelEq)) m_pHost->SendEqRecord(strip);
                else if (strip >= 0 && m_pHost->PanelMap().IsPanelPresent(strip / 8, kPanelEq4)) m_pHost->SendEq4Record(strip);
            } else if (dynMove) {
                m_pHost->MarkChanged(kSelectChanged, m_pHost->DynStrip());
                m_pHost->SendDynRecord(m_pHost->DynStrip());
            }
            break;
        }
        case 14: {
            if (!m_bTimecodeMode4) break;
            std::uint32_t v = 0;
            if (!q.ReadValue(v)) break;  // no value: nothing to show
            // The low half is the key and the high half its state: 0x00010004 lights lamp 4. For 2
            // and 3 the high half is not looked at, as one lamp lights and the other goes out.
            switch (v & 0xFFFF) {
                case 2: m_pHost->SendKeyboardLamp(2, true); m_pHost->SendKeyboardLamp(3, false); break;
                case 3: m_pHost->SendKeyboardLamp(2, false); m_pHost->SendKeyboardLamp(3, true); break;
                case 4: m_pHost->SendKeyboardLamp(4, static_cast<std::int16_t>(v >> 16) > 0); break;
                default: break;
            }
            break;
        }
        case 16: {
            if (!m_bTimecodeMode4 || textLength < 0) break;
            // One more for the closing zero, so 11 characters fit. A longer text is dropped, not
            // shortened.
            const int n = textLength + 1;
            if (n > 12) break;
            std::array<std::uint8_t, 12> text{};
            if (!q.Read(text.data(), static_cast<std::uint32_t>(n))) break;  // fewer bytes than the text says
            const auto bytes = EventMessage::withBytes(kEventStatusText, std::span(text.data(), static_cast<std::size_t>(n))).encode();
            m_pHost->SendToScreen(bytes);
            break;
        }
        default: break;
    }
}

}  // namespace korvane
