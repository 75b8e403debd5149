#pragma once
// The firmware exchanges of the firmware window, without the window: the identification of a
// board through its boot loader, the collection of late replies, the image files, and the three
// downloaders (PIC, PIC32, converter and FPGA). Each call is synchronous and returns a result
// code of PanelUpdateResultTexts (or found / not found); it switches the engine's bootloading
// mode on for its whole run and off on every way out, shows its progress through the sink and
// writes its trace lines with LogMessage. Every wait runs on the suite clock.
//
// One exchange runs at a time: two on one link would mix their replies and can leave a board
// without firmware. A call made while another thread's exchange runs is refused at once
// (not found, result enUpdateFailed) with a status line; calls on the exchange's own thread
// (a downloader's hand-over, a scan's sequence) go through.

#include <cstdint>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "deskengine/firmware/ChannelSlots.h"
#include "deskengine/firmware/FirmwareDevice.h"
#include "deskengine/firmware/FirmwareReply.h"
#include "deskengine/firmware/HexImage.h"
#include "deskengine/firmware/IdentificationResults.h"

namespace korvane {

class CGenericCommunicationsDevice;
class FirmwareLinks;
class FirmwareUpdateSink;

class CFirmwareUpdate {
public:
    // Both outlive this object.
    CFirmwareUpdate(FirmwareLinks& links, FirmwareUpdateSink& sink);
    CFirmwareUpdate(const CFirmwareUpdate&) = delete;
    CFirmwareUpdate& operator=(const CFirmwareUpdate&) = delete;

    // --- identification ---------------------------------------------------------------------

    // The enBL_ReadID exchange. device: in the device (or family) asked for, out the code the
    // board reported; mask: in the channels asked, out the channels that answered (several
    // channels) or 0 (not found). bootMode: the boot loader runs (on some channel); version: the
    // board's version (the channels' common one, else 0).
    bool IdentifyPanel(bool& bootMode, std::int32_t& version, std::int32_t panelType, std::int32_t panelId,
                       std::int32_t& device, std::int32_t& mask);

    // The enBL_ReadAgain exchange: reads the replies the board sent late into reply, one a
    // second, until a second passes without one. reply keeps the last one read.
    void AbsorbFromMux(std::int32_t panelId, std::int32_t panelType, std::int32_t device, std::int32_t mask,
                       FirmwareReply& reply);

    // What the last identification learned of each channel (cleared by each identification).
    const IdentificationResults& GetIdentificationResults() const { return m_Results; }
    void ClearIdentificationResults() { m_Results.Clear(); }

    // --- image files ------------------------------------------------------------------------

    // Builds the image path of the device on the panel and checks that the file opens; the path
    // (empty when none) becomes the selected image path and is shown in the selected-file text.
    // Returns the length of the path, 0 when there is no usable image.
    int FindFirmwareFile(std::uint8_t panelId, std::uint8_t device);
    const std::string& GetSelectedImagePath() const { return m_strSelectedImagePath; }

    // --- downloaders ------------------------------------------------------------------------

    // A HEX image through a PIC boot loader; PIC32 boards found by the identification are handed
    // to UpdateFirmware32 with their own image. Result 0-9.
    int UpdateFirmware(const std::string& imagePath, std::int32_t panelType, std::int32_t panelId,
                       std::int32_t device, std::int32_t mask);
    // A HEX image through a PIC32 boot loader (device: the board's reported code).
    int UpdateFirmware32(const std::string& imagePath, std::int32_t panelType, std::int32_t panelId,
                         std::int32_t device, std::int32_t mask);
    // A binary image into the converter board or an FPGA: result 0, 1, 3 or 8.
    int UpdateDICE(const std::string& imagePath, std::int32_t panelType, std::int32_t panelId, std::int32_t device,
                   std::int32_t mask);

    // --- progress ---------------------------------------------------------------------------

    // "Time %d:%.2d left " from the time the last whole percent took, or 23 blanks while
    // nothing was measured yet (below 90 %).
    std::string TimeLeftText(double percent);
    // A download's data phase begins: nothing measured, next percent 1, measured from now.
    void ResetTimeLeft();

    // Whether an exchange runs (on any thread).
    bool IsExchangeRunning() const;

    // Holds the links for one exchange, or for a run of them (a scan holds it for its whole
    // run, so no other thread's exchange slips in between). Nested holds on one thread are
    // one hold; a hold asked for while another thread holds the links is not given.
    class Exchange {
    public:
        explicit Exchange(CFirmwareUpdate& update);
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;
        explicit operator bool() const { return m_bHeld; }

    private:
        CFirmwareUpdate& m_Update;
        bool m_bHeld = false;
    };

private:

    // The parts the downloaders share are in the sources; their state is local to a call.
    CGenericCommunicationsDevice* OpenToConsole();
    // A download's end when the links are not open: the status says so, the window is given back
    // and the engine leaves bootloading mode; the result is a failed update.
    int LinksNotOpen();
    bool SendStart(std::int32_t panelId, std::int32_t panelType, std::uint8_t command1, std::uint8_t command2,
                   std::int32_t device, std::int32_t mask);
    bool SendEnd(std::int32_t panelId, std::int32_t panelType, std::uint8_t endByte, std::int32_t device,
                 std::int32_t mask);
    bool SendData(std::uint8_t* message, int length);
    // One reply from the from-console link within the time; false when none came.
    bool ReadReply(FirmwareReply& reply, std::uint32_t timeoutMs);
    void Wait(std::uint32_t ms);
    void ShowProgress(double percent);
    std::string ResultStatus(std::string_view text, double percent) const;
    int RunHexDownload(const std::string& imagePath, std::int32_t panelType, std::int32_t panelId,
                       std::int32_t device, std::int32_t mask, bool pic32);
    int FinishWithoutImage();
    // Logs and traces why the image at path cannot be downloaded.
    void RefuseImage(const std::string& path, const std::string& reason);

    FirmwareLinks& m_Links;
    FirmwareUpdateSink& m_Sink;
    IdentificationResults m_Results;
    std::string m_strSelectedImagePath;

    // Time-left state: ms the last whole percent took, when it began, the next percent awaited,
    // whether a step was taken.
    std::int32_t m_nMsPerPercent = 0;
    std::uint32_t m_dwStepStart = 0;
    std::int32_t m_nNextPercent = 1;
    bool m_bStepTaken = false;

    // The exchange that runs: its thread and how deep its calls are nested.
    std::mutex m_ExchangeMutex;
    std::atomic<std::thread::id> m_ExchangeOwner{};
    int m_nExchangeDepth = 0;
};

}  // namespace korvane
