#pragma once
// DeskScreen's own pages, each made with what it sends on and the collaborators it uses: the
// console link (DeskEngine's 5501) for every page, the monitor-select link (5503) and the exit
// for the settings page, the converter configurator and the 2-track page for the settings page,
// and the utility dialogs of a higher family that a lower page opens (PageDialogsWiring.h). The
// program, its benchmark and the tests that need every page make them here; the main dialog
// and its dispatcher drive them through Pages(). The program makes the set after the main
// dialog object (whose links the pages send on) and before its window.

#include <array>

#include "deskscreen/core/DlgPacketDataProcessing.h"
#include "deskscreen/pages/filing/LSFilingWindow.h"
#include "deskscreen/pages/modules/LS2TMixerWindow.h"
#include "deskscreen/pages/modules/LSDAWWindow.h"
#include "deskscreen/pages/modules/LSEQ4BandWindow.h"
#include "deskscreen/pages/modules/LSKorDynModule.h"
#include "deskscreen/pages/modules/LSKorEqModule.h"
#include "deskscreen/pages/modules/LSKorExtMonModule.h"
#include "deskscreen/pages/modules/LSORDWindow.h"
#include "deskscreen/pages/modules/LSQ290Window.h"
#include "deskscreen/pages/modules/LSSelRoutingWindow.h"
#include "deskscreen/pages/recall/LSRecallWindow.h"
#include "deskscreen/pages/settings/FW_Configurator.h"
#include "deskscreen/pages/settings/LSConsoleSettingsWindow.h"

namespace korvane {

class CExitTarget;
class CPageSink;

class CScreenPageSet {
public:
    static constexpr std::size_t kPageCount = 12;

    // The sinks and the exit target outlive the set.
    CScreenPageSet(CPageSink& console, CPageSink& monitor, CExitTarget& exit);
    CScreenPageSet(const CScreenPageSet&) = delete;
    CScreenPageSet& operator=(const CScreenPageSet&) = delete;

    // Every page and the configurator, as the main dialog and its dispatcher drive them.
    CScreenPages Pages();
    // The pages that are windows of the main dialog (the configurator is not one).
    std::array<CScreenPage*, kPageCount> Windows();

    // Each page as what it is.
    CLSKorEqModule& EqModule() { return m_EqModule; }
    CLSEQ4BandWindow& FourBandEq() { return m_FourBandEq; }
    CLSRecallWindow& Recall() { return m_Recall; }
    CLSKorDynModule& DynModule() { return m_DynModule; }
    CLSKorExtMonModule& ExtMon() { return m_ExtMon; }
    CLS2TMixerWindow& TwoTrack() { return m_TwoTrack; }
    CLSORDWindow& ProcessingOrder() { return m_ProcessingOrder; }
    CLSSelRoutingWindow& Routing() { return m_Routing; }
    CLSFilingWindow& Filing() { return m_Filing; }
    CLSDAWWindow& Daw() { return m_Daw; }
    CLSQ290Window& Preamp() { return m_Preamp; }
    CLSConsoleSettingsWindow& Settings() { return m_Settings; }
    CFW_Configurator& Configurator() { return m_Configurator; }

private:
    // The configurator and the 2-track page first: the settings page is made with both.
    CFW_Configurator m_Configurator;
    CLS2TMixerWindow m_TwoTrack;
    CLSKorEqModule m_EqModule;
    CLSEQ4BandWindow m_FourBandEq;
    CLSRecallWindow m_Recall;
    CLSKorDynModule m_DynModule;
    CLSKorExtMonModule m_ExtMon;
    CLSORDWindow m_ProcessingOrder;
    CLSSelRoutingWindow m_Routing;
    CLSFilingWindow m_Filing;
    CLSDAWWindow m_Daw;
    CLSQ290Window m_Preamp;
    CLSConsoleSettingsWindow m_Settings;
};

}  // namespace korvane
