#pragma once
// The engine as the MDAC change sets and the panel refresh see it, over the engine's real parts:
// the live mix setup, the console input's strip queries, lamps and fader laws, the desk-reset
// settings, the screen link and the front panel's updates. The engine bytes no built part owns
// yet live here (MdacEngineState). Queries of parts not built keep CMdacEngine's neutral answers.

#include <cstdint>
#include <mutex>
#include <string>

#include "deskengine/links/MdacEngine.h"

namespace korvane {

class CMainAss;
class CConsoleInput;

class CEngineMdacLink : public CMdacEngine {
public:
    explicit CEngineMdacLink(CMainAss& engine);

    MixSetupRecord& GetMixSetup() const override;
    MdacEngineState& GetState() override { return m_State; }

    int ConsoleType() const override;
    int FirstDawFader() const override;
    int DawType() const override;
    bool DirectFaderMdac() const override;
    bool ShowPluginChannel() const override;
    bool IsNewComputer() const override;
    std::uint32_t SerialDelay() const override { return m_dwSerialDelay; }

    bool IsDawFader(int path) const override;
    bool IsDawChannel(int path) const override;
    bool IsPathInDawMode(int path) const override;
    bool IsFaderTouched(int path, int section) const override;
    std::uint8_t FaderLawBits(int bank) const override;
    bool MasterFaderLaw() const override;
    std::uint16_t GetMasterFunctionBits() const override;
    void ClearMasterFunctionBits(std::uint16_t bits) override;

    void PostFrontPanelUpdate(int code, int value) override;
    void SendToScreen(std::span<const std::uint8_t> bytes) override;
    // Kept for the main window, which takes it on its own thread (TakeWindowTitle).
    void ShowWindowTitle(std::string_view title) override;
    bool IsConsoleTraceOn() const override;
    void Trace(std::string_view text) override;

    // The title the engine last asked for, once; empty when nothing new. Any thread.
    std::string TakeWindowTitle();

private:
    CConsoleInput* Input() const;

    CMainAss& m_Engine;
    MdacEngineState m_State;
    std::uint32_t m_dwSerialDelay = 0;
    std::mutex m_TitleMutex;
    std::string m_PendingTitle;
    bool m_bTitlePending = false;
};

}  // namespace korvane
