/*
 * Walks a fixed table of boards, identifies those whose panel has a link and gives each a result
 * code that decides what is logged and what is updated. RunFirmwareScan drives it:
 * CheckPanelVersion fills an entry's version, may narrow its mask and returns the code, and the
 * entries collect in m_ScanList. An auto update then goes through that list again, checks each
 * open entry once more and hands it to UpdatePanel. The result codes carry the state between these
 * passes: 5, 7 and 9 are settled, and other codes still need work or are reported at the end.
 */
#include "deskengine/firmware/FirmwareScan.h"

#include <bit>
#include <string_view>

#include <fmt/printf.h>

#include "common/names/PanelNames.h"
#include "common/names/RegistryNames.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskengine/firmware/FirmwareBoards.h"
#include "deskengine/firmware/FirmwareDevice.h"
#include "deskengine/firmware/FirmwareScanWindow.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/FormatBits.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr std::int32_t C = CFirmwareScan::kCards;

// Row order is also the order of scanning and updating. On a 16-channel console the row {1, C, 2,
// 255, 1200} becomes two entries, panel IDs 0 and 1, each with device 2, mask 0xFF and an estimate
// of 1200 seconds.
constexpr std::array<CFirmwareScan::Row, CFirmwareScan::kRows> kTable{{
    {7, 9, 1, 0, 350},     {7, 9, 5, 0, 100},     {7, 9, 6, 1, 110},     {7, 9, 7, 2, 120},
    {7, 9, 8, 3, 90},      {0, 8, 10, 0, 130},    {0, C, 16, 0, 130},    {8, 10, 12, 0, 130},
    {4, C, 4, 0, 75},      {4, 8, 4, 0, 75},      {12, 8, 23, 0, 75},    {2, C, 13, 0, 80},
    {3, C, 14, 0, 70},     {1, C, 9, 0, 120},     {1, C, 2, 255, 1200},  {1, C, 32, 255, 240},
    {6, 8, 11, 0, 80},     {6, 8, 3, 0, 330},     {6, 8, 3, 1, 330},     {6, 8, 3, 2, 330},
    {6, 8, 3, 3, 330},     {11, C, 24, 0, 900},   {11, C, 25, 0, 480},   {13, C, 26, 0, 80},
    {11, C, 27, 0, 200},   {11, C, 28, 0, 720},   {4, C, 29, 0, 480},    {4, 8, 29, 0, 480},
    {14, 8, 30, 0, 150},   {14, 8, 31, 0, 150},
}};

constexpr int kImageTick = 0;
constexpr int kImageInfo = 1;
constexpr int kImageCross = 2;
constexpr int kImageWarning = 3;
// Added to a result code to pick the log picture of an update's outcome, so result 1 shows image
// 101.
constexpr int kResultImage = 100;
constexpr std::int32_t kAllChannels = 0xFF;
constexpr int kMezzanineMinChannelVersion = 40;
constexpr std::string_view kDifferentDevices =
    "Different Device Types found! Cannot Auto Update or Update multiple channels.";

std::string Name(auto table, std::int32_t code) { return std::string(table[code]); }

bool IsChannelDevice(std::int32_t device) { return device == 2 || device == 34; }
bool IsCardChannelDevice(std::int32_t device) { return IsChannelDevice(device) || IsMezzanineDevice(device); }
bool IsFpgaBoard(std::int32_t device) { return device == 28 || device == 29 || device == 31; }
// The codes that leave nothing to update. The update loop skips them, and they are left out of the
// count in the question.
bool Settled(std::int32_t result) { return result == 5 || result == 7 || result == 9; }

std::string ResultText(std::int32_t result) { return Name(PanelUpdateResultTexts, result); }

}  // namespace

const std::array<CFirmwareScan::Row, CFirmwareScan::kRows>& CFirmwareScan::Table() { return kTable; }

CFirmwareScan::CFirmwareScan(FirmwareBoards& boards, FirmwareScanWindow& window, const CConsolePanelMap& map)
    : m_Boards(boards), m_Window(window), m_Map(map) {}

