/*
 * Moves snapshot parts between the panels and the mix setup, one message at a time. A save asks
 * the panels for their parts and then hands the store to a writer; a load writes stored parts back
 * and compares the checksum each panel answers with; a recall fetches one path's pots for the
 * screen; when idle, a slow poll keeps the mix setup fresh. The mode decides what a reply means
 * and which timeout Service applies. Save and load share one cursor of path and part, where -1
 * means no transfer. Service must be called again and again, because lost answers, finished writes
 * and the end of a load are noticed there.
 */
#include "deskengine/engine/SnapshotStore.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/printf.h>

#include "common/base/StringConversions.h"
#include "common/names/EnumNames.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/StoreMessage.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/system/Clock.h"
#include "platform/system/NoCase.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

constexpr std::string_view kNoSuchFile = "there is no such file";

// The store file's place in the suite root, or why the root cannot hold that name. The name
// comes from DeskScreen (or was kept from it as the last store): a Linux path, even one into the
// suite root (its settings file, say), is refused like a name the suite root cannot hold.
std::filesystem::path MapStoreName(std::string_view path, std::optional<std::string>& why) {
    // An empty path comes back after either exception, so callers test why and not the returned
    // path.
    try {
        return platform::SuiteRoot::mapPeerPath(path);
    } catch (const platform::SuiteRoot::NameTooLong&) {
        why = "the name is too long for the file system";
    } catch (const std::exception&) {
        why = "the name lies outside the suite's folders";
    }
    return {};
}

// Why a store file cannot be found, or nullopt when it can.
std::optional<std::string> WhyNotFound(std::string_view path) {
    std::optional<std::string> why;
    const std::filesystem::path mapped = MapStoreName(path, why);
    if (why) return why;
    std::error_code error;
    // The error_code form does not throw, so an unreadable drive reads as a missing file. A folder
    // of that name counts as missing too.
    if (std::filesystem::is_regular_file(mapped, error)) return std::nullopt;
    return std::string(kNoSuchFile);
}

// Indexed by part number from 0, while the number in each text is one higher: part 0 is shown as
// "1 enSS_State".
constexpr std::array<const char*, 8> kPartTypeNames{"1 enSS_State",
                                                    "2 enSS_Pots",
                                                    "3 enSS_Settings",
                                                    "4 enSS_Levels",
                                                    "5 enSS_MonPanel_Board_States",
                                                    "6 enSS_MAX",
                                                    "7 enSS_SendChanged",
                                                    "8 enSS_Done"};

}  // namespace

// Fixes the answer timeout for the life of the store. A nonzero FastSS setting wins outright;
// nNewComputer is looked at only without it.
CSnapshotStore::CSnapshotStore(SnapshotStoreHost& host) : m_Host(host) {
    std::uint32_t fast = 0;
    CLocalMachineRegistryObject().ReadDword(SuiteRegistryKey, "FastSS", fast, 0);
    m_bFastSnapshot = fast != 0;
    if (m_bFastSnapshot)
        m_dwTimeoutMs = kFastTimeoutMs;
    else
        m_dwTimeoutMs = GetEngineSettings().nNewComputer.load() != 0 ? kLocalTimeoutMs : kHostTimeoutMs;
}

const char* CSnapshotStore::ModeName(int mode) {
    // The table's rows are literals, so each view ends in a zero.
    return SnapshotStateNames.find(mode).value_or("?").data();
}

// Part numbers taken straight from a reply are logged through here, so one outside the table gives
// "?" instead of reading past its end.
const char* CSnapshotStore::PartTypeName(int part) {
    return part >= 0 && part < static_cast<int>(kPartTypeNames.size()) ? kPartTypeNames[static_cast<std::size_t>(part)]
                                                                        : "?";
}

// Turns a flat path number into a panel address. Paths below 64 are channel strips, eight to a
// panel: path 19 is panel 2, channel 3. Path 66 is panel 8, channel 2. The monitor is panel 9 with
// channel 255, which is no real channel number. Nothing is range-checked here, so the path must be
// valid already.
CSnapshotStore::PanelOfPath CSnapshotStore::PathToPanel(int path) {
    if (path < 64) return {path / 8, path % 8, enChannelBP};
    if (path < kMonitorPath) return {8, path - 64, enRevAux};
    return {9, 255, enMonitor};
}

// The range check comes first because PathToPanel would map a bad number to some panel. Save and
// load use this to pass over panels that are not fitted.
bool CSnapshotStore::IsPathPresent(int path) const {
    if (path < 0 || path >= kPathCount) return false;
    const PanelOfPath panel = PathToPanel(path);
    return m_Host.IsPanelPresent(panel.panelId, panel.panelType);
}

