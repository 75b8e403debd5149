#pragma once
// The engine's automation keys, fader values and path links, made with the parts in the start
// sequence: the four path-link tables over the live record (A, B, D, C), the key modes, the
// fader, touch, cut and gang keys and the automation master and select keys, over the gang
// store, the console input, the sections and the selection parts. They send to MixEngine and ask
// it through the MixEngine outlet they are given (the engine's automation part); what else they
// use of the engine is the host they are given (the engine's CEngineAutomationHost), made before
// the gang store, which shares both. The console input's actions reach the three through
// CEngineInputActions::AutomationParts.
//
// "MainAss" thread only.

#include <array>
#include <memory>

#include "deskengine/engine/EngineInputActions.h"

namespace korvane {

class CAutomationHost;
class CAutomationKeys;
class CConsoleInput;
class CEngineSections;
class CFaderAutomation;
class CGangStore;
class CKeyModes;
class CMixEngineOutlet;
class CPathLinkTable;
class CPluginLink;
class CSelectionParts;
struct AutomationState;
struct DeskSettings;
struct MixSetupRecord;

class CEngineAutomation final : public CEngineInputActions::AutomationParts {
public:
    // What the automation parts are made over; all of it is made before them.
    struct Parts {
        MixSetupRecord& mixSetup;
        CGangStore& gangs;
        CConsoleInput& input;
        CPluginLink& pluginLink;
        CEngineSections& sections;
        CSelectionParts& selection;
        AutomationState& automation;
        const DeskSettings& desk;
    };

    CEngineAutomation(Parts parts, CAutomationHost& host, CMixEngineOutlet& mixEngine);
    ~CEngineAutomation();
    CEngineAutomation(const CEngineAutomation&) = delete;
    CEngineAutomation& operator=(const CEngineAutomation&) = delete;

    CKeyModes& KeyModes() override { return *m_pKeyModes; }
    CFaderAutomation& Faders() override { return *m_pFaders; }
    CAutomationKeys& Keys() override { return *m_pKeys; }
    // Table 0 A (faders), 1 B (EQ), 2 D (four-band EQ), 3 C (dynamics).
    CPathLinkTable& PathLinks(int table) { return *m_PathLinks[static_cast<std::size_t>(table)]; }

private:
    std::array<std::unique_ptr<CPathLinkTable>, 4> m_PathLinks;
    std::unique_ptr<CKeyModes> m_pKeyModes;
    std::unique_ptr<CFaderAutomation> m_pFaders;
    std::unique_ptr<CAutomationKeys> m_pKeys;
};

}  // namespace korvane