std::vector<FirmwareScanEntry> CFirmwareScan::Entries(int channels) {
    std::vector<FirmwareScanEntry> entries;
    // Whole cards only: 20 channels give 2 cards, and 0 or a negative count gives none.
    const int cards = channels > 0 ? channels / 8 : 0;
    for (const Row& row : kTable) {
        // The sub number is a bit position, so sub 3 becomes mask 8, while 255 stands for all
        // eight bits.
        const std::int32_t mask = row.sub == 255 ? kAllChannels : 1 << row.sub;
        if (row.panelId == kCards) {
            for (int id = 0; id < cards; ++id) entries.push_back({row.panelType, id, row.device, mask, 0, 5, 0});
        } else {
            entries.push_back({row.panelType, row.panelId, row.device, mask, 0, 5, 0});
        }
    }
    return entries;
}

std::string CFirmwareScan::DescribeChannelGroup(int panelType, int panelId, bool cardFlag) {
    if (panelType == 11) {
        if (panelId >= 0 && panelId <= 3) {
            std::uint32_t start = 0;
            const bool present = CLocalMachineRegistryObject().ReadDword(
                SuiteRegistryKey, CardStartChannelValueName(panelId), start, 0);
            // A start channel of 9 gives "9-16". A missing value or 0 falls through to the card
            // number, which is shown counting from 1.
            if (present && start != 0)
                return fmt::sprintf("%lu-%lu", static_cast<unsigned long>(start), static_cast<unsigned long>(start) + 7);
            return fmt::sprintf("Card:%d", panelId + 1);
        }
        return panelId == 4 ? "Monitor Card" : "";
    }
    if (cardFlag) return panelId >= 0 && panelId <= 7 ? Name(ChannelRangeNames, panelId) : "";
    return Name(ChannelRangeNames, panelId);
}

std::string CFirmwareScan::DescribeScanEntry(const FirmwareScanEntry& e, bool withVersion) {
    std::string board = Name(BoardNames, e.device);
    // Turns the single mask bit into a number from 1 to 4: masks 1 and 2 already equal theirs,
    // while 4 becomes 3 and 8 becomes 4.
    if (e.device == 3) board += fmt::sprintf(" %d", e.mask == 4 ? 3 : e.mask == 8 ? 4 : e.mask);
    const std::string version = withVersion ? fmt::sprintf("V:%d", e.version) : "";
    const std::string group = DescribeChannelGroup(e.panelType, e.panelId, true);
    const std::string type = Name(PanelTypeNames, e.panelType);
    // The channel bits are shown only when the mask is partial; a full card needs no list.
    if (IsCardChannelDevice(e.device) && (e.mask & 0xFF) != kAllChannels)
        return fmt::sprintf("%s %s Type:%s [ID:%s] %s", group.c_str(), type.c_str(), board.c_str(),
                            FormatBits(static_cast<std::uint8_t>(e.mask), true).c_str(), version.c_str());
    return fmt::sprintf("%s %s Type:%s %s", group.c_str(), type.c_str(), board.c_str(), version.c_str());
}

std::string CFirmwareScan::UpdateQuestion(int boards, int totalSeconds) {
    // The minutes are what remains after whole hours, rounded down: 5000 seconds read "1h and
    // 23m".
    return fmt::sprintf(
        "The Console has %d panels that need updating. This will take approximately %.1dh and %.2dm. Do you wish to "
        "continue?",
        boards, totalSeconds / 3600, (totalSeconds % 3600) / 60);
}

bool CFirmwareScan::IsProductionTestMode() const {
    std::uint32_t on = 0;
    CLocalMachineRegistryObject().ReadDword(SuiteRegistryKey, FwProductionTestingValueName, on, 0);
    // Both are needed: the registry value must be exactly 1 and a panel of type 11 must be
    // present. Otherwise the scan covers the whole console.
    return on == 1 && m_Map.FindPanelOfType(11).has_value();
}

void CFirmwareScan::Identify(bool& boot, std::int32_t& version, const FirmwareScanEntry& entry, std::int32_t& device,
                             std::int32_t& mask) {
    // Clears both outputs so that nothing from an earlier call survives. The call's own result is
    // dropped: callers judge by version and mask. Device and mask are passed by reference, so the
    // call can replace them with what the board reported.
    boot = false;
    version = 0;
    m_Boards.IdentifyPanel(boot, version, entry.panelType, entry.panelId, device, mask);
}

