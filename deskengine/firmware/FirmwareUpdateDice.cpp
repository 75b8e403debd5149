// UpdateDICE: a binary image into the converter board or an FPGA, in acknowledged blocks of 52
// bytes, announced by a plain download start and closed by an end message that carries the
// version this software's image holds; the board must then report that version.

#include <algorithm>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "deskengine/firmware/FirmwareDataMessage.h"
#include "deskengine/firmware/FirmwareImageFiles.h"
#include "deskengine/firmware/FirmwareLinks.h"
#include "deskengine/firmware/FirmwareUpdate.h"
#include "deskengine/firmware/FirmwareUpdateSink.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

int CFirmwareUpdate::UpdateDICE(const std::string& imagePath, std::int32_t panelType, std::int32_t panelId,
                                std::int32_t device, std::int32_t mask) {
    // Taken before the window and the bootloading mode are touched, so a refused call leaves both
    // as the running exchange set them. For the same reason the refusal returns directly and not
    // through end, which would switch the mode off.
    Exchange exchange(*this);
    if (!exchange) {
        m_Sink.SetStatus("Status: Another firmware exchange is running...");
        LogMessage("Download refused: another firmware exchange is running");
        return enUpdateFailed;
    }

    m_Sink.EnableWindow(false);
    LogMessage("In Function 'UpdateDICE'");
    m_Links.SetBootloadingMode(true);
    FirmwareReply reply;
    m_Sink.SetStatus("Initialising Firmware Update...");

    const FirmwareAddress request{panelId, panelType, device, mask};
    bool imageMissing = false;
    bool found = false;
    bool carryOn = true;
    bool confirmed = false;
    double lastPercent = 0;

    // The order of the tests matters: found is still false when the image is missing, and
    // confirmed stays false until the last step, so the earlier causes must be tested first to be
    // reported as themselves.
    auto end = [&]() {
        m_Sink.EnableProgramAndReset(true);
        m_Links.SetBootloadingMode(false);
        int result;
        std::string_view text;
        if (imageMissing) {
            result = enUpdateFileMissing;
            text = "Cannot find panel firmware file!";
        } else if (!found) {
            result = enUpdateNoResponse;
            text = "Could not connect/find panel!";
        } else if (!carryOn || !confirmed) {
            result = enUpdateFailed;
            text = "Update Failed!";
        } else {
            result = enUpdateSuccessful;
            text = "Update Successful!";
        }
        m_Sink.SetStatus(ResultStatus(text, lastPercent));
        m_Sink.EnableWindow(true);
        return result;
    };

    // end would report a missing answer here, since found is still false; LinksNotOpen gives a
    // failed update instead.
    if (OpenToConsole() == nullptr) return LinksNotOpen();

    std::optional<std::vector<std::uint8_t>> image;
    if (!imagePath.empty()) image = FirmwareImageFiles::ReadBinaryImage(imagePath);
    if (!image) {
        imageMissing = true;
        return end();
    }
    // An empty image would end the download at once and tell the board to run what it does not have.
    if (image->empty()) {
        RefuseImage(imagePath, "the image is empty");
        imageMissing = true;
        return end();
    }

    m_Sink.SetPanelProgress(0);
    LogMessage("Download Start");

    // Announcing the download.
    if (!SendStart(panelId, panelType, enBL_DownloadStart.byte1, enBL_DownloadStart.byte2, device, mask))
        return end();
    reply[0] = 0;
    reply[7] = 0;
    // The start is sent once, then up to nine reads of one second each wait for the answer. The
    // match is tested before each read, so the first matching reply ends the wait.
    for (int i = 0; i < 9 && !reply.MatchesBoard(cc_download_start, request); ++i) {
        LogMessage("Initialising Firmware Update... cc_download_start");
        if (ReadReply(reply, 1000)) {
            LogMessage(fmt::sprintf("..DONE T:%d v:%d a:%d b:%d", reply[1], reply[8], reply[4], reply[5]));
        } else {
            LogMessage(fmt::sprintf("Failed to Receive cc_download_start (%d)", 9 - i));
        }
    }
    if (reply.MatchesBoard(cc_download_start, request)) {
        m_Sink.SetStatus(fmt::sprintf("%s: Version: %d", "Status: Panel found...", reply.Version()));
        found = true;
        LogMessage(fmt::sprintf("Dev Found:%d  ", 1));
    } else {
        m_Sink.SetStatus("Device Not found");
        LogMessage("Status: Error - Failed to Connect to Panel!");
        m_Sink.SetStatus("Status: Error - Failed to Connect to Panel!");
        return end();
    }

    // Writing the image.
    m_Sink.SetPanelProgress(0);
    m_Sink.ShowTimeText(true);
    m_Sink.SetTimeText("");
    m_Sink.SetStatus("Status: Please Wait!  Updating Firmware...");
    Wait(2000);
    // Started after the two-second pause, so that the pause does not count towards the time of the
    // first percent.
    ResetTimeLeft();
    LogMessage("********* DOWNLOAD START ***********");
    const std::size_t length = image->size();
    std::size_t position = 0;
    // Each block is sent once and must be acknowledged before the next goes out. An image of 120
    // bytes goes as 52, 52 and 16 bytes; the message length stays the same for the short last
    // block.
    while (carryOn && position < length) {
        const std::size_t count = std::min<std::size_t>(FirmwareDataMessage::kDiceBlockSize, length - position);
        FirmwareDataMessage message =
            FirmwareDataMessage::Dice(request, std::span<const std::uint8_t>(image->data() + position, count));
        if (!SendData(message.bytes().data(), FirmwareDataMessage::kDiceMessageLength)) {
            carryOn = false;
        } else {
            // The match below also runs after a read that brought nothing, so the reply is
            // refilled first to keep the previous block's acknowledgement from counting for this
            // one.
            reply.Refill();
            bool acked = false;
            // Up to five rounds. When the two-second read brings nothing, AbsorbFromMux collects
            // late replies and leaves the last one in reply, so the same match serves both ways. A
            // checksum error or a foreign answer only uses up a round.
            for (int r = 0; r < 5 && !acked; ++r) {
                if (!ReadReply(reply, 2000)) {
                    LogMessage("READ ERROR");
                    AbsorbFromMux(panelId, panelType, device, mask, reply);
                }
                if (reply.MatchesBoard(cc_block_ack, request)) {
                    acked = true;
                } else if (reply.Tag() == cc_block_ack) {
                    // Another panel's or one channel's acknowledgement: no wrong answer, the wait goes on.
                } else if (reply.Tag() == cc_block_checksum_error) {
                    m_Sink.SetStatus("Download checksum error. Continuing update)");
                } else {
                    m_Sink.SetStatus("Incorrect response from panel(s). Continuing update");
                }
            }
            if (!acked) carryOn = false;
        }
        // Advanced even when the block failed, so the percentage in a failure status includes the
        // block that was not acknowledged.
        position += count;
        // After the first 52 of 120 bytes this gives 43.3; the end is set to exactly 100.
        lastPercent = position >= length ? 100.0 : static_cast<double>(position) / static_cast<double>(length) * 100.0;
        ShowProgress(lastPercent);
        Wait(5);
    }
    LogMessage("********* FINSIHED *********");
    m_Sink.SetTimeText("");
    m_Sink.ShowTimeText(false);
    if (!carryOn) return end();

    // Ending the download.
    m_Sink.SetStatus("Status: Please Wait!  Finishing Download");
    LogMessage("Sending cd_fw_download_end...");
    // The end message has one byte for the version, and the board's report is compared with that
    // same byte below.
    const auto version = static_cast<std::uint8_t>(CurrentVersionOf(device));
    SendEnd(panelId, panelType, version, device, mask);
    // Steps of 100 ms: 11 seconds for the jog board FPGA, 70 seconds otherwise. The bar takes
    // whole percents, so step 350 of 700 shows 50.
    const int steps = device == enFwJogBoardFpga ? 110 : 700;
    for (int s = 1; s <= steps; ++s) {
        Wait(100);
        m_Sink.SetPanelProgress(s * 100 / steps);
    }
    // Asks up to ten times. A matching reply ends the asking whatever version it carries; a query
    // that could not be sent moves straight on to the next try.
    for (int t = 0; t < 10; ++t) {
        if (!SendStart(panelId, panelType, enBL_ReadID.byte1, enBL_ReadID.byte2, device, mask)) continue;
        Wait(1000);
        reply.RefillWithVersion();
        if (ReadReply(reply, 3000)) {
            LogMessage(fmt::sprintf("end:..DONE T:%d v:%d a:%d b:%d", reply[1], reply[8], reply[4], reply[5]));
        } else {
            AbsorbFromMux(panelId, panelType, device, mask, reply);
        }
        if (reply.MatchesBoard(cc_download_start, request)) break;
        LogMessage("Still wating to end...");
        Wait(10);
    }
    // An answer alone is not success: a board that reports a version other than the one sent ends
    // as a failed update.
    confirmed = reply.MatchesBoard(cc_download_start, request) && reply.Version() == version;
    return end();
}

}  // namespace korvane