void CSnapshotStore::SetMode(std::int32_t mode) {
    // Setting the current mode again is silent, so the log holds real changes only. The line is
    // built before the assignment because it needs the old mode's name.
    if (mode == m_nMode) return;
    const std::string line = fmt::sprintf("Snap/Recall mode change old:%s new:%s \n", ModeName(m_nMode), ModeName(mode));
    m_nMode = mode;
    TraceLine(line);
    EngineEventLog().LogInformation(line);
}

bool CSnapshotStore::SetPart(int path, int part, std::span<const std::uint8_t> data) {
    return m_Host.GetMixSetup().SetSnapshotPart(path, part, data);
}

// --- save -----------------------------------------------------------------------------------------

void CSnapshotStore::OnStoreMessage(const StoreMessage& message) {
    switch (message.action) {
        case StoreMessage::kLoad:
            // A load the store cannot take it refuses itself, with a word to DeskScreen.
            LoadSnapshotFile(WideToAnsi(message.path), false);
            break;
        case StoreMessage::kSave:
            SaveSnapshot(WideToAnsi(message.path));
            break;
        default:
            break;
    }
}

void CSnapshotStore::SaveSnapshot(std::string_view fileName) {
    // The name is one DeskScreen typed or picked: one the suite root cannot map is refused now,
    // before the panels are asked and the save would meet it only at its end.
    std::optional<std::string> unmappable;
    (void)MapStoreName(fileName, unmappable);
    if (unmappable) {
        RefuseSave(fileName, *unmappable);
        return;
    }
    // Old data is wiped, including the length byte at the end of each part. A part no panel
    // answers for is then stored as empty, and a later load skips it instead of writing a stale
    // value.
    for (auto& path : m_Host.GetMixSetup().snapshotParts)
        for (auto& part : path) part.fill(0);
    m_StoreName = fileName;
    // The mode must be set before Step: with no panel present, Step runs straight through to
    // FinishSave, which sets the saving mode, and a later assignment here would overwrite it.
    SetMode(enSSSave);
    m_nPath = 0;
    m_nPart = 0;
    Step(false);
}

// Sends the next request of a save, or finishes the save after the last path. With advance the
// current part is left behind, answered or given up; without it the search starts at the cursor
// itself. One request is out at a time, and its answer or its timeout calls Step again.
void CSnapshotStore::Step(bool advance) {
    if (m_nPath < 0 || m_nPart < 0) return;  // no transfer
    if (advance) ++m_nPart;
    m_nSaveRetries = 0;
    m_qwLastRequest = platform::uptimeMs();
    for (;;) {
        // The wrap to the next path is tested before the end of the paths, so the last part of the
        // last path leads to FinishSave and not to a request for a path that does not exist.
        if (m_nPart >= PartCount(m_nPath)) {
            m_nPart = 0;
            ++m_nPath;
        }
        if (m_nPath >= kPathCount) {
            FinishSave();
            return;
        }
        if (IsPathPresent(m_nPath)) {
            RequestPart(m_nPath, m_nPart);
            return;
        }
        // Nothing is sent for an absent path; its parts are counted through until the wrap above
        // moves on to the next path.
        ++m_nPart;
    }
}

void CSnapshotStore::RequestPart(int path, int part) {
    // Starts the timeout that Service measures for both save and recall, so a repeated request
    // gets a full waiting time again.
    m_qwLastRequest = platform::uptimeMs();
    TraceIfTracing(fmt::sprintf("Request Snapshot Path:%d Type: %s, Time:%d\n", path, PartTypeName(part),
                                static_cast<std::uint32_t>(*m_qwLastRequest)));
    const PanelOfPath panel = PathToPanel(path);
    SendRequest(panel.panelId, panel.panelType, panel.channel, part);
}

// Asks a panel for one part. The seven bytes are the same header that WritePart sends, with the
// last one, the data length, at 0 because a request carries no data.
void CSnapshotStore::SendRequest(int panelId, int panelType, int channel, int partType) {
    const std::array<std::uint8_t, 7> message{0,
                                              ConsoleMessageType::Snapshot,
                                              static_cast<std::uint8_t>(panelId),
                                              static_cast<std::uint8_t>(panelType),
                                              static_cast<std::uint8_t>(channel),
                                              static_cast<std::uint8_t>(partType),
                                              0};
    m_Host.SendConsoleMessage(message);
}

void CSnapshotStore::FinishSave() {
    // The cursor is cleared so that a stray Step returns at once instead of asking for more parts.
    m_nPath = -1;
    m_nPart = -1;
    m_qwLastRequest.reset();
    // The store is written off this thread (it may lie on the USB stick): the screen hears how
    // the write ended when it has, from Service. Meanwhile the store is saving; a new request
    // takes over at once as ever, and its own save, if any, is written after this one.
    m_Host.SaveStore(m_StoreName);
    // Names are queued in the order the stores are handed over, because ServiceWrites matches
    // results to names by position alone.
    m_Writing.push_back(m_StoreName);
    SetMode(enSSSaving);
}