int CFirmwareScan::CheckPanelVersion(FirmwareScanEntry& entry) {
    bool boot = false;
    std::int32_t v = 0;
    bool found1 = true;
    bool found2 = true;
    // Counted before anything narrows the mask, so it tells how many channels were asked for, not
    // how many answered.
    const int n = std::popcount(static_cast<unsigned>(entry.mask & 0xFF));
    std::int32_t d = entry.device;
    // A reference into the entry: each narrowing below also applies to the later update and to the
    // log texts.
    std::int32_t& mask = entry.mask;
    const IdentificationResults& results = m_Boards.Results();
    // Names the part of each channel in the mask and then sets the mask to 0, which makes the
    // check end in 5 and keeps mixed parts out of the update. Channel numbers run across cards:
    // panel 2, bit 3 is channel 2 * 8 + 3 + 1 = 20.
    auto listParts = [&](const char* format, bool mezzanine) {
        for (int k = 0; k < 8; ++k) {
            if ((mask & (1 << k)) == 0) continue;
            const auto part = (mezzanine ? results.mezzanineParts : results.channelParts)[static_cast<std::size_t>(k)];
            m_Window.AddLogLine(fmt::sprintf(format, entry.panelId * 8 + k + 1, Name(Pic32PartNames, part).c_str()),
                                kImageWarning, false);
        }
        m_Window.AddLogLine(kDifferentDevices, kImageCross, false);
        mask = 0;
    };

    if (entry.device == 29) {
        // Device 29 is approached through device 4 of the same panel. Versions 0, 1 and 204 from
        // that first call are kept as they are, so 1 and 204 on a panel of type 4 end in 7 below.
        d = 4;
        Identify(boot, v, entry, d, mask);
        // Set again because the call may have changed it, and both the next request and the
        // version comparison at the end depend on it.
        d = 29;
        if (v > 1 && v != 204) {
            for (const PanelEntry& panel : m_Map.GetFoundPanels()) {
                if (panel.panelType() != 4 || panel.panelId() != entry.panelId) continue;
                // Bit 0x80 of byte 5 in the panel's stored reply decides whether the board is
                // asked itself. When it is clear, version 2 is assumed without an exchange.
                if ((panel.reply[5] & 0x80) != 0)
                    Identify(boot, v, entry, d, mask);
                else
                    v = 2;
            }
        }
    } else if (entry.device == 27 || entry.device == 28) {
        for (const PanelEntry& panel : m_Map.GetFoundPanels()) {
            if (panel.panelType() != 11 || panel.panelId() != entry.panelId) continue;
            // Bit 0x80 of byte 5 means the board can be asked. Failing that, the same bit of byte
            // 7 reports it with version 0, and with neither bit set the check ends in 5.
            if ((panel.reply[5] & 0x80) != 0)
                Identify(boot, v, entry, d, mask);
            else if ((panel.reply[7] & 0x80) != 0)
                v = 0;
            else
                found1 = false;
        }
    } else if (IsChannelDevice(entry.device)) {
        // The request starts from code 2 for either channel device. Whatever code the call leaves
        // in d then selects the current version it is compared with.
        d = 2;
        Identify(boot, v, entry, d, mask);
        if (n > 1 && !results.channelSamePart && mask != 0) listParts("** Channel %d. Device: %s", false);
        if (mask == 0) found2 = false;
    } else if (IsMezzanineDevice(entry.device)) {
        // A mezzanine is reached through its channel, so the channels are asked first and only
        // those with version 40 or higher stay in the mask.
        d = 2;
        Identify(boot, v, entry, d, mask);
        if (n > 1) {
            if (results.channelSamePart && d == 2) {
                for (int k = 0; k < 8; ++k)
                    if (results.channelVersions[static_cast<std::size_t>(k)] < kMezzanineMinChannelVersion)
                        mask &= ~(1 << k);
            }
            if (mask != 0) {
                d = 32;
                Identify(boot, v, entry, d, mask);
                if (!results.mezzanineSamePart && mask != 0) listParts("** Channel Mezzanine %d. Device: %s", true);
            }
        } else if (v < kMezzanineMinChannelVersion) {
            mask = 0;
        }
        // The earlier call may have changed the code, so it is set again. An empty mask skips the
        // exchange and ends in 5; otherwise the answer must leave at least one channel.
        d = 32;
        if (mask != 0) {
            Identify(boot, v, entry, d, mask);
            found2 = mask != 0;
        } else {
            found2 = false;
        }
    } else {
        Identify(boot, v, entry, d, mask);
    }

    entry.version = v;
    // The order matters: meters that cannot be updated come first, even in boot mode, then missing
    // boards, then boards waiting in their boot loader, which need an update whatever version they
    // report.
    if (entry.panelType == 4 && (v == 1 || v == 204)) return 7;
    if (!found1 || !found2) return 5;
    if (boot) return 6;
    // Tested for equality, not order, so a board with a higher version than this software's image
    // also ends in 6.
    if (v == CurrentVersionOf(d)) return 9;
    return 6;
}

