#pragma once
// The PC client's request handles: the int32 a client puts first in a subscribing request,
// returned first in every answer of that kind. 0: nobody asked. Written by the PC client's
// request handlers and the frame pass, read by whatever answers; engine thread only.

#include <array>
#include <cstdint>

namespace korvane {

struct PcRequestHandles {
    static constexpr int kPaths = 500;

    std::int32_t current = 0;          // the request most recently handled
    std::int32_t time = 0;             // the clock
    std::int32_t mixPath = 0;
    std::int32_t mixStats = 0;
    std::int32_t safetyNets = 0;
    std::int32_t localFiling = 0;      // the automation client that keeps the passes (large tables)
    std::int32_t ioRouting = 0;        // I/O cards, routes and the FMDI mode
    std::array<std::int32_t, kPaths> pathRoute{};  // route parameters, per path
    std::int32_t solvennaKey = 0;
    std::int32_t meterDesign = 0;
    std::int32_t partitions = 0;
    std::int32_t layerAccess = 0;
    std::int32_t snapshot = 0;
    std::int32_t stemContents = 0;
    std::int32_t functionKey = 0;
    std::int32_t channelMap = 0;
    std::int32_t gangs = 0;
    std::int32_t calibration = 0;
    std::int32_t deskSetup = 0;
    std::int32_t diagnostic = 0;
    std::int32_t recall = 0;
    std::int32_t recallSolo = 0;
    std::int32_t trim = 0;
    bool trimWindowOpen = false;
    std::int32_t micLine = 0;
    std::int32_t flashUp = 0;
    std::int32_t surround = 0;
    std::int32_t faderAlloc = 0;
    std::int32_t stemMixer = 0;
    std::int32_t scorePanel = 0;
    std::int32_t rackTypes = 0;
    std::int32_t advancedAuto = 0;
    std::int32_t genericCommand = 0;
    std::int32_t analogueDesign = 0;
    std::int32_t consoleControl = 0;
    std::int32_t faderDirect = 0;
};

}  // namespace korvane
