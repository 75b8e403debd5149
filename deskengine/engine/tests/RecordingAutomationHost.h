/*
 * Lets a test drive engine code through two interfaces at once and then read back what that code
 * did. Outgoing traffic lands in public containers: a message is taken apart into a SentTag, while
 * marks, lamps and named actions go to lists of their own. Questions run the other way, since the
 * test sets a flag or fills a table beforehand and the override returns it. Read-mode questions
 * can also be parked as callbacks, which puts the moment of the answer in the test's hands. Clear
 * drops the recordings between steps but keeps the scripted answers.
 */
#pragma once
// The automation host and the MixEngine outlet for tests: every tag decoded into its numbers
// (blocks as int16 lists, which is what the gang and function-key blocks hold), every mark kept,
// and the questions answered from tables the test fills.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "deskengine/engine/AutomationHost.h"
#include "deskengine/engine/MixEngineOutlet.h"

namespace korvane::automationtest {

struct SentTag {
    int number = 0;
    std::vector<std::int64_t> fields;   // the integer fields after the tag number
    std::vector<std::uint8_t> block;    // the block, when the tag has one
    // Joins the block's bytes in pairs, low byte first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF
    // gives -1. The i + 1 bound drops an odd last byte instead of reading past the end, and an
    // empty block gives an empty list.
    std::vector<std::int16_t> Int16s() const {
        std::vector<std::int16_t> values;
        for (std::size_t i = 0; i + 1 < block.size(); i += 2)
            values.push_back(static_cast<std::int16_t>(block[i] | block[i + 1] << 8));
        return values;
    }
};

class RecordingAutomationHost : public CAutomationHost, public CMixEngineOutlet {
public:
    void SendTag(const ByteArray& message) override {
        auto decoded = AutomationTags::decode(TagDirection::Record, message.span());
        // A fatal assertion only returns from this method, so a refused message is not recorded
        // while the engine code that sent it runs on.
        ASSERT_TRUE(decoded.ok()) << "a tag the catalogue refuses";
        const TagMessage& tag = decoded.value();
        SentTag sent;
        sent.number = tag.tag();
        // Starts at 1 because field 0 is the tag number, already kept in number.
        for (std::size_t i = 1; i < tag.fields().size(); ++i) {
            const TagMessage::Field& field = tag.fields()[i];
            // The block's bytes are copied, so a SentTag stays valid after the message is gone.
            // assign replaces rather than appends, so a second block in one tag would overwrite
            // the first.
            if (field.letter == 'p')
                sent.block.assign(field.block.span().begin(), field.block.span().end());
            else
                sent.fields.push_back(field.number);
        }
        tags.push_back(sent);
    }
    // A set folds repeated marks of the same pair into one; allMarks and controlMarks are vectors
    // and keep repeats and order.
    void MarkChanged(int changeSet, int strip) override { marks.insert({changeSet, strip}); }
    void MarkAllChanged(int changeSet) override { allMarks.push_back(changeSet); }
    void MarkControlChanged(int strip, int section, int control) override {
        controlMarks.push_back({strip, section, control});
    }
    // The read mode is answered at once unless the test holds the answers back (answerLater):
    // then each waits in asked until the test answers it.
    void AskReadModeAnswerLater(int path, int section, int subMode, std::function<void(ReadModeAnswer)> then) override {
        // The query is counted here because LastReadModeAskAgain, which does the counting on the
        // immediate path, is not run. Either way one question adds one.
        if (answerLater) {
            asked.push_back(std::move(then));
            ++readModeQueries;
            return;
        }
        then(LastReadModeAskAgain(path, section, subMode));
    }
    ReadModeAnswer LastReadModeAskAgain(int path, int section, int) override {
        ++readModeQueries;
        // The sub-mode is not part of the key, so one entry answers for every sub-mode of a path
        // and section.
        const auto found = modes.find({path, section});
        return found != modes.end() ? found->second : ReadModeAnswer{};
    }
    int LastMetaModeAskAgain(int, int, int) override { return metaMode; }
    int LastNullValueAskAgain(int, int, int) override { return nullValue; }
    int GetPathAutoState(int path, int section) const override {
        const auto found = autoStates.find({path, section});
        return found != autoStates.end() ? found->second : 0;
    }
    bool IsAutoRunning() const override { return running; }
    bool IsTrimTouchReported() const override { return trimTouch; }
    bool IsAutoMetaHold() const override { return metaHold; }
    bool CanStartTrim() override { return canStartTrim; }
    bool AnyTrimTouched() const override { return trimTouched; }
    void RestoreAutoModes() override { calls.push_back("RestoreAutoModes"); }
    void EnterTrimStates() override { calls.push_back("EnterTrimStates"); }
    void SendActiveTrimPaths() override { calls.push_back("SendActiveTrimPaths"); }
    void AbortAutomationRun() override { calls.push_back("AbortAutomationRun"); }
    void RunAutomation() override { calls.push_back("RunAutomation"); }
    void SetAllPathModes(int mode, int shift, int) override { allModes.push_back({mode, shift}); }
    void CopyPathModes(int fromPath, int fromSection, int path, int section) override {
        calls.push_back("CopyPathModes " + std::to_string(fromPath) + "/" + std::to_string(fromSection) + " -> " +
                        std::to_string(path) + "/" + std::to_string(section));
    }
    void ReportTrimTouch(int path, int section) override {
        calls.push_back("ReportTrimTouch " + std::to_string(path) + "/" + std::to_string(section));
    }
    bool IsFaderTouched(int path, int section) const override { return touched.count({path, section}) != 0; }
    void SendKeyboardLamp(int lamp, int state) override { lamps.push_back({lamp, state}); }
    // Only the panel type decides; the first argument is ignored, so a type in sectionPanels
    // counts as present everywhere.
    bool HasSectionPanel(int, int panelType) const override { return sectionPanels.count(panelType) != 0; }
    int ChannelStripCount() const override { return 64; }
    // Neutral where a test does not look: no mix filed, no status flag, nothing latched.
    bool IsAutomationFiling() const override { return false; }
    bool IsStatusFlagSet(int) const override { return false; }
    bool IsTouchLatched(int, int) const override { return false; }
    void SendPathState(int, int) override {}
    void SetPathAutoMode(int, int, int) override {}
    void SetPathSubMode(int, int, int) override {}
    void RefreshSectionRecord(int) override {}
    void ShowLinkChain(int) override {}
    void SetF1(int, int) override {}
    void PostUpdate(int, int) override {}
    void ToggleTrimSelect(int, int) override {}
    void SetMixStepKey(bool, bool) override {}
    void StartNudge(bool) override {}

