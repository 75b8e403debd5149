#pragma once
// What the engine does with the DeskMessages DeskScreen sends on the 5501 link: each is traced
// (while console tracing is on), decoded with the catalogue and acted on by its type. A message
// the catalogue refuses (another length than its type's, an index out of range, an unknown
// type) and the types the engine does not read are dropped without a word; answers go back on
// the same link. The filing page's commands (StoreMessage) go whole to the part that acts on
// them, the snapshot store.

#include <cstdint>
#include <span>

#include "common/wire/DeskMessage.h"
#include "deskengine/links/ScreenLinkEngine.h"
#include "deskengine/links/ScreenEventHandler.h"
#include "deskengine/links/ScreenFilingHandler.h"

namespace korvane {

class CScreenMessageHandler {
public:
    CScreenMessageHandler(CScreenLinkEngine& engine, ScreenFilingHandler& filing)
        : m_Engine(engine), m_Filing(filing), m_Events(engine) {}

    // Traces, decodes and acts on one message's payload (the screen link's service hands each
    // message it takes here).
    void Handle(std::span<const std::uint8_t> payload);

private:
    void On(const PageMessage& message);
    void On(const SettingsMessage& message);
    void On(const KeyMessage& message);
    void On(const RoutingSelectMessage& message);
    void On(const RoutingMessage& message);
    void On(const SettingsItemMessage& message);
    void On(const EqChannelMessage& message);
    void On(const StoreMessage& message) { m_Filing.OnStoreMessage(message); }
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
    ScreenFilingHandler& m_Filing;
    CScreenEventHandler m_Events;
};

}  // namespace korvane