void CSnapshotStore::ServiceWrites() {
    while (!m_Writing.empty()) {
        const std::optional<SnapshotStoreHost::StoreSaveResult> result = m_Host.TakeStoreSaveResult();
        // No result means the write at the front is still running; the rest of the queue waits for
        // the next service pass.
        if (!result) return;
        const std::string name = std::move(m_Writing.front());
        m_Writing.pop_front();
        // Idle returns only after the last queued write, and only if the mode is still saving. A
        // load or recall begun meanwhile keeps its own mode.
        if (m_Writing.empty() && m_nMode == enSSSaving) SetMode(enSSIdle);
        // A file that could not be written is known only now: the screen hears why instead of
        // a success.
        if (!result->written) {
            RefuseSave(name, result->failure.empty() ? std::string("the file could not be written") : result->failure);
            continue;
        }
        // The default store's own save does not mark the mix as changed, since that mark is what
        // calls for the default file to be saved: each save would otherwise bring on the next. The
        // comparison ignores case.
        if (platform::equalsNoCase(name, DefaultMixSetupPath)) {
            SendStoreStatus(StoreMessage::kDefaultSaved, name);
        } else {
            // The default file is saved again by the next service pass.
            m_Host.SetMixChanged(true);
            SendStoreStatus(StoreMessage::kEnded, name);
            SendSnapshotEvent(0, {0xFF, 0xFF, 0xFF, 0});
        }
    }
}

// --- load -----------------------------------------------------------------------------------------

bool CSnapshotStore::LoadSnapshotFile(std::string_view fileName, bool takeStoreBlock, bool quietWhenMissing) {
    // No name at all (a start-up with no "Last Store"): the default store is taken instead.
    if (fileName.empty()) return false;
    if (const std::optional<std::string> missing = WhyNotFound(fileName)) {
        // quietWhenMissing silences a plain missing file only. A name that is too long or lies
        // outside the suite's folders is still reported to the screen.
        RefuseLoad(fileName, *missing, !quietWhenMissing || *missing != kNoSuchFile);
        return false;
    }
    m_StoreName = fileName;
    m_Host.ResendEverything();
    std::string refusal;
    const bool taken = m_Host.LoadStore(fileName, takeStoreBlock, refusal);
    // A file that held no record was not loaded: nothing goes to the console, and the screen is
    // told why (the store has logged it and kept the file aside).
    if (!taken) {
        RefuseLoad(fileName, refusal.empty() ? std::string("it holds no mix setup") : refusal);
        return false;
    }
    // A load that takes the store block leaves the mix unchanged; any other load marks it changed,
    // so the default file gets saved with the new content.
    m_Host.SetMixChanged(!takeStoreBlock);
    // Set before LoadStep, which goes through to idle in the same call when there is nothing to
    // write.
    SetMode(enSSLoad);
    SendSnapshotEvent(m_Host.GetMixSetup().localStore != 0 ? 1 : 0, {0xFF, 0xFF, 0xFF, 0});
    // An earlier load may still be settling. Its time is dropped, or Service would announce the
    // end of a load in the middle of this one.
    m_qwLoadSettled.reset();
    m_nPath = 0;
    m_nPart = 0;
    LoadStep();
    return taken;
}

// Writes the next stored part that has something to send, or ends the load after the last path. It
// is called again when the panel's checksum has matched or the part has been given up.
void CSnapshotStore::LoadStep() {
    // The count covers one part, with timeouts and checksum failures added together.
    m_nRetries = 0;
    // A path's parts are written one after another; a part with nothing to write is passed over
    // at once.
    for (;;) {
        if (m_nPath < 0 || m_nPart < 0) return;
        if (m_nPart >= PartCount(m_nPath)) {
            // Once the monitor's last part is dealt with, an extra message with the done part goes
            // to the monitor panel. It is sent even when none of the monitor's parts was written,
            // and no answer is awaited.
            if (m_nPath == kMonitorPath) {
                const PanelOfPath monitor = PathToPanel(kMonitorPath);
                SendRequest(monitor.panelId, monitor.panelType, monitor.channel, kDonePart);
            }
            m_nPart = 0;
            ++m_nPath;
        }
        if (m_nPath >= kPathCount) {
            SetMode(enSSIdle);
            m_nPath = -1;
            m_nPart = -1;
            m_Written.reset();
            m_qwLastWrite.reset();
            m_Host.SetMonitorFb(0);
            // The panels take their time to settle; the loop goes on meanwhile and Service ends
            // the load when the time has come.
            m_qwLoadSettled = platform::uptimeMs() + kLoadSettleMs;
            return;
        }
        const int path = m_nPath;
        // The cursor moves past the part before it is written, so during the wait it points to the
        // next one. Answers are therefore compared with m_Written and not with the cursor.
        const int part = m_nPart++;
        if (WritePart(path, part)) return;
    }
}