    // The tags of one number, in order.
    std::vector<SentTag> Tags(int number) const {
        std::vector<SentTag> out;
        for (const SentTag& t : tags)
            if (t.number == number) out.push_back(t);
        return out;
    }
    bool Marked(int changeSet, int strip) const { return marks.count({changeSet, strip}) != 0; }
    // Leaves readModeQueries and asked alone too, so a test that counts queries over several steps
    // must compare against the earlier count.
    void Clear() {
        tags.clear();
        marks.clear();
        allMarks.clear();
        controlMarks.clear();
        calls.clear();
        lamps.clear();
        allModes.clear();
    }

    std::vector<SentTag> tags;
    std::set<std::pair<int, int>> marks;
    std::vector<int> allMarks;
    std::vector<std::tuple<int, int, int>> controlMarks;
    std::vector<std::string> calls;
    std::vector<std::pair<int, int>> lamps;
    std::vector<std::pair<int, int>> allModes;
    std::map<std::pair<int, int>, ReadModeAnswer> modes;
    std::map<std::pair<int, int>, int> autoStates;
    std::set<std::pair<int, int>> touched;
    std::set<int> sectionPanels;
    int readModeQueries = 0;
    bool answerLater = false;
    // Callbacks wait here in the order asked. Nothing in this class calls or removes them, so the
    // test must do both.
    std::vector<std::function<void(ReadModeAnswer)>> asked;
    int metaMode = 0;
    int nullValue = 0;
    bool running = false;
    bool trimTouch = false;
    bool metaHold = false;
    bool canStartTrim = true;
    bool trimTouched = false;
};

}  // namespace korvane::automationtest