bool CFirmwareScan::UpdatePanel(FirmwareScanEntry& entry) {
    const std::string path = m_Boards.FindFirmwareFile(entry.panelId, entry.device);
    const std::uint32_t start = platform::tickCount();
    // Panels of type 11, device 29 on type 4 and device 31 on type 14 use the separate converter
    // download. Device 27 is the exception and goes through the ordinary one.
    const bool converter = entry.panelType == 11 || (entry.panelType == 4 && entry.device == 29) ||
                           (entry.panelType == 14 && entry.device == 31);
    if (converter && entry.device != 27)
        entry.result = m_Boards.UpdateDICE(path, entry.panelType, entry.panelId, entry.device, entry.mask);
    else
        entry.result = m_Boards.UpdateFirmware(path, entry.panelType, entry.panelId, entry.device, entry.mask);
    // The unsigned difference stays right when the tick counter wraps once during the update.
    entry.seconds = static_cast<std::int32_t>((platform::tickCount() - start) / 1000);
    if (entry.result == 1) return true;
    // Result 4 is decided by asking the board again: still in boot mode gives 2 and failure,
    // running normally gives 1 and success. Without an answer it stays 4. Copies are passed so
    // that the entry's own device and mask don't change.
    if (entry.result == 4) {
        bool boot = false;
        std::int32_t version = 0;
        std::int32_t device = entry.device;
        std::int32_t mask = entry.mask;
        if (m_Boards.IdentifyPanel(boot, version, entry.panelType, entry.panelId, device, mask)) {
            entry.result = boot ? 2 : 1;
            return !boot;
        }
    }
    return false;
}

void CFirmwareScan::LogChannelNotes(const FirmwareScanEntry& e) {
    if (!IsCardChannelDevice(e.device) || (e.mask & 0xFF) == kAllChannels) return;
    const char* format = IsMezzanineDevice(e.device) ? "** NOTE: Channel Mezzanine %d not found or not installed !!"
                                                     : "** NOTE: Channel %d not found or not installed !!";
    // Reports the clear bits: mask 0xFB on panel 1 has bit 2 clear and names channel 8 + 2 + 1 =
    // 11.
    for (int k = 0; k < 8; ++k)
        if ((e.mask & (1 << k)) == 0) m_Window.AddLogLine(fmt::sprintf(format, e.panelId * 8 + k + 1), kImageWarning, false);
}

void CFirmwareScan::Finish() {
    // Each way out of RunFirmwareScan must come through here, or the window would stay disabled. A
    // forced update lasts for one run only.
    m_Window.SetForceUpdate(false);
    m_Window.EnableWindow(true);
}

