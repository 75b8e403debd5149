// The HEX downloads: UpdateFirmware (PIC boot loaders) and UpdateFirmware32 (PIC32 boot loaders)
// share one exchange (identify, enter the boot loader, erase, send the records, end, check the
// application, reset the backplane); pic32 selects the PIC32 message and the counts in which the
// PIC32 boot loader differs.

#include <bit>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "deskengine/firmware/FirmwareDataMessage.h"
#include "deskengine/firmware/FirmwareImageFiles.h"
#include "deskengine/firmware/FirmwareLinks.h"
#include "deskengine/firmware/FirmwareUpdate.h"
#include "deskengine/firmware/FirmwareUpdateSink.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {

// Lowest address sent to a board with a flash window; the matching end from FlashEnd is exclusive,
// so 0x1D100000 is already outside a window that ends there.
constexpr std::uint32_t kFlashStart = 0x1D000000;

// The PIC32 channel, mezzanine and reverb boards take only the data records inside their flash.
bool HasFlashWindow(std::int32_t device) { return device >= 34 && device <= 37; }

// Finds the window's end from the part name of the device: entry 9 for device 37, entry 4 for 34
// to 36. A PIC32MZ1024 gets 1 MB above kFlashStart, other parts 2 MB. The caller asks only for
// devices that pass HasFlashWindow, so entry 0 is not reached from there.
std::uint32_t FlashEnd(std::int32_t device) {
    const int part = device == 37 ? 9 : (device >= 34 && device <= 36 ? 4 : 0);
    return Pic32PartNames[part].find("PIC32MZ1024") != std::string_view::npos ? 0x1D100000 : 0x1D200000;
}

// The device codes accepted as a backplane's answer after a PIC32 download; the reset check at the
// end uses it on top of the family test.
bool IsBackplaneCode(std::int32_t code) { return code == 9 || code == 11 || code == 15 || code == 22; }

}  // namespace

// Only reports the refusal. The caller must still end the download, through end with imageMissing
// set or through FinishWithoutImage.
void CFirmwareUpdate::RefuseImage(const std::string& path, const std::string& reason) {
    const std::string line = fmt::format("Firmware image refused, nothing was written: {}: {}", path, reason);
    LogMessage(line);
    m_Sink.AddLogLine(line, 2, false);
}

// Closes a download whose replacement image, chosen after the identification, is missing or
// refused. Nothing has been erased by then, so the board keeps its firmware. It takes the same
// closing steps as end with imageMissing set, at 0 percent.
int CFirmwareUpdate::FinishWithoutImage() {
    m_Sink.EnableProgramAndReset(true);
    m_Links.SetBootloadingMode(false);
    Wait(1000);
    m_Sink.SetStatus(ResultStatus("Cannot find panel firmware file!", 0.0));
    m_Sink.EnableWindow(true);
    return enUpdateFileMissing;
}

int CFirmwareUpdate::UpdateFirmware(const std::string& imagePath, std::int32_t panelType, std::int32_t panelId,
                                    std::int32_t device, std::int32_t mask) {
    return RunHexDownload(imagePath, panelType, panelId, device, mask, false);
}

// Also entered from inside UpdateFirmware when the identified board turns out to be a PIC32 one;
// the exchange hold is then nested on the same thread and goes through.
int CFirmwareUpdate::UpdateFirmware32(const std::string& imagePath, std::int32_t panelType, std::int32_t panelId,
                                      std::int32_t device, std::int32_t mask) {
    return RunHexDownload(imagePath, panelType, panelId, device, mask, true);
}

