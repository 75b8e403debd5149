#pragma once
// The engine's reader of MixEngine's replay tags: once per work pass while automation is enabled
// it asks for a frame when none is under way and applies what has come (CReplayTagReader), over
// the engine's state; the automation part's questions are asked through it and their answers
// handed to their handlers as they come. Both use the automation link's replay link while
// MixEngine is greeted on it; nothing here waits for MixEngine.

#include <cstdint>

#include "common/wire/ByteArray.h"
#include "deskengine/links/ReplayTagEngine.h"
#include "deskengine/links/ReplayTagReader.h"

namespace korvane {

class CAutomationControl;
class CAutomationTagSender;
class CConsoleInput;
class CEngineAutomation;
class CGangStore;
class CMdacData;
class CMixEngineLink;
struct EngineState;

class CAutomationTagReader : public CReplayTagEngine {
public:
    // How long the panels' refresh waits after MixEngine's filing state changes.
    static constexpr std::uint64_t kFilingRefreshHoldMs = 500;

    // The reader and the automation part (CAutomationControl) are a declared pair: the reader
    // hands the part what MixEngine's frames carry, and the part's questions go out and come
    // back through the reader (its host's AskMixEngine is the reader's Ask). The reader is made
    // first and given the part, made after it, by reference; the gang store and the automation
    // parts are made after it too. It applies no tag before the parts owner has made them all.
    CAutomationTagReader(EngineState& engine, CMixEngineLink& link, CAutomationTagSender& tagSender,
                         CConsoleInput& input, CMdacData& mdacData, CGangStore& gangs,
                         CAutomationControl& automationControl, CEngineAutomation& automation);

    // Served once per work pass while automation is enabled; true when a frame was asked for.
    // Link errors (a stream that cannot be followed) reach the main loop.
    bool Service();
    // Asks MixEngine; the answer goes to the handler when it comes (CReplayTagReader::Ask), or
    // "missing" at once without a greeted link.
    void Ask(const ByteArray& question, std::uint8_t lastTag, std::uint64_t deadline, CReplayTagReader::Answer answer);
    CReplayTagReader& GetReader() { return m_Reader; }

    // CReplayTagEngine, over the engine's state.
    bool IsAutomationEnabled() const override;
    std::int32_t GetCyclePhase() const override;
    std::int32_t GetPathCount() const override;
    void SetMixValue(std::uint32_t address, std::int16_t value) override;
    bool SetPathFlag(std::int32_t index) override;
    void SetFrameRateCode(std::int32_t code) override;
    void SetFunctionKeysEnabled(std::uint8_t value) override;
    void SetMixEngineRun(std::uint8_t run) override;
    void SetGangMapFromPc(std::int32_t gang, std::span<const std::int16_t> members) override;
    bool SetFilingState(std::int32_t state) override;
    void SetFunctionKey(std::uint8_t key) override;
    void SendPathState(std::int32_t path, std::int32_t kind, std::uint8_t state) override;
    void OnAutomationMessage() override;

private:
    EngineState& m_Engine;
    CMixEngineLink& m_Link;
    CAutomationTagSender& m_TagSender;
    CConsoleInput& m_Input;
    CMdacData& m_MdacData;
    CGangStore& m_Gangs;
    CAutomationControl& m_AutomationControl;
    CEngineAutomation& m_Automation;
    CReplayTagReader m_Reader;
};

}  // namespace korvane
