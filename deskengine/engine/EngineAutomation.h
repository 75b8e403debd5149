#pragma once
// The engine's automation keys, fader values and path links, made with the parts in the start
// sequence: the four path-link tables over the live record (A, B, D, C), the key modes, the
// fader, touch, cut and gang keys and the automation master and select keys, joined to the gang
// store and the console input. What they use of the rest of the engine is the host they are
// given (the engine's CEngineAutomationHost), made before the gang store, which shares it.
//
// "MainAss" thread only.

#include <array>
#include <memory>

namespace korvane {

class CAutomationHost;
class CAutomationKeys;
class CFaderAutomation;
class CKeyModes;
class CEngineParts;
class CPathLinkTable;

class CEngineAutomation {
public:
    CEngineAutomation(CEngineParts& parts, CAutomationHost& host);
    ~CEngineAutomation();

    CKeyModes& KeyModes() { return *m_pKeyModes; }
    CFaderAutomation& Faders() { return *m_pFaders; }
    CAutomationKeys& Keys() { return *m_pKeys; }
    // Table 0 A (faders), 1 B (EQ), 2 D (four-band EQ), 3 C (dynamics).
    CPathLinkTable& PathLinks(int table) { return *m_PathLinks[static_cast<std::size_t>(table)]; }

private:
    std::array<std::unique_ptr<CPathLinkTable>, 4> m_PathLinks;
    std::unique_ptr<CKeyModes> m_pKeyModes;
    std::unique_ptr<CFaderAutomation> m_pFaders;
    std::unique_ptr<CAutomationKeys> m_pKeys;
};

}  // namespace korvane