// The low byte of the sum of the part's valid bytes: 200 and 100 add up to 300 and give 44. The
// length is capped at kDataBytes so that the length byte stored behind the data is not summed. An
// empty part gives 0.
std::uint8_t CSnapshotStore::StoredChecksum(int path, int part) const {
    const auto& stored = m_Host.GetMixSetup().snapshotParts[static_cast<std::size_t>(path)][static_cast<std::size_t>(part)];
    const std::size_t length = std::min<std::size_t>(stored[kDataBytes], kDataBytes);
    return static_cast<std::uint8_t>(std::accumulate(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(length), 0u));
}

// Sends one stored part to its panel. True means that a message went out and an answer is awaited;
// false means that there was nothing to write and the caller may go on at once.
bool CSnapshotStore::WritePart(int path, int part) {
    // These tests also guard the array access below: path and part are known to be in range before
    // they are used as indexes. The pots part is not written back; it is what a recall asks for.
    if (!IsPathPresent(path) || part == kPotsPart || part < 0 || part >= PartCount(path)) return false;
    const auto& stored = m_Host.GetMixSetup().snapshotParts[static_cast<std::size_t>(path)][static_cast<std::size_t>(part)];
    const std::size_t length = stored[kDataBytes];
    // Length 0 is a part that was never received. One above kLargestWrite is skipped whole and not
    // shortened, since a shortened part would not match the stored checksum.
    if (length == 0 || length > kLargestWrite) return false;
    m_qwLastWrite = platform::uptimeMs();
    const int fb = m_Host.GetMonitorFb();
    if (IsConsoleTraceOn())
        LogMessage(fmt::sprintf("************************  [FB:%d]  ********************************", fb));
    // The extra messages go out only ahead of the monitor's first part, and only while the host's
    // monitor value is nonzero. LoadStep sets that value to 0 at the end of a load.
    if (path == kMonitorPath && part == 0 && fb != 0) {
        if (IsConsoleTraceOn()) {
            const std::string text = fmt::sprintf("[ P:%d, ID:%d, FB:%d ]", 7, 9, fb);
            LogMessage("****************************************************************");
            LogMessage("RESEND SS " + text);
            LogMessage("****************************************************************");
        }
        // The first two channel strips' states go again before the monitor's.
        for (int again = 0; again < 2; ++again) {
            if (!IsPathPresent(again)) continue;
            const auto& first = m_Host.GetMixSetup().snapshotParts[static_cast<std::size_t>(again)][0];
            const std::size_t n = first[kDataBytes];
            if (n == 0 || n > kLargestWrite) continue;
            const PanelOfPath panel = PathToPanel(again);
            std::vector<std::uint8_t> message{0, ConsoleMessageType::Snapshot, static_cast<std::uint8_t>(panel.panelId),
                                              static_cast<std::uint8_t>(panel.panelType),
                                              static_cast<std::uint8_t>(panel.channel), 0, static_cast<std::uint8_t>(n)};
            message.insert(message.end(), first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n));
            // This resend does not touch m_Written, so an answer to it matches nothing and is
            // passed over; the load still waits for the monitor's part alone.
            m_Host.SendConsoleMessage(message);
        }
    }
    const PanelOfPath panel = PathToPanel(path);
    std::vector<std::uint8_t> message{0,
                                      ConsoleMessageType::Snapshot,
                                      static_cast<std::uint8_t>(panel.panelId),
                                      static_cast<std::uint8_t>(panel.panelType),
                                      static_cast<std::uint8_t>(panel.channel),
                                      static_cast<std::uint8_t>(part),
                                      static_cast<std::uint8_t>(length)};
    message.insert(message.end(), stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(length));
    m_Host.SendConsoleMessage(message);
    // Names the one part whose answer OnSnapshotData will accept, and the one Service reports when
    // no answer comes.
    m_Written = std::pair{path, part};
    return true;
}

// --- recall ---------------------------------------------------------------------------------------

void CSnapshotStore::SendRecallSelect(int path, bool open) {
    // For a strip the first byte is a channel bit: channel 3 gives 8, both on opening and on
    // closing. The monitor's channel number of 255 cannot be used as a shift, so its first byte is
    // just 1 or 0, like the second.
    const PanelOfPath panel = PathToPanel(path);
    const std::array<std::uint8_t, 2> data{
        static_cast<std::uint8_t>(path == kMonitorPath ? (open ? 1 : 0) : 1 << panel.channel),
        static_cast<std::uint8_t>(open ? 1 : 0)};
    m_Host.SendGenericCommand(panel.panelId, panel.panelType, PanelCommand::RecallSelect, data);
}

