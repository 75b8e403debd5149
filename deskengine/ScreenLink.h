#pragma once
// The engine's end of its link to DeskScreen: each pass of the main loop takes at most 25 of
// the DeskMessages waiting on the 5501 link, decodes each with the catalogue and acts on it.
// A message the catalogue refuses (another length than its type's, an index out of range, an
// unknown type) and the types the engine does not read are dropped without a word; answers go
// back on the same link.

#include <cstdint>
#include <span>

#include "common/DeskMessage.h"
#include "deskengine/ScreenLinkEngine.h"
#include "deskengine/ScreenLinkEvents.h"

namespace korvane {

class CScreenLink {
public:
    static constexpr int kMaxPacketsPerService = 25;

    explicit CScreenLink(CScreenLinkEngine& engine) : m_Engine(engine), m_Events(engine) {}

    // Handles what waits on the link, at most kMaxPacketsPerService messages; returns 0.
    int Service();
    // Acts on one message's payload as Service does.
    void Handle(std::span<const std::uint8_t> payload);

private:
    void On(const PageMessage& message);
    void On(const SettingsMessage& message);
    void On(const KeyMessage& message);
    void On(const RoutingSelectMessage& message);
    void On(const RoutingMessage& message);
    void On(const SettingsItemMessage& message);
    void On(const EqChannelMessage& message);
    void On(const StoreMessage& message);
    void On(const TwoTrackSwitchMessage& message);
    void On(const TwoTrackLevelMessage& message);
    void On(const DynChannelMessage& message);
    void On(const DiagnosticsMessage& message);
    void On(const RecallCommandMessage& message);
    void On(const MonitorTableMessage& message);
    void On(const MonitorTableItemMessage& message);
    void On(const EventMessage& message);
    void On(const ConverterConfigMessage& message);
    void On(const Eq4BandMessage& message);
    // The types DeskScreen never sends the engine.
    template <class Record>
    void On(const Record&) {}

    void StoreRouting(int channel, std::int32_t value);
    // "AsWasSnapshot" follows selector 4 of the settings block.
    void WriteAsWasSetting();

    CScreenLinkEngine& m_Engine;
    CScreenLinkEvents m_Events;
};

}  // namespace korvane
