/*
 * Holds the groundwork of a firmware exchange: exclusive use, sending and reading over the two
 * console links, identifying a board, choosing its image and estimating the time left. An
 * identification takes the Exchange guard, switches bootloading mode on, sends a start message,
 * gathers the replies and switches the mode off again. Per-channel findings are left in m_Results
 * for the caller. The send and read helpers turn missing links and standard exceptions into false,
 * so callers handle one kind of failure. The time estimate keeps its state between calls and has
 * to be reset before a new run of progress.
 */
#include "deskengine/firmware/FirmwareUpdate.h"

#include <bit>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/firmware/FirmwareImageFiles.h"
#include "deskengine/firmware/FirmwareLinks.h"
#include "deskengine/firmware/FirmwareUpdateSink.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/Stopwatch.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// A board that keeps talking is not listened to for ever: the late replies of one exchange are
// a few per channel.
constexpr int kMaxAbsorbedReplies = 64;

}  // namespace

// --- the one exchange at a time ---------------------------------------------------------------

CFirmwareUpdate::Exchange::Exchange(CFirmwareUpdate& update) : m_Update(update) {
    // The owner is tested before the mutex, so a nested exchange on the same thread only raises
    // the depth. Another thread doesn't wait: try_lock fails at once, and its guard tests as not
    // held.
    const std::thread::id me = std::this_thread::get_id();
    if (update.m_ExchangeOwner.load() == me) {
        ++update.m_nExchangeDepth;
        m_bHeld = true;
        return;
    }
    if (!update.m_ExchangeMutex.try_lock()) return;
    update.m_ExchangeOwner = me;
    update.m_nExchangeDepth = 1;
    m_bHeld = true;
}

CFirmwareUpdate::Exchange::~Exchange() {
    if (!m_bHeld) return;
    if (--m_Update.m_nExchangeDepth == 0) {
        // The owner is cleared while the mutex is still held. Done after the unlock, it could wipe
        // out the ID that the next thread has just stored.
        m_Update.m_ExchangeOwner = std::thread::id{};
        m_Update.m_ExchangeMutex.unlock();
    }
}

// A snapshot only: the answer may be outdated by the time the caller uses it, so starting an
// exchange still needs the guard.
bool CFirmwareUpdate::IsExchangeRunning() const { return m_ExchangeOwner.load() != std::thread::id{}; }

CFirmwareUpdate::CFirmwareUpdate(FirmwareLinks& links, FirmwareUpdateSink& sink) : m_Links(links), m_Sink(sink) {}

// --- link helpers -----------------------------------------------------------------------------

CGenericCommunicationsDevice* CFirmwareUpdate::OpenToConsole() {
    CGenericCommunicationsDevice* link = m_Links.ToConsole();
    // Both links must exist, but only the sending one is tested for being open.
    if (link == nullptr || !link->IsOpen() || m_Links.FromConsole() == nullptr) return nullptr;
    return link;
}

int CFirmwareUpdate::LinksNotOpen() {
    // Undoes what a download has set up so far and returns the failure code, so that a caller can
    // return this call directly.
    m_Sink.SetStatus("Status: Failed to open COM port...");
    m_Sink.EnableProgramAndReset(true);
    m_Links.SetBootloadingMode(false);
    m_Sink.EnableWindow(true);
    return enUpdateFailed;
}

bool CFirmwareUpdate::SendStart(std::int32_t panelId, std::int32_t panelType, std::uint8_t command1,
                                std::uint8_t command2, std::int32_t device, std::int32_t mask) {
    CGenericCommunicationsDevice* link = m_Links.ToConsole();
    if (link == nullptr) return false;
    try {
        return SendFirmwareStart(*link, static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(panelType),
                                 command1, command2, static_cast<std::uint8_t>(device),
                                 static_cast<std::uint8_t>(mask));
    } catch (const std::exception&) {
        return false;
    }
}