// Opens the recall of a path, or closes the open one when on is false or the path is -1. One path
// at most is open at a time.
void CSnapshotStore::SelectPath(int path, bool on) {
    if (on && path != -1) {
        if (path < 0 || path >= kPathCount) {
            // No strip has that number: the recall stays as it is.
            EngineEventLog().LogError(fmt::sprintf("Recall of path %d refused: paths are 0-68", path));
            return;
        }
        // The old path is closed before the new one is opened, or its panel would be left in
        // recall with nothing remembering to close it.
        if (m_nRecallPath != -1) {
            SendRecallSelect(m_nRecallPath, false);
            m_nRecallPath = -1;
        }
        m_nRetries = 0;
        m_bRecallReplied = false;
        // This also starts the timeout. If the pots do not come, Service ends the recall.
        RequestPart(path, kPotsPart);
        SendRecallSelect(path, true);
        m_nRecallPath = path;
        // A recall replaces a save or load in progress.
        m_nPath = -1;
        // With both halves of the cursor at -1, Step and LoadStep return at once, so nothing left
        // over from the replaced transfer can send more.
        m_nPart = -1;
        SetMode(enSSRecallMode);
        return;
    }
    SetMode(enSSIdle);
    if (m_nRecallPath != -1) {
        SendRecallSelect(m_nRecallPath, false);
        m_nRecallPath = -1;
    }
}

void CSnapshotStore::SendRecallRecord() {
    RecallSectionMessage record;
    record.strip = static_cast<std::uint8_t>(m_nRecallPath);
    std::copy_n(m_RecallBuffer.begin(), kDataBytes, record.values.begin());
    // The slot behind the data holds how many values are valid, so the screen can tell a real 0
    // from filler.
    record.validCount = m_RecallBuffer[kDataBytes];
    m_Host.SendToScreen(record.encode().span());
}

// Passes pots turned during a recall on to the screen, one event for each pot. Messages for a path
// other than the open one are dropped.
void CSnapshotStore::OnSingleRecall(const ConsoleMessage& message) {
    if (message.size() < 5 || m_nRecallPath == -1) return;
    int path = message.ByteAt(2);
    // The monitor reports itself as 9, its panel number, which is also the number of a channel
    // strip. The panel type tells the two apart.
    if (message.ByteAt(3) == enMonitor && path == 9) path = kMonitorPath;
    if (path != m_nRecallPath) return;
    const int count = message.ByteAt(4);
    for (int k = 0; k < count; ++k) {
        // Pairs of pot and value start at byte 5, so pair 2 lies at bytes 9 and 10. The count
        // comes from the message and may claim more pairs than it holds, hence the test below.
        const std::size_t at = 5 + 2 * static_cast<std::size_t>(k);
        if (at + 1 >= message.size()) break;  // the pairs the message holds, no more
        const int pot = message.ByteAt(at);
        const int value = message.ByteAt(at + 1);
        if (pot >= static_cast<int>(kRecallSectionValues)) {
            // The screen's recall section has 57 controls: a pot beyond them has nowhere to show.
            EngineEventLog().LogWarning(
                fmt::sprintf("Single Recall:Path:%d Pot:%d refused: pots are 0-%d", path, pot, kRecallSectionValues - 1));
            // Only this pair is dropped; the ones after it are still shown.
            continue;
        }
        if (IsConsoleTraceOn()) {
            const std::string line = fmt::sprintf("Single Recall:Path:%d Pot:%d val:%d\n", path, pot, value);
            TraceLine(line);
            EngineEventLog().LogInformation(line);
        }
        SendSnapshotEvent(5, {static_cast<std::uint8_t>(path), static_cast<std::uint8_t>(pot),
                              static_cast<std::uint8_t>(value), 0});
    }
}

// --- replies --------------------------------------------------------------------------------------