void CFirmwareScan::RunFirmwareScan(bool versionsOnly) {
    using W = FirmwareScanWindow;
    m_Window.EnableWindow(false);
    m_Window.ClearLog();
    // Taken before the scan, so the total reported at the end includes the scan and the time the
    // question stayed open.
    const std::uint32_t startTick = platform::tickCount();
    m_ScanList.clear();
    m_nTotalSeconds = 0;
    m_nFailures = 0;

    m_Window.ShowItem(W::IDC_STATUS, false);
    m_Window.ShowItem(W::IDC_CURRENT_LABEL, false);
    m_Window.SetItemText(W::IDC_TIME_LEFT, "Scanning Console...");
    m_Window.ShowItem(W::IDC_TIME_LEFT, true);
    m_Window.ShowItem(W::IDC_CURRENT_BAR, false);
    m_Window.ShowItem(W::IDC_OVERALL_BAR, true);
    m_Window.SetOverallRange(0, kRows);

    const bool productionTest = IsProductionTestMode();
    // Read once here; the update pass relies on this copy.
    const bool force = m_Window.IsForceUpdate();
    const int cards = m_Map.GetChannelCount() > 0 ? m_Map.GetChannelCount() / 8 : 0;
    for (int r = 0; r < kRows; ++r) {
        m_Window.SetOverallPos(r);
        const Row& row = kTable[static_cast<std::size_t>(r)];
        const int first = row.panelId == kCards ? 0 : row.panelId;
        // Without cards the last ID is -1 and the loop body doesn't run for that row.
        const int last = row.panelId == kCards ? cards - 1 : row.panelId;
        for (int id = first; id <= last; ++id) {
            FirmwareScanEntry entry{row.panelType, id, row.device, row.sub == 255 ? kAllChannels : 1 << row.sub,
                                    0, 5, 0};
            // The ID and type limits are tested before the map is asked for the link. Entries that
            // fail any part stay in the list with result 5, which the later passes skip.
            const bool checked = id < 12 && row.panelType < 15 && m_Map.GetPanelLink(id, row.panelType) != -1 &&
                                 (!productionTest || row.panelType == 11);
            if (checked) {
                const int s = CheckPanelVersion(entry);
                // Forcing turns "up to date" into "needs updating" but cannot bring back a missing
                // board or meters that cannot be updated.
                if (force)
                    entry.result = s == 7 ? 7 : s == 5 ? 5 : 6;
                else
                    entry.result = Settled(s) ? s : 6;
                if (entry.result == 6) {
                    entry.seconds = row.seconds;
                    // Only entries that need work add to the total, which later drives the
                    // question, the time left and the overall bar.
                    m_nTotalSeconds += row.seconds;
                }
            }
            m_ScanList.push_back(entry);
            switch (entry.result) {
                case 5:
                    // When the parts differ, the check has already logged its own warning, so this
                    // line would only repeat the matter.
                    if (checked && IsChannelDevice(entry.device) && m_Boards.Results().channelSamePart)
                        m_Window.AddLogLine("** Panel Not Found / Installed: " + DescribeScanEntry(entry, false),
                                            kImageWarning, false);
                    break;
                case 9:
                    m_Window.AddLogLine("Up To Date: " + DescribeScanEntry(entry, true), kImageTick, false);
                    LogChannelNotes(entry);
                    break;
                case 7:
                    m_Window.AddLogLine(fmt::sprintf("This version of meters cannot be updated: %s %s V:1",
                                                     Name(ChannelRangeNames, entry.panelId).c_str(),
                                                     Name(PanelTypeNames, entry.panelType).c_str()),
                                        kImageWarning, false);
                    break;
                default:
                    m_Window.AddLogLine("Needs Updating: " + DescribeScanEntry(entry, true), kImageWarning, false);
                    LogChannelNotes(entry);
                    break;
            }
        }
    }

    m_Window.ShowItem(W::IDC_STATUS, true);
    m_Window.ShowItem(W::IDC_CURRENT_BAR, true);
    m_Window.SetOverallRange(0, 100);
    m_Window.ShowItem(W::IDC_CURRENT_LABEL, true);
    m_Window.ShowItem(W::IDC_OVERALL_LABEL, true);
    m_Window.SetOverallPos(100);
    int toUpdate = 0;
    for (const FirmwareScanEntry& e : m_ScanList)
        if (!Settled(e.result)) ++toUpdate;

    auto hideOverall = [&] {
        m_Window.ShowItem(W::IDC_OVERALL_LABEL, false);
        m_Window.ShowItem(W::IDC_OVERALL_BAR, false);
        m_Window.ShowItem(W::IDC_TIME_LEFT, false);
    };
    if (versionsOnly) {
        m_Window.AddLogLine("*** FIRMWARE VERSION SCAN FINISHED ***", kImageInfo, false);
        hideOverall();
        Finish();
        return;
    }

    if (toUpdate > 0) {
        // Answering No ends the run before anything is written. With nothing to update no question
        // is asked, and the run goes on to its closing summary.
        if (!m_Window.AskYesNo(UpdateQuestion(toUpdate, m_nTotalSeconds), W::kIconQuestion)) {
            Finish();
            return;
        }
        m_Window.AddLogLine("***  UPDATING CONSOLE FIRMWARE  ***", kImageInfo, false);
    } else {
        m_Window.AddLogLine("*** YOUR CONSOLE'S FIRMWARE IS UP TO DATE ***", kImageTick, false);
    }

    int done = 0;
    for (FirmwareScanEntry& entry : m_ScanList) {
        if (Settled(entry.result)) continue;
        // Time left and bar follow the table's estimates, not the clock. With a total of 560 and
        // 480 done, 80 seconds remain: "0 hrs 01 mins left" at 85 percent.
        const int left = m_nTotalSeconds - done;
        m_Window.SetItemText(W::IDC_TIME_LEFT, fmt::sprintf("%.1d hrs %.2d mins left", left / 3600, (left % 3600) / 60));
        m_Window.SetOverallPos(m_nTotalSeconds > 0 ? done * 100 / m_nTotalSeconds : 0);
        m_Window.AddLogLine("Updating: " + DescribeScanEntry(entry, true), kImageInfo, false);
        // Saved first because UpdatePanel overwrites the field with the measured seconds, and the
        // progress sum must keep using the estimate.
        const int estimate = entry.seconds;
        // The board is checked again right before writing, which refreshes the version and may
        // narrow the mask further. Devices 28, 29 and 31 are updated whatever this check says.
        const int s = CheckPanelVersion(entry);
        if (s == 6 || force || IsFpgaBoard(entry.device)) {
            // One retry after a failure; the second attempt's result and seconds replace the
            // first's.
            if (!UpdatePanel(entry)) UpdatePanel(entry);
            m_Window.AddLogLine(DescribeScanEntry(entry, true) + " " + ResultText(entry.result),
                                kResultImage + entry.result, true);
        } else if (s == 5) {
            m_Window.AddLogLine("** Warning! Panel Not Found: " + DescribeScanEntry(entry, true), kImageWarning, true);
            m_Window.AddLogLine("** Try 'Auto Update Firmware' again after update finishes", kImageWarning, false);
            // The board was there during the scan but is missing now. Code 6 keeps it in the
            // summary, where it counts as a failure.
            entry.result = 6;
        } else {
            m_Window.AddLogLine(DescribeScanEntry(entry, true) + " Panel already up to date", kImageTick, true);
            entry.result = 9;
        }
        done += estimate;
    }
    hideOverall();

    for (const FirmwareScanEntry& e : m_ScanList) {
        if (e.result == 5 || e.result == 7 || e.result == 9) continue;
        // Of the entries left, only result 1 is a success. The others are counted and shown in the
        // window, while both kinds get a line in the engine log.
        if (e.result != 1) {
            ++m_nFailures;
            m_Window.AddLogLine(fmt::sprintf("ERROR %s %s", ResultText(e.result).c_str(), DescribeScanEntry(e, true).c_str()),
                                kResultImage + e.result, false);
        }
        LogMessage(fmt::sprintf("> %s \t%s \t%s \tType:%s \tAdr:%x \tT:%d", ResultText(e.result).c_str(),
                                DescribeChannelGroup(e.panelType, e.panelId, true).c_str(),
                                Name(PanelTypeNames, e.panelType).c_str(), Name(BoardNames, e.device).c_str(),
                                static_cast<unsigned>(e.mask), e.seconds));
    }

    // Split into hours, minutes and seconds: 3725 seconds read "1h : 2m : 05s".
    const std::uint32_t elapsed = (platform::tickCount() - startTick) / 1000;
    const int hours = static_cast<int>(elapsed / 3600);
    const int minutes = static_cast<int>((elapsed % 3600) / 60);
    const int seconds = static_cast<int>(elapsed % 60);
    m_Window.AddLogLine(fmt::sprintf("Total time taken: %dh : %dm : %.2ds", hours, minutes, seconds), kImageInfo, false);
    m_Window.AddLogLine("*** FIRMWARE UPDATE FINISHED ***", kImageInfo, false);
    if (m_nFailures > 0) {
        m_Window.Tell(fmt::sprintf("WARNING: Firmware Update FAILED on %d Panel(s)!", m_nFailures), W::kIconCross);
    } else {
        m_Window.SetUpdated();
        m_Window.Tell(
            fmt::sprintf("Firmware Update Finished.\r\nTotal time taken: %d hours, %d min, %.2d sec", hours, minutes, seconds),
            W::kIconTick);
    }
    Finish();
}

}  // namespace korvane
