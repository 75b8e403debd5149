#pragma once
// The engine's three shared sections and their keys: the EQ, dynamics and reverb/aux section
// links over the live mix setup record, and the section keys and screen requests that drive
// them. It is also the engine's CSectionKeysHost: the lamps it writes, the knob acceleration and
// trim mode it reads; what belongs to parts not built yet keeps the host's stand-ins. Made by
// the engine's init; "MainAss" thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "deskengine/engine/DynLink.h"
#include "deskengine/engine/EqLink.h"
#include "deskengine/engine/RevLink.h"
#include "deskengine/engine/SectionKeys.h"
#include "deskengine/engine/SectionKeysHost.h"

namespace korvane {

class CConsolePanelMap;
class CGenericCommunicationsDevice;
struct MixSetupRecord;

class CEngineSections : public CSectionKeysHost {
public:
    struct Links {
        MixSetupRecord* mixSetup = nullptr;
        const CConsolePanelMap* panelMap = nullptr;
        CGenericCommunicationsDevice* toConsole = nullptr;
        std::function<void(std::span<const std::uint8_t>)> toScreen;
        // The change marks and pending updates of the periodic panel refresh.
        std::function<void(int changeSet, int strip)> markChanged;
        std::function<void(int update)> setPendingUpdate;
        std::int32_t* eqAccel = nullptr;
        std::int32_t* dynAccel = nullptr;
        const std::uint8_t* trimMode = nullptr;
        std::int32_t* localSelectStrip = nullptr;
    };

    explicit CEngineSections(Links links);

    CEqLink& Eq() { return *m_pEq; }
    CDynLink& Dyn() { return *m_pDyn; }
    CRevLink& Rev() { return *m_pRev; }
    CSectionKeys& Keys() { return *m_pKeys; }

    // --- CSectionKeysHost: what the engine has
    // Until the master lamp sets are kept for the refresh, a lamp goes to the monitor panel at once.
    void SetF1(int control, int state) override;
    bool IsTrimMode() const override { return m_Links.trimMode != nullptr && *m_Links.trimMode != 0; }
    void SetEqAccel(bool on) override;
    void SetDynAccel(bool on) override;

private:
    Links m_Links;
    std::unique_ptr<CEqLink> m_pEq;
    std::unique_ptr<CDynLink> m_pDyn;
    std::unique_ptr<CRevLink> m_pRev;
    std::unique_ptr<CSectionKeys> m_pKeys;
};

}  // namespace korvane