bool CSnapshotStore::OnSnapshotData(const ConsoleMessage& message) {
    // Seven bytes are the header, ending in the data length. The result is true when the reply was
    // put to use in the current mode.
    if (message.size() < 7) return false;
    int path = message.ByteAt(2);
    const int panelType = message.ByteAt(3);
    const int partType = message.ByteAt(5);
    const std::size_t length = message.ByteAt(6);
    if (panelType == enMonitor && path == 9) path = kMonitorPath;
    const bool panelTaken = panelType == enChannelBP || panelType == enRevAux || path == kMonitorPath;
    const bool partValid = (partType >= 0 && partType < 5) || partType == kSentChangedPart;
    // Path and length come from the wire and are checked before they serve as index and copy size.
    // A length above kDataBytes would overrun the recall buffer's length slot, and one longer than
    // the message would read past its end.
    if (path >= kPathCount || !partValid || length > kDataBytes || 7 + length > message.size()) {
        LogIfTracing(fmt::sprintf("Snapshot reply refused: Path:%d Part:%d Len:%d\n", path, partType,
                                  static_cast<int>(length)));
        return false;
    }
    const std::span<const std::uint8_t> data = message.bytes().subspan(7, length);
    // A reply of the sent-changed kind counts as part 0 when a load compares it with the part it
    // wrote. The save and idle modes pass the part type on as received.
    const int part = partType == kSentChangedPart ? 0 : partType;
    TraceIfTracing(fmt::sprintf("Received Snapshot: Path:%d TYPE: %s\n", path, PartTypeName(partType)));
    if (!panelTaken) return false;
    const std::string panelName = PanelTypeName(panelType);
    switch (m_nMode) {
        case enSSSave:
            LogIfTracing(fmt::sprintf("... SS Save: Chan:%d P:%s, Type: %s, Len:%d\n", path, panelName,
                                      PartTypeName(partType), static_cast<int>(length)));
            // A valid reply is offered to the mix setup even if it is not the one asked for, but
            // only the expected one moves the save on. Otherwise a late answer to a repeated
            // request would skip the part now being waited for.
            SetPart(path, partType, data);
            if (path == m_nPath && partType == m_nPart) {
                Step(true);
                return true;
            }
            return false;
        case enSSLoad: {
            // Only the answer to the part written last counts; a late one for a part given up
            // already is passed over.
            if (!m_Written || m_Written->first != path || m_Written->second != part) return false;
            const std::uint8_t stored = StoredChecksum(path, part);
            // A checksum answer is exactly one byte; a reply of any other length is compared as 0.
            const std::uint8_t console = length == 1 ? data[0] : 0;
            if (console == stored) {
                LogIfTracing(fmt::sprintf(
                    "... SS load CheckSum Chan:%d P:%s, Type: %s, INCheckSum:%d, StoreCheck Sum:%d\n", path,
                    panelName, PartTypeName(partType), console, stored));
                LoadStep();
                return true;
            }
            LogIfTracing(fmt::sprintf("... Check Sum FAIL INCheckSum:%d StoreCheck Sum:%d\n", console, stored));
            // LoadStep set the count to 0, so a first mismatch makes it 1 and the part is written
            // again; a second makes it 2 and the part is given up. An earlier timeout on the same
            // part counts too, leaving no rewrite after it.
            if (++m_nRetries < 2) {
                // Written once more; the transfer then goes on after it.
                m_nPath = path;
                m_nPart = part + 1;
                WritePart(path, part);
                return true;
            }
            GiveUp("checksum", path, part);
            LoadStep();
            return true;
        }
        case enSSRecallMode:
            if (path != m_nRecallPath) {
                LogIfTracing(fmt::sprintf("... SS RecallMode WRONG Chan:%d P:%s, Type: %s, Len:%d\n", path, panelName,
                                          PartTypeName(partType), static_cast<int>(length)));
                return false;
            }
            // Cleared first, or values of a longer earlier reply would remain behind a shorter
            // one.
            m_RecallBuffer.fill(0);
            std::ranges::copy(data, m_RecallBuffer.begin());
            m_RecallBuffer[kDataBytes] = static_cast<std::uint8_t>(length);
            SendRecallRecord();
            // Stops the recall timeout. The recall stays open, and further replies for this path
            // are still sent to the screen.
            m_bRecallReplied = true;
            LogIfTracing(fmt::sprintf("... SS RecallMode Chan:%d P:%s, Type: %s, Len:%d\n", path, panelName,
                                      PartTypeName(partType), static_cast<int>(length)));
            return true;
        case enSSIdle:
            // Answers to the idle poll end up here and keep the mix setup in step with the panels.
            return SetPart(path, partType, data);
        default:
            LogIfTracing(" ERROR ");
            // A mode without a case of its own, such as saving, drops the reply.
            return false;
    }
}

// --- service --------------------------------------------------------------------------------------

void CSnapshotStore::GiveUp(const char* what, int path, int part) {
    // Only counts and logs the loss. The caller must move the transfer on, so one silent panel
    // costs its parts but does not stop the rest.
    ++m_nGivenUp;
    EngineEventLog().LogWarning(fmt::sprintf("Snapshot %s: path %d part %s given up (%s)",
                                             m_nMode == enSSSave ? "save" : "load", path, PartTypeName(part), what));
}