// Runs the stages in order, each gated by carryOn, so a failure skips the later download stages
// but still reaches the backplane stage and end. device keeps the code the caller asked for, while
// request.device may be narrowed to the code the board reports; messages after the identification
// carry the narrowed one.
int CFirmwareUpdate::RunHexDownload(const std::string& imagePath, std::int32_t panelType, std::int32_t panelId,
                                    std::int32_t device, std::int32_t mask, bool pic32) {
    // Declared first so that it is released last, after end has switched the bootloading mode off
    // and given the window back.
    Exchange exchange(*this);
    if (!exchange) {
        m_Sink.SetStatus("Status: Another firmware exchange is running...");
        LogMessage("Download refused: another firmware exchange is running");
        return enUpdateFailed;
    }

    // Set-up.
    m_Sink.EnableWindow(false);
    LogMessage(pic32 ? "In Function 'UpdateFirmware32'" : "In Function 'UpdateFirmware'");
    m_Links.SetBootloadingMode(true);
    FirmwareReply reply;
    ChannelSlots slots;
    m_Sink.SetStatus("Initialising Firmware Update...");

    FirmwareAddress request{panelId, panelType, device, mask};
    const auto maskByte = static_cast<std::uint8_t>(mask);
    // The number of channels asked selects between two ways of judging replies. Mask 0x04 or 0
    // gives at most 1, and a single reply decides; mask 0x05 gives 2, and slots collects the
    // status of each channel until all of them agree.
    const int n = std::popcount(maskByte);
    bool found = false;
    bool boot = false;
    bool carryOn = true;
    bool imageMissing = false;
    bool oldMeters = false;
    bool backplaneNeeded = false;
    bool backplaneDone = false;
    double lastPercent = 0;

    // The first true cause wins, so the order is part of the result. Old meters come before found
    // because they are detected before found is set. A backplane that did not answer outranks a
    // board left in its boot loader: the code names the backplane, while the text still follows
    // boot.
    auto end = [&]() {
        m_Sink.EnableProgramAndReset(true);
        m_Links.SetBootloadingMode(false);
        Wait(1000);
        int result;
        std::string_view text;
        if (imageMissing) {
            result = enUpdateFileMissing;
            text = "Cannot find panel firmware file!";
        } else if (oldMeters) {
            result = enUpdateMetersCannotUpdate;
            text = "This version of meters cannot be updated!";
        } else if (!found) {
            result = enUpdateNoResponse;
            text = "Could not connect/find panel!";
        } else if (!carryOn) {
            result = enUpdateFailed;
            text = "Update Failed!";
        } else if (backplaneNeeded && !backplaneDone) {
            result = enUpdateBackplaneResetFailed;
            text = boot ? "Update Failed! Panel(s) still in Program/Boot Mode!" : "Update Successful!";
        } else if (boot) {
            result = enUpdateBootModeError;
            text = "Update Failed! Panel(s) still in Program/Boot Mode!";
        } else {
            result = enUpdateSuccessful;
            text = "Update Successful!";
        }
        m_Sink.SetStatus(ResultStatus(text, lastPercent));
        m_Sink.EnableWindow(true);
        return result;
    };

    if (OpenToConsole() == nullptr) return LinksNotOpen();

    // The whole image is read and checked before the board is asked anything: a board is never
    // erased for an image that cannot be written whole.
    std::optional<HexImage> image;
    if (!imagePath.empty()) image = FirmwareImageFiles::ReadTextImage(imagePath);
    if (!image) {
        imageMissing = true;
        return end();
    }
    if (const std::string reason = image->Validate(); !reason.empty()) {
        RefuseImage(imagePath, reason);
        imageMissing = true;
        return end();
    }

    m_Sink.SetPanelProgress(0);
    LogMessage("Download Start");
    LogMessage(fmt::sprintf("DW Start Chan:%d Panel:%d T:%d Adr:%d ", panelId, panelType, device, mask));

    // Identification.
    if (!SendStart(panelId, panelType, enBL_ReadID.byte1, enBL_ReadID.byte2, device, mask)) return end();
    // Taken from the caller's device code, not the narrowed one. After a hand-over to
    // UpdateFirmware32 the inner run sets its own flag from the reported code, and only that run
    // reaches the backplane stage.
    backplaneNeeded = device == 2 || device == 34 || device == 3 || device == 36;
    const bool mezzanine = IsMezzanineDevice(device);
    // Reads of one second each, all waiting on the single query sent above; a mezzanine board gets
    // 29 of them, others 9.
    const int idReads = mezzanine ? 29 : 9;
    for (int i = 0; i < idReads; ++i) {
        // Tested before each read, so a match made by the last read is picked up by the check
        // after the loop.
        if (reply.MatchesExactly(cc_download_start, request)) break;
        LogMessage("enBL_ReadID");
        if (n > 1) reply.Refill();
        if (!ReadReply(reply, 1000) || reply.Tag() != cc_download_start) {
            LogMessage("Failed to read ReadID");
            continue;
        }
        if (pic32) {
            LogMessage(fmt::sprintf("..DONE T:%d a:%d b:%d", reply[1], reply[4], reply[5]));
        } else {
            LogMessage(fmt::sprintf("..DONE Chan:%d nDx:%d Type:%d T:%d a:%d b:%d", reply[2], reply[7], reply[6],
                                    reply[1], reply[4], reply[5]));
            const std::int32_t code = reply.Device();
            // The board belongs to the family asked for but reports a more specific code. For a
            // PIC32 or AltPIC board the request takes that code over, so that the exact matches
            // that follow compare with what the board really sends and the right image can be
            // chosen below.
            if (reply.FromPanel(request) && FamilyOf(code) == request.device && code != request.device) {
                if (IsPic32Device(code)) request.device = code;
                if (IsAltPicDevice(code)) {
                    LogMessage("*** AltPIC[] Meters 47Q10 (enBL_ReadID) ***");
                    request.device = code;
                }
            }
            // Meters that report version 1 cannot be updated; stopping here ends the download
            // before any boot loader or erase command is sent.
            if (reply.FromPanel(request) && code == enFwMeters && request.device == enFwMeters &&
                reply.Version() == 1) {
                oldMeters = true;
                break;
            }
        }
        if (n > 1) slots.Gather(reply, cc_download_start, request, false);
    }

    if (oldMeters) {
        LogMessage("Status: Error - Cannot update these type of meters!");
        m_Sink.SetStatus("Status: Error - Cannot update these type of meters!");
        carryOn = false;
        return end();
    }

    if (reply.MatchesExactly(cc_download_start, request)) {
        // Only the PIC run hands over, so the PIC32 run cannot hand over again. Panel, type,
        // device and mask come from the reply, and the inner run does its own closing steps; its
        // result is returned directly so that end does not repeat them.
        if (!pic32 && IsPic32Device(request.device)) {
            // A PIC32 board: its own image, its own boot loader.
            image.reset();
            if (FindFirmwareFile(reply.PanelId(), reply.Device()) == 0) return FinishWithoutImage();
            // The path is passed by reference to the stored selection. This holds because the
            // PIC32 run skips both image searches in this function and so does not replace the
            // string it is reading.
            return UpdateFirmware32(m_strSelectedImagePath, reply.PanelType(), reply.PanelId(), reply.Device(),
                                    reply.Mask());
        }
        // An AltPIC board stays in this run and only swaps the image. The check made at the start
        // was on the caller's file, so the new one is validated as well before anything is erased.
        if (!pic32 && IsAltPicDevice(request.device)) {
            LogMessage("*** AltPIC[] Meters 47Q10 ***");
            image.reset();
            if (FindFirmwareFile(reply.PanelId(), reply.Device()) == 0) return FinishWithoutImage();
            image = FirmwareImageFiles::ReadTextImageAlt(m_strSelectedImagePath);
            if (!image) return FinishWithoutImage();
            if (const std::string reason = image->Validate(); !reason.empty()) {
                RefuseImage(m_strSelectedImagePath, reason);
                return FinishWithoutImage();
            }
        }
        m_Sink.SetStatus(fmt::sprintf("%s: Version: %d", "Status: Panel found...", reply.Version()));
        // With several channels, boot is true only when all of them are in the boot loader; if one
        // still runs its application, the entry command goes out to all the channels asked.
        boot = n <= 1 ? reply.Status2() == kStatusBootLoader : slots.AllShow(maskByte, kStatusBootLoader);
        found = true;
        LogMessage(fmt::sprintf("Dev Found:%d  BootMode:%d", 1, boot ? 1 : 0));
    } else {
        m_Sink.SetStatus("Device Not found");
    }
    // No return here: carryOn skips the download stages, but a backplane that is needed is still
    // asked before end reports the missing answer.
    if (!found) {
        LogMessage("Status: Error - Failed to Connect to Panel!");
        m_Sink.SetStatus("Status: Error - Failed to Connect to Panel!");
        carryOn = false;
    }
    if (pic32 && found && boot) LogMessage("Already In Boot Mode");

    auto traceReply = [&](std::string_view head) {
        if (pic32) {
            LogMessage(fmt::sprintf("%s Ch:%d Ty:%d Ad:%d, T:%d a:%d b:%d", head, reply[2], reply[6], reply[7],
                                    reply[1], reply[4], reply[5]));
        } else {
            LogMessage(fmt::sprintf("%s T:%d a:%d b:%d", head, reply[1], reply[4], reply[5]));
        }
    };

    // Entering the boot loader.
    if (carryOn && !boot) {
        m_Sink.SetStatus("Status: Please Wait!  Entering Boot Mode...");
        Wait(50);
        LogMessage("Not in Boot Mode -> enBL_OpCode");
        if (!SendStart(panelId, panelType, enBL_OpCode.byte1, enBL_OpCode.byte2, request.device, mask)) {
            carryOn = false;
        } else {
            Wait(3000);
            // Drops the statuses gathered during identification, so that only replies sent after
            // the entry command count.
            slots.Clear();
            // Each try sends a new query and reads several replies to it. A PIC32 mezzanine board
            // gets up to 29 tries of 9 reads, others 7 tries of 4; a read that times out ends the
            // try early and the board is asked again.
            const int tries = pic32 && mezzanine ? 29 : 7;
            const int reads = pic32 && mezzanine ? 9 : 4;
            for (int t = 0; t < tries && !boot; ++t) {
                Wait(10);
                LogMessage("enBL_ReadID");
                if (!SendStart(panelId, panelType, enBL_ReadID.byte1, enBL_ReadID.byte2, request.device, mask))
                    continue;
                for (int r = 0; r < reads && !boot; ++r) {
                    reply.Refill();
                    if (!ReadReply(reply, 1000)) break;
                    if (!pic32 && reply.Tag() != cc_download_start) break;
                    traceReply("..DONE");
                    if (n <= 1) {
                        if (reply.MatchesExactly(cc_download_start, request))
                            boot = reply.Status2() == kStatusBootLoader;
                    } else {
                        // slots is not cleared between tries, so channels may answer in different
                        // tries and still add up to a full set.
                        slots.Gather(reply, cc_download_start, request, false);
                        boot = slots.AllShow(maskByte, kStatusBootLoader);
                    }
                    if (boot) LogMessage("In Boot Mode");
                }
            }
            // From here on carryOn implies boot: the erase and write stages run only with the
            // board in its boot loader, and the check after the download can wait for boot to turn
            // false.
            if (!boot) carryOn = false;
        }
    }

    // Erasing.
    if (carryOn) {
        Wait(5000);
        LogMessage("In Boot Mode -> enBL_ErasePIC");
        if (!SendStart(panelId, panelType, enBL_ErasePIC.byte1, enBL_ErasePIC.byte2, request.device, mask)) {
            carryOn = false;
        } else {
            m_Sink.SetStatus("Status: Please Wait!  Erasing Program Memory...");
            Wait(100);
            reply.Refill();
            // Clears the boot loader statuses, so that a channel counts as erased only once it has
            // reported so itself.
            slots.Clear();
            // The erase command is sent once; these rounds only wait for its report. PIC32 boards
            // other than mezzanines get 14 rounds, the rest 99.
            const int waits = pic32 && !mezzanine ? 14 : 99;
            bool erased = false;
            // Rounds left, used only in the PIC32 trace: an erase reported in the third of 14
            // rounds logs 11, since the successful round is counted too.
            int left = waits;
            for (int w = 0; w < waits && !erased; ++w, --left) {
                reply.Refill();
                // The first round, and every round with several channels, reads one reply for up
                // to two seconds. Later rounds for a single board go through AbsorbFromMux, which
                // reads until a second passes without a reply and leaves the last one for the test
                // below.
                if (w == 0 || n > 1) {
                    if (!ReadReply(reply, 2000)) {
                        LogMessage("NOT READ -> enBL_ErasePIC");
                        continue;
                    }
                } else {
                    AbsorbFromMux(panelId, panelType, request.device, mask, reply);
                }
                traceReply("..DONE");
                // An exact match is not enough, because the same reply type also answers the
                // identification; the status must say erased, with several channels for each of
                // them.
                if (n <= 1) {
                    erased = reply.MatchesExactly(cc_download_start, request) && reply.Status2() == kStatusErased;
                } else {
                    slots.Gather(reply, cc_download_start, request, false);
                    erased = reply.MatchesExactly(cc_download_start, request) &&
                             slots.AllShow(maskByte, kStatusErased);
                }
            }
            if (erased) {
                LogMessage("Device Found");
            } else {
                if (pic32 && n > 1) {
                    for (int k = 0; k < ChannelSlots::kChannels; ++k) {
                        if (slots.StatusOf(k) != kStatusErased) LogMessage(fmt::format("***Device NOT Found {}", k + 1));
                    }
                } else {
                    LogMessage("***Device NOT Found");
                }
                carryOn = false;
            }
            if (pic32) LogMessage(fmt::sprintf("downloadattempts after Erase PIC: %d", left));
        }
    }

    // Writing the image.
    if (carryOn) {
        LogMessage("Erase Succeeded");
        m_Sink.SetPanelProgress(0);
        m_Sink.ShowTimeText(true);
        m_Sink.SetTimeText("");
        m_Sink.SetStatus("Status: Please Wait!  Updating Program Memory...");
        Wait(2000);
        // Placed after the two-second pause, which would otherwise be measured as part of the
        // first percent.
        ResetTimeLeft();
        LogMessage("*********START");

        // NextHexRecord moves position forward, and the progress is computed from it. The two
        // extended bytes outlive a record on purpose: an extended address record applies to the
        // data records after it until the next one replaces it.
        std::size_t position = 0;
        std::uint8_t extendedHigh = 0;
        std::uint8_t extendedLow = 0;
        const double length = static_cast<double>(image->Length());
        // Reads of up to two seconds allowed for one record's acknowledgement: 2 for one board and
        // 10 for several channels, raised to 10 and 30 for a PIC32 mezzanine.
        int ackReads = n > 1 ? 10 : 2;
        if (pic32 && mezzanine) ackReads = n > 1 ? 30 : 10;
        while (carryOn) {
            const std::optional<HexRecord> record = image->NextHexRecord(position);
            // The end of the records leaves carryOn true, which is how a complete image is told
            // from a failed one after the loop.
            if (!record) break;
            bool send = true;
            FirmwareDataMessage message;
            if (pic32) {
                // Type 4 is the Intel HEX extended linear address record, which carries the upper
                // 16 bits of the address. Data 1D 00 followed by a record at 0x0100 gives
                // 0x1D000100.
                if (record->type == 0x04) {
                    extendedHigh = record->data[0];
                    extendedLow = record->data[1];
                }
                if (HasFlashWindow(request.device)) {
                    const std::uint32_t address = (static_cast<std::uint32_t>(extendedHigh) << 24) |
                                                  (static_cast<std::uint32_t>(extendedLow) << 16) | record->address;
                    // For these devices records of other types and data outside the window are not
                    // sent. The extended address records can be left out because each message is
                    // built with the two extended bytes. Data at 0x1FC00000, for example, lies
                    // above both possible ends and is skipped.
                    send = record->type == 0x00 && address >= kFlashStart && address < FlashEnd(request.device);
                }
                message = FirmwareDataMessage::Pic32(request, *record, extendedHigh, extendedLow);
            } else {
                // The PIC message takes only bits 16 to 23 of the address, so the first data byte
                // is not used: data 00 01 sets extendedLow to 1.
                if (record->type == 0x04 && record->address == 0x0000) extendedLow = record->data[1];
                message = FirmwareDataMessage::Pic(request, *record, extendedLow);
            }
            if (send) {
                if (!SendData(message.bytes().data(), message.Length())) {
                    carryOn = false;
                } else {
                    // Acknowledgement.
                    reply.Refill();
                    // New for each record, so that acknowledgements of the previous record cannot
                    // complete this one.
                    ChannelSlots acks;
                    bool acked = false;
                    for (int r = 0; r < ackReads && !acked; ++r) {
                        // After a silent read the late replies are collected, and the tests below
                        // then judge the last of them as if it had been read in time.
                        if (!ReadReply(reply, 2000)) {
                            LogMessage("READ ERROR");
                            AbsorbFromMux(panelId, panelType, request.device, mask, reply);
                        }
                        if (n > 1) acks.Gather(reply, cc_block_ack, request, false);
                        if (reply.MatchesExactly(cc_block_ack, request)) {
                            acked = true;
                        } else if (reply.Tag() == cc_block_ack) {
                            // Another panel's or one channel's acknowledgement: no wrong answer, the wait goes on.
                        } else if (reply.Tag() == cc_block_checksum_error) {
                            m_Sink.SetStatus("Download checksum error. Continuing update)");
                        } else {
                            m_Sink.SetStatus("Incorrect response from panel(s). Continuing update");
                        }
                    }
                    // The record is sent once; when the reads run out the download stops, and end
                    // reports a failed update.
                    if (!acked) carryOn = false;
                }
            }
            // Skipped records count as progress too, since position covers the whole image text
            // and not just what was sent.
            lastPercent = length > 0 ? static_cast<double>(position) / length * 100.0 : 100.0;
            ShowProgress(lastPercent);
            // A short pause between records for PIC32 boards other than 34, 35 and 36; device 37
            // has a flash window like them but does get the pause.
            if (pic32 && request.device != 34 && request.device != 35 && request.device != 36) Wait(5);
        }
        LogMessage("*********FINSIHED");
        m_Sink.SetTimeText("");
        m_Sink.ShowTimeText(false);
    }

    // Ending the download.
    if (carryOn) {
        m_Sink.SetStatus("Status: Please Wait!  Finishing Download");
        Wait(1000);
        LogMessage("cd_fw_download_end");
        // The end byte is 0 here, where UpdateDICE sends a version. The return value is not used,
        // because the status checks below decide whether the application came up.
        SendEnd(panelId, panelType, 0, request.device, mask);
        m_Sink.SetStatus("Status: Please Wait!  Finishing Download.");
        // The erased statuses must go, so that the channels are judged by what they report after
        // the end message.
        slots.Clear();
        // Steps of 100 ms before the board is asked again: 11 seconds as a rule, 45 for PIC32
        // devices 16 and 18, and 35 for the PIC MADI mezzanine.
        int steps = 110;
        if (pic32 && (request.device == 16 || request.device == 18)) steps = 450;
        if (!pic32 && request.device == enFwMadiMezzanine) steps = 350;
        for (int s = 1; s <= steps; ++s) {
            Wait(100);
            m_Sink.SetPanelProgress(s * 100 / steps);
        }
        m_Sink.SetStatus("Status: Please Wait!  Finishing Download..");

        // Is the application running again?
        if (pic32) {
            const bool longer = request.device == 2 || request.device == 34 || mezzanine;
            const int tries = longer ? 29 : 7;
            const int reads = longer ? 9 : 4;
            // boot is true on entry and turns false only when the board, or each channel asked,
            // reports its application; that ends both loops at once.
            for (int t = 0; t < tries && boot; ++t) {
                Wait(10);
                LogMessage("end:nBL_ReadID");
                if (!SendStart(panelId, panelType, enBL_ReadID.byte1, enBL_ReadID.byte2, request.device, mask))
                    continue;
                reply.Refill();
                for (int r = 0; r < reads && boot; ++r) {
                    if (!ReadReply(reply, 1000)) break;
                    traceReply("end:..DONE");
                    if (n <= 1) {
                        if (reply.MatchesExactly(cc_download_start, request) &&
                            reply.Status2() == kStatusApplication)
                            boot = false;
                    } else {
                        slots.Gather(reply, cc_download_start, request, false);
                        if (slots.AllShow(maskByte, kStatusApplication)) boot = false;
                    }
                    if (!boot) LogMessage("****NOT BootMode");
                }
            }
        } else {
            // Unlike the PIC32 check, each try reads one reply, for up to three seconds after a
            // one-second pause, and falls back on late replies. One board is asked twice, several
            // channels ten times so that their statuses can add up.
            const int tries = n > 1 ? 10 : 2;
            for (int t = 0; t < tries && boot; ++t) {
                LogMessage("end:enBL_ReadID");
                if (!SendStart(panelId, panelType, enBL_ReadID.byte1, enBL_ReadID.byte2, request.device, mask))
                    continue;
                Wait(1000);
                reply.Refill();
                if (!ReadReply(reply, 3000)) {
                    AbsorbFromMux(panelId, panelType, request.device, mask, reply);
                } else {
                    traceReply("end:..DONE");
                }
                LogMessage("BootMode");
                m_Sink.SetStatus("Status: Please Wait!  Finishing Download....");
                if (n <= 1) {
                    if (reply.MatchesExactly(cc_download_start, request) && reply.Status2() == kStatusApplication)
                        boot = false;
                } else {
                    slots.Gather(reply, cc_download_start, request, false);
                    if (slots.AllShow(maskByte, kStatusApplication)) boot = false;
                }
                if (!boot) LogMessage("****NOT BootMode");
                Wait(10);
            }
        }

        // Still in the boot loader: one last look decides whether the download failed.
        if (boot) {
            Wait(100);
            const std::string_view check = pic32 ? "Checking BootMode enBL_ReadID" : "Checking Bootmode enBL_ReadID";
            LogMessage(check);
            if (SendStart(panelId, panelType, enBL_ReadID.byte1, enBL_ReadID.byte2, request.device, mask)) {
                const int reads = pic32 && mezzanine ? 30 : 10;
                int left = reads;
                bool matched = false;
                // One query with repeated reads: a silent read uses up a count, and the first
                // exact match ends the loop.
                for (; left > 0 && !matched; --left) {
                    reply.Refill();
                    if (!ReadReply(reply, 1000)) continue;
                    traceReply(fmt::format("{} ...DONE", check));
                    if (n > 1) slots.Gather(reply, cc_download_start, request, false);
                    matched = reply.MatchesExactly(cc_download_start, request);
                }
                if (!pic32) LogMessage(fmt::sprintf("downloadattempts: %d", left));
                if (matched) {
                    // Here one channel in the boot loader is enough to fail the download, whereas
                    // leaving it above needed all channels. Without a match carryOn stays true,
                    // and end reports by boot, which this stage does not change.
                    const bool inBoot = n <= 1 ? reply.Status2() == kStatusBootLoader
                                               : slots.AnyShows(maskByte, kStatusBootLoader);
                    if (inBoot) {
                        LogMessage("****IN BootMode");
                        carryOn = false;
                    }
                    if (!pic32 && n <= 1) {
                        LogMessage(fmt::sprintf(
                            "Last Check... DataLen: %d, tagOK? %d, typeOK? %d, addrOK? %d, BootMode? %d", reply[0],
                            reply.Tag() == cc_download_start ? 1 : 0, reply.Device() == request.device ? 1 : 0,
                            reply.Mask() == maskByte ? 1 : 0, reply[5]));
                    }
                }
            }
        }
    }

    // Backplane reset: a channel or reverb board's download leaves its backplane to be woken.
    if (backplaneNeeded) {
        LogMessage("**SPI CHANGED");
        const bool channel = device == 2 || device == 34;
        // A channel backplane is addressed by one bit for the panel's place in its group of eight:
        // panel 10 gives 10 & 7 = 2 and so mask 4. The other backplane is asked with mask 0.
        FirmwareAddress backplane{panelId, panelType, channel ? enFwChannelBackplane : enFwRevAuxBackplane,
                                  channel ? (1 << (panelId & 7)) : 0};
        // Late replies of the updated board are read out first, so that they do not use up the
        // reads meant for the backplane.
        AbsorbFromMux(panelId, panelType, request.device, mask, reply);
        LogMessage("SPI:enBL_ReadID");
        if (SendStart(panelId, panelType, enBL_ReadID.byte1, enBL_ReadID.byte2, backplane.device, backplane.mask)) {
            // One query, then up to nine reads of a second each; replies from other boards only
            // use up a read.
            for (int r = 0; r < 9 && !backplaneDone; ++r) {
                reply.Refill();
                if (!ReadReply(reply, 1000)) {
                    LogMessage("FAILED...SPI:enBL_ReadID");
                    continue;
                }
                LogMessage(fmt::sprintf("..DONE T:%d a:%d b:%d", reply[1], reply[4], reply[5]));
                // The reply must belong to the backplane's family and not carry one exact code, so
                // variants of the backplane are accepted; a PIC32 run also wants one of the codes
                // listed in IsBackplaneCode.
                backplaneDone = reply.Matches(cc_download_start, backplane) &&
                                FamilyOf(reply.Device()) == backplane.device &&
                                (!pic32 || IsBackplaneCode(reply.Device()));
            }
        }
        LogMessage(backplaneDone ? "spi_reset has been reset" : "error restting spi");
    }

    image.reset();
    return end();
}

}  // namespace korvane
