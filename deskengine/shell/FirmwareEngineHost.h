#pragma once
// What the firmware window and its firmware exchanges use of the engine: the panel map and the
// two in-process links to the console muxer, the bootloading mode (the muxer stops polling the
// panels while it is on), the desk mode and the suite's restart. CFirmwareEngineHost gives it
// over the engine root; tests give their own.

#include <cstdint>
#include <span>

namespace korvane {

class CConsolePanelMap;
class CGenericCommunicationsDevice;

class FirmwareEngineHost {
public:
    virtual ~FirmwareEngineHost() = default;

    // The console's panel map (the panels found at start-up); null without a console link.
    virtual const CConsolePanelMap* PanelMap() const = 0;
    // The engine's in-process links to the console muxer; null without them.
    virtual CGenericCommunicationsDevice* ToConsole() const = 0;
    virtual CGenericCommunicationsDevice* FromConsole() const = 0;
    // The console's channel count (the panel map's).
    virtual int GetChannelCount() const = 0;

    // On: the muxer stops polling the panels and the engine leaves the console's replies alone,
    // so a firmware exchange has the panel links to itself. Off: polling resumes.
    virtual void SetBootloadingMode(bool on) = 0;
    // Off: the engine's desk-mode flag is cleared. On: set again, and the desk mode sent.
    virtual void SetDeskModeEnabled(bool on) = 0;
    // A generic command (0x0D) on the to-console link.
    virtual bool SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) = 0;
    // Broadcasts "msgServiceControl" 0, the launcher's restart request.
    virtual void RequestSuiteRestart() = 0;
};

}  // namespace korvane