void CSnapshotStore::Service() {
    // Done first, so that a finished write can turn the mode to idle and polling can resume in the
    // same pass.
    ServiceWrites();
    const std::uint64_t now = platform::uptimeMs();
    // Checked in whatever mode is current. The time is cleared before the calls so that the end of
    // a load is announced once, and the host is updated before the screen hears of it.
    if (m_qwLoadSettled && now >= *m_qwLoadSettled) {
        m_qwLoadSettled.reset();
        m_Host.UpdateAfterStoreLoad();
        SendStoreStatus(StoreMessage::kEnded);
    }
    switch (m_nMode) {
        case enSSSave:
            if (m_qwLastRequest && now - *m_qwLastRequest > m_dwTimeoutMs) {
                ++m_nSaveRetries;
                m_qwLastRequest = now;
                LogIfTracing(fmt::sprintf("save Snapshot Timeout: %d %d\n", m_nPath, m_nPart));
                // A part is asked for twice at most: the first timeout repeats the request, the
                // second gives the part up and steps on. Step sets the count back to 0 for the
                // next part.
                if (m_nSaveRetries >= 2) {
                    GiveUp("no answer", m_nPath, m_nPart);
                    Step(true);
                } else {
                    RequestPart(m_nPath, m_nPart);
                }
            }
            break;
        case enSSLoad:
            if (m_qwLastWrite && now - *m_qwLastWrite > m_dwTimeoutMs) {
                ++m_nRetries;
                m_qwLastWrite = now;
                LogIfTracing(fmt::sprintf("Load Snapshot Timeout: %d %d\n", m_nPath, m_nPart));
                // Unlike a save, a load sends nothing at its first timeout; it only waits once
                // more. A silent panel therefore holds up each part for about two timeouts.
                if (m_nRetries >= 2) {
                    if (m_Written) GiveUp("no answer", m_Written->first, m_Written->second);
                    // Forgotten before the next write, so a late answer to the part just given up
                    // cannot pass for an answer to another.
                    m_Written.reset();
                    LoadStep();
                }
            }
            break;
        case enSSRecallMode:
            if (!m_bRecallReplied && m_qwLastRequest && now - *m_qwLastRequest > m_dwTimeoutMs) {
                ++m_nRetries;
                m_qwLastRequest = now;
                LogIfTracing(fmt::sprintf("Recall Snapshot Timeout: %d\n", m_nRecallPath));
                // The recall request is not repeated; the first two timeouts only extend the wait,
                // and the third decides.
                if (m_nRetries < 3) break;
                if (m_Host.IsRecallLoopback()) {
                    m_bRecallReplied = true;
                    const std::size_t count = m_nRecallPath > 64 ? 15 : 12;
                    m_RecallBuffer.fill(0);
                    // In loopback no panel answers, so recognisable values are made up from path
                    // and index. Path 10 gives 41, 46 and so on up to 96 for its 12 values. The
                    // largest possible, path 68 at index 14, is 227 and still fits a byte.
                    for (std::size_t i = 0; i < count; ++i)
                        m_RecallBuffer[i] = static_cast<std::uint8_t>(5 * i + 2 * static_cast<std::size_t>(m_nRecallPath) + 21);
                    m_RecallBuffer[kDataBytes] = static_cast<std::uint8_t>(count);
                    SendRecallRecord();
                } else {
                    // The event must go first, because SelectPath sets the recall path it names to
                    // -1.
                    SendSnapshotEvent(6, {static_cast<std::uint8_t>(m_nRecallPath), 0xFF, 0, 0});
                    SelectPath(-1, false);
                }
            }
            break;
        case enSSIdle:
            // Nothing goes to the panels while they settle after a load.
            if (!m_qwLoadSettled && !m_Host.IsAutomationRunActive()) ServicePolling(now);
            break;
        default:
            break;
    }
}

// The uptime at which Service next has something to do: 0 means at once, the largest value means
// nothing is pending. It must follow the same conditions as Service, or the loop would sleep past
// a timeout or wake for nothing.
std::uint64_t CSnapshotStore::NextDue() const {
    constexpr std::uint64_t kNone = ~std::uint64_t{0};
    const auto after = [this](const std::optional<std::uint64_t>& last) {
        // Service acts only when more than the timeout has passed, hence the 1. With a last
        // request at 1000 and a timeout of 200, a call at 1200 would do nothing and one at 1201
        // acts.
        return last ? *last + m_dwTimeoutMs + 1 : kNone;
    };
    std::uint64_t due = m_qwLoadSettled.value_or(kNone);
    // The writer thread tells nobody when a store is written: looked at while one is.
    if (!m_Writing.empty()) due = std::min(due, platform::uptimeMs() + kWriteLookMs);
    switch (m_nMode) {
        case enSSSave:
            return std::min(due, after(m_qwLastRequest));
        case enSSLoad:
            return std::min(due, after(m_qwLastWrite));
        case enSSRecallMode:
            return !m_bRecallReplied ? std::min(due, after(m_qwLastRequest)) : due;
        case enSSIdle:
            if (m_qwLoadSettled || m_Host.IsAutomationRunActive()) return due;
            if (!m_qwLastPoll || m_PollList.empty()) return 0;
            // The same division as in ServicePolling, with 1 added because that comparison is
            // strict too.
            return *m_qwLastPoll + m_Host.GetKeepIntervalMs() / m_PollList.size() + 1;
        default:
            return due;
    }
}

