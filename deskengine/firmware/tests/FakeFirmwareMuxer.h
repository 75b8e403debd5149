#pragma once
// A fake of the console muxer's synchronous firmware exchange, for the firmware tests: the
// engine's two in-process links as devices (unframed, as the real ones), and boot-loader boards
// behind them. A firmware message written on the to-console link is handed at once to the boards
// it addresses; their replies are written on the from-console link (or held back, for a board
// that answers late, until an enBL_ReadAgain asks the muxer to read again). Single-threaded: the
// exchanges' waits pass on the test's manual clock.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/firmware/FirmwareLinks.h"

namespace korvane::firmwaretest {

struct FakeBoard {
    enum class State { Application, BootLoader, Erased };
    enum class Layout { Pic, Pic32, Dice };

    int panelId = 0;
    int panelType = 0;
    int code = 0;
    // The channel bit this board answers with (channel boards of a card), or -1: the board
    // answers with the mask it was asked with.
    int channel = -1;
    int version = 1;
    State state = State::Application;
    // The version after a download end; -1: the image's (PIC and PIC32: imageVersion, converter:
    // the end byte).
    int versionAfterEnd = -1;
    int imageVersion = 0;

    // Faults.
    bool silent = false;           // never answers
    bool late = false;             // its replies wait for enBL_ReadAgain
    bool lateAcks = false;         // its acknowledgements do
    bool stuckInBoot = false;      // still runs its boot loader after the end
    bool silentAfterEnd = false;   // never answers again after the end
    bool neverAcks = false;        // data messages go unanswered
    int checksumErrorsFirst = 0;   // answers this many blocks with 0x6D, then with 0x6B as well
    bool checksumErrorsOnly = false;  // and without the 0x6B
    int otherCodeInReply = -1;     // reports this code instead of its own
    int ackPanelId = -1;           // acknowledges blocks as this panel ID instead of its own

    // What it received: the data messages, whole, and how often it was erased and restarted.
    std::vector<std::vector<std::uint8_t>> blocks;
    int erases = 0;
    int opCodes = 0;
    int ends = 0;
    std::vector<std::uint8_t> lastEnd;

    Layout LayoutOf() const;
};

class FakeFirmwareMuxer final : public FirmwareLinks {
public:
    FakeFirmwareMuxer();
    ~FakeFirmwareMuxer() override;

    FakeBoard& AddBoard(const FakeBoard& board);
    std::vector<std::unique_ptr<FakeBoard>>& Boards() { return m_Boards; }

    // FirmwareLinks.
    CGenericCommunicationsDevice* ToConsole() override;
    CGenericCommunicationsDevice* FromConsole() override;
    void SetBootloadingMode(bool on) override;

    bool Bootloading() const { return m_bBootloading; }
    int BootloadingChanges() const { return m_nBootloadingChanges; }
    // Every message the engine wrote, whole ([0] the length).
    const std::vector<std::vector<std::uint8_t>>& Written() const { return m_Written; }
    // Messages written while the bootloading mode was off.
    int WrittenOutsideBootloading() const { return m_nOutside; }
    void CloseToConsole();
    // A reply of any bytes put on the from-console link (stray or late traffic).
    void Inject(const std::vector<std::uint8_t>& reply);
    // A reply held back until the next enBL_ReadAgain.
    void InjectLate(const std::vector<std::uint8_t>& reply);

    void Handle(const std::uint8_t* message, int length);

private:
    class ToConsoleDevice;
    class FromConsoleDevice;
    void Reply(FakeBoard& board, std::uint8_t tag, std::uint8_t status, std::uint8_t mask);

    std::unique_ptr<ToConsoleDevice> m_pTo;
    std::unique_ptr<FromConsoleDevice> m_pFrom;
    std::vector<std::unique_ptr<FakeBoard>> m_Boards;
    std::deque<std::vector<std::uint8_t>> m_Late;
    std::vector<std::vector<std::uint8_t>> m_Written;
    bool m_bBootloading = false;
    int m_nBootloadingChanges = 0;
    int m_nOutside = 0;
};

}  // namespace korvane::firmwaretest