bool CFirmwareUpdate::SendEnd(std::int32_t panelId, std::int32_t panelType, std::uint8_t endByte,
                              std::int32_t device, std::int32_t mask) {
    CGenericCommunicationsDevice* link = m_Links.ToConsole();
    if (link == nullptr) return false;
    try {
        return SendFirmwareEnd(*link, static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(panelType),
                               endByte, static_cast<std::uint8_t>(device), static_cast<std::uint8_t>(mask));
    } catch (const std::exception&) {
        return false;
    }
}

bool CFirmwareUpdate::SendData(std::uint8_t* message, int length) {
    CGenericCommunicationsDevice* link = m_Links.ToConsole();
    if (link == nullptr) return false;
    try {
        // Taken by Q2Con before the reply's time-out starts, as the start and end messages are.
        return SendMessageTaken(*link, message, length);
    } catch (const std::exception&) {
        return false;
    }
}

bool CFirmwareUpdate::ReadReply(FirmwareReply& reply, std::uint32_t timeoutMs) {
    CGenericCommunicationsDevice* link = m_Links.FromConsole();
    if (link == nullptr) return false;
    ConsoleMessage message;
    try {
        // After a time-out or an error the buffer is left as it was. A caller that goes on to test
        // it must have refilled it, or it may match an earlier reply.
        if (!TimedReadMessage(*link, message, timeoutMs)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (message.empty()) return false;
    reply.Take(message);
    return true;
}

void CFirmwareUpdate::Wait(std::uint32_t ms) { platform::sleepMs(ms); }

// --- identification ---------------------------------------------------------------------------

bool CFirmwareUpdate::IdentifyPanel(bool& bootMode, std::int32_t& version, std::int32_t panelType,
                                    std::int32_t panelId, std::int32_t& device, std::int32_t& mask) {
    Exchange exchange(*this);
    // A refused call leaves device, mask and the earlier per-channel results alone.
    if (!exchange) {
        m_Sink.SetStatus("Status: Another firmware exchange is running...");
        LogMessage("Check Panel refused: another firmware exchange is running");
        bootMode = false;
        version = 0;
        return false;
    }
    LogMessage("Check Panel");
    CStopwatch stopwatch("Check Panel", false);

    m_Results.Clear();
    // The number of channels asked for decides between two procedures below: one reply read
    // directly, or several gathered into slots.
    const int n = std::popcount(static_cast<std::uint8_t>(mask));
    // Switched on before the start message so that the replies are left to this code. It is
    // switched off near the end on both the success and the failure path.
    m_Links.SetBootloadingMode(true);
    version = 0;
    bootMode = false;
    bool result = false;
    FirmwareReply reply;
    ChannelSlots slots;

    if (OpenToConsole() == nullptr) {
        m_Sink.SetStatus("Status: Failed to open COM port...");
    } else {
        LogMessage(fmt::sprintf("Check panel Chan:%d Panel:%d Type:%d Adr:%d ", panelId, panelType, device, mask));
        // A failed send isn't tested here; it shows up as reads that time out.
        SendStart(panelId, panelType, enBL_ReadID.byte1, enBL_ReadID.byte2, device, mask);
        LogMessage(
            fmt::sprintf("Write Check panel Chan:%d Panel:%d Type:%d Adr:%d ", panelId, panelType, device, mask));

        FirmwareAddress request{panelId, panelType, device, mask};
        // Several channels may each answer with a message of their own, so up to nine reads are
        // allowed, one more than the eight channels. With no answer at all, this can take about
        // nine seconds.
        const int reads = n <= 1 ? 1 : 9;
        std::int32_t lastCode = device;
        for (int i = 0; i < reads; ++i) {
            // Byte 7 must equal the whole requested mask, so a reply for only some of the channels
            // doesn't end the loop.
            if (reply.Matches(cc_download_start, request)) break;
            // Clears the previous channel's reply, so that a time-out or a short message can't
            // make it count again.
            if (n > 1) reply.Refill();
            LogMessage("ReadTag -> enBL_ReadID");
            if (!ReadReply(reply, 1000)) {
                LogValue("Failed to read ReadID", slots.Union());
                continue;
            }
            LogMessage(fmt::sprintf("..DONE Ch:%d, P:%d, Type:%d, Adr:%d, Tag:%d, bf0:%d bf1:%d", reply[2], reply[3],
                                    reply[6], reply[7], reply[1], reply[4], reply[5]));
            if (n > 1 && slots.Gather(reply, cc_download_start, request, true)) lastCode = reply.Device();
        }
        if (n > 1) {
            // Builds one reply that stands for all channels that answered, so that the match test
            // below serves both procedures. If 0x0F was asked and channels 0 and 2 answered,
            // request, reply and mask all become 0x05.
            if (slots.Union() != 0) {
                mask = slots.Union();
                request.mask = mask;
                reply[0] = 1;
                reply[1] = cc_download_start;
                reply[2] = request.IdByte();
                reply[3] = request.TypeByte();
                reply[6] = static_cast<std::uint8_t>(lastCode);
                reply[7] = static_cast<std::uint8_t>(mask);
            } else {
                // More than one channel was asked for, so the requested mask isn't 0 and this
                // makes the match fail.
                reply[7] = 0;
            }
        }

        if (reply.Matches(cc_download_start, request)) {
            // A single channel in its boot loader is enough to put the whole group in boot mode.
            bootMode = n > 1 ? slots.AnyShows(static_cast<std::uint8_t>(mask), kStatusBootLoader)
                             : reply.Status2() == kStatusBootLoader;
            LogMessage(fmt::sprintf("Dev Found:%d  BootMode:%d", 1, bootMode ? 1 : 0));
            result = true;
            // The caller gets the code the board reported, which may be another member of the
            // family it asked for.
            device = reply.Device();
            if (n > 1) {
                const auto answered = static_cast<std::uint8_t>(mask);
                std::string versions;
                int common = -1;
                bool same = true;
                for (int k = 0; k < ChannelSlots::kChannels; ++k) {
                    const bool in = ((answered >> k) & 1) != 0;
                    const std::uint8_t v = in ? slots.Slot(k).Version() : 0;
                    m_Results.channelVersions[static_cast<std::size_t>(k)] = v;
                    versions += fmt::sprintf("V: %d, ", in ? v : 65535);
                    if (!in) continue;
                    if (common < 0) common = v;
                    else if (common != v) same = false;
                }
                // One version counts for the group only if all channels that answered agree: 41,
                // 41 gives 41, while 41, 40 gives 0. Silent channels are ignored here, though
                // their entry in the results is 0.
                version = same && common >= 0 ? common : 0;
                if (IsConsoleTraceOn()) LogMessage(versions);
                const bool channel = device == 2 || device == 34;
                if (channel || IsMezzanineDevice(device)) {
                    auto& parts = channel ? m_Results.channelParts : m_Results.mezzanineParts;
                    std::string texts;
                    int first = -1;
                    bool samePart = true;
                    for (int k = 0; k < ChannelSlots::kChannels; ++k) {
                        const bool in = ((answered >> k) & 1) != 0;
                        // The part is derived from each channel's own reported code. A silent
                        // channel stores 0 and takes no part in the comparison.
                        const int part = in ? PartIndexOf(device, slots.Slot(k).Device()) : 0;
                        parts[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(part);
                        texts += fmt::sprintf("PIC: %d, ", in ? part : 65535);
                        if (!in) continue;
                        if (first < 0) first = part;
                        else if (first != part) samePart = false;
                    }
                    if (IsConsoleTraceOn()) LogMessage(texts);
                    (channel ? m_Results.channelSamePart : m_Results.mezzanineSamePart) = samePart;
                }
            } else {
                version = reply.Version();
            }
        } else {
            LogMessage("Device Not Found...\n");
            // An empty mask tells the caller that nobody answered. A single channel of another
            // device keeps its mask, so there the return value has to be used.
            if (n > 1 || IsMezzanineDevice(device)) mask = 0;
            version = 0;
        }
    }

    m_Links.SetBootloadingMode(false);
    LogMessage(stopwatch.Stop());
    return result;
}

void CFirmwareUpdate::AbsorbFromMux(std::int32_t panelId, std::int32_t panelType, std::int32_t device,
                                    std::int32_t mask, FirmwareReply& reply) {
    LogMessage("AbsorbFromMux");
    for (int i = 0; i < kMaxAbsorbedReplies; ++i) {
        // Asks for one more pending reply each time round and stops at the first read that brings
        // nothing. The buffer then still holds the last reply taken.
        SendStart(panelId, panelType, enBL_ReadAgain.byte1, enBL_ReadAgain.byte2, device, mask);
        const bool read = ReadReply(reply, 1000);
        LogMessage(fmt::sprintf("enBL_ReadAgain: read:%d tag:%d 1:%d 2:%d", read ? 1 : 0, reply[1], reply[4],
                                reply[5]));
        if (!read) break;
    }
    LogMessage("**END**AbsorbFromMux");
}

// --- image files ------------------------------------------------------------------------------

int CFirmwareUpdate::FindFirmwareFile(std::uint8_t panelId, std::uint8_t device) {
    std::string path = FirmwareImageFiles::ImagePath(panelId, device);
    // A file that can't be opened counts as none: the stored and displayed path become empty and
    // the returned length is 0.
    if (!path.empty() && !FirmwareImageFiles::CanOpen(path)) path.clear();
    m_strSelectedImagePath = path;
    m_Sink.ShowSelectedFile(path);
    return static_cast<int>(path.size());
}

// --- progress ---------------------------------------------------------------------------------

void CFirmwareUpdate::ResetTimeLeft() {
    // A rate of 0 means that nothing has been measured yet, which keeps the time text blank until
    // the first whole percent is reached.
    m_nMsPerPercent = 0;
    m_nNextPercent = 1;
    m_bStepTaken = false;
    m_dwStepStart = platform::tickCount();
}

std::string CFirmwareUpdate::TimeLeftText(double percent) {
    // The time between two whole-percent steps is the rate for the rest. If the first step comes
    // at 1.2 percent after 3000 ms, 98.8 percent remain, about 296 seconds: "Time 4:56 left ".
    if (percent >= 1 && percent >= m_nNextPercent) {
        m_bStepTaken = true;
        m_nNextPercent = std::min(m_nNextPercent + 1, 100);
    }
    if (m_bStepTaken) {
        const std::uint32_t now = platform::tickCount();
        m_nMsPerPercent = static_cast<std::int32_t>(now - m_dwStepStart);
        m_bStepTaken = false;
        m_dwStepStart = now;
    }
    const auto remaining = static_cast<long long>(m_nMsPerPercent * (100.0 - percent));
    const long long seconds = (remaining / 1000) % 60;
    const long long minutes = (remaining / 60000) % 60;
    // Blanks as wide as a text hide a missing estimate early on. From 90 percent a remaining 0:00
    // is believable and is shown.
    if (seconds == 0 && minutes == 0 && percent < 90) return std::string(23, ' ');
    return fmt::sprintf("Time %d:%.2d left ", minutes, seconds);
}

void CFirmwareUpdate::ShowProgress(double percent) {
    m_Sink.SetTimeText(TimeLeftText(percent) + fmt::sprintf(" [%.1f%%]", percent));
    // The bar takes whole percents rounded down, so 99.9 shows as 99 there and in full in the
    // text.
    m_Sink.SetPanelProgress(static_cast<int>(percent));
}

std::string CFirmwareUpdate::ResultStatus(std::string_view text, double percent) const {
    return std::string(text) + fmt::sprintf(" [%.1f %%]", percent);
}

}  // namespace korvane