// Asks for one entry of the poll list when its turn comes, spreading a whole round over the host's
// keep interval.
void CSnapshotStore::ServicePolling(std::uint64_t now) {
    // The list is built on the first poll and then kept, so a later change in the number of strips
    // does not alter it. The reverb/aux and monitor entries are added whatever that number is, so
    // the division below cannot meet a count of 0.
    if (m_PollList.empty()) {
        // Capped at 64 because the path numbers from there on belong to the reverb/aux strips.
        const int strips = std::clamp(m_Host.GetChannelStripCount(), 0, 64);
        for (int s = 0; s < strips; ++s) m_PollList.emplace_back(s, kSentChangedPart);
        for (int s = 64; s < 68; ++s) m_PollList.emplace_back(s, kSentChangedPart);
        for (int part : {0, 2, 3, 4}) m_PollList.emplace_back(kMonitorPath, part);
    }
    const auto count = static_cast<std::uint64_t>(m_PollList.size());
    // With 16 strips the list has 24 entries; a keep interval of 12000 ms then gives 500 ms
    // between requests.
    const std::uint64_t interval = m_Host.GetKeepIntervalMs() / count;
    if (m_qwLastPoll && now - *m_qwLastPoll <= interval) return;
    m_qwLastPoll = now;
    const auto [path, part] = m_PollList[static_cast<std::size_t>(m_nPollIndex)];
    const PanelOfPath panel = PathToPanel(path);
    // Sent without RequestPart, so the timeout clock of save and recall is left alone. A lost
    // answer is not repeated; the entry comes round again.
    SendRequest(panel.panelId, panel.panelType, panel.channel, part);
    m_nPollIndex = static_cast<std::int32_t>((static_cast<std::uint64_t>(m_nPollIndex) + 1) % count);
    // After a full round the mix is marked changed, so the default file is saved about once per
    // round and not after each answer.
    if (m_nPollIndex == 0) m_Host.SetMixChanged(true);
}

// --- to the screen --------------------------------------------------------------------------------

void CSnapshotStore::SendSnapshotEvent(std::int32_t subCode, std::array<std::uint8_t, 4> bytes) {
    // The sub-codes sent from here are 0 or 1 when a store was loaded, 0 when one was saved, 5 for
    // a single pot and 6 for a recall that got no answer.
    RecallCommandMessage record;
    record.action = subCode;
    record.data = bytes;
    m_Host.SendToScreen(record.encode().span());
}

void CSnapshotStore::RefuseLoad(std::string_view fileName, const std::string& cause, bool tellScreen) {
    const std::string line = "The store " + std::string(fileName) + " was not loaded: " + cause;
    if (!tellScreen) {
        // A console's first start: nothing is wrong, the default store follows.
        EngineEventLog().LogInformation(line);
        return;
    }
    EngineEventLog().LogError(line);
    SendRefusal(cause);
}

void CSnapshotStore::RefuseSave(std::string_view fileName, const std::string& cause) {
    EngineEventLog().LogError("The snapshot " + std::string(fileName) + " was not saved: " + cause);
    SendRefusal(cause);
}

// The cause travels in the message's path field. Zeros inside it become spaces, since one could
// pass for the end of the text, and the text is cut to the longest path the message allows.
void CSnapshotStore::SendRefusal(const std::string& cause) {
    StoreMessage refused;
    refused.action = StoreMessage::kRefused;
    refused.path = AnsiToWide(cause);
    std::replace(refused.path.begin(), refused.path.end(), u'\0', u' ');
    if (refused.path.size() > StoreMessage::kMaxPath) refused.path.resize(StoreMessage::kMaxPath);
    m_Host.SendToScreen(refused.encode().span());
}

// Uses the current store name, which suits the end of a load. A finished write passes its own name
// instead, because a newer request may have replaced the current one by then.
void CSnapshotStore::SendStoreStatus(StoreMessage::Status status) { SendStoreStatus(status, m_StoreName); }

void CSnapshotStore::SendStoreStatus(StoreMessage::Status status, std::string_view name) {
    StoreMessage store;
    store.action = status;
    store.path = AnsiToWide(name);
    if (store.path.size() > StoreMessage::kMaxPath) store.path.resize(StoreMessage::kMaxPath);
    m_Host.SendToScreen(store.encode().span());
}

}  // namespace korvane
