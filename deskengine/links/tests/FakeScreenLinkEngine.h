/*
 * Stands in for the desk engine in tests of the screen link. A test sets the public fields and
 * hands the object to the link, whose requests then arrive at the overrides. Getters answer from
 * those fields without leaving an entry, while commands and record requests go through one
 * variadic logger that appends a line to a shared list. Because that list keeps the order of
 * arrival, a comparison checks sequence as well as content. Commands change none of the fields, so
 * what the link reads back stays as the test set it.
 */
#pragma once
// The engine as the screen link sees it, faked: real sockets (a client of the fake DeskScreen
// on 5501, a PreampLink server on 5509), a real mix setup and preamp tables, and every other
// operation written to a call log as "Name(arg,arg)" so a test compares what the link did
// with a list. It is the filing handler too: the store messages the link hands on are logged.

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/wire/ByteArray.h"
#include "deskengine/links/ScreenFilingHandler.h"
#include "deskengine/links/ScreenLinkEngine.h"

namespace korvane::testsupport {

class FakeScreenLinkEngine : public CScreenLinkEngine, public ScreenFilingHandler {
public:
    // The setup must exist from the start, because GetMixSetup dereferences the pointer without a
    // check. A test that replaces it must not leave it null, and references handed out earlier die
    // with the old record.
    FakeScreenLinkEngine() : mixSetup(MixSetupRecord::CreateNew()) {}

    // --- what a test sets up
    std::unique_ptr<MixSetupRecord> mixSetup;
    CPreampTables preamps;
    int channelCount = 64;
    int selectedChannel = 0;
    int revLinkedChannel = 0;
    // Only the answer of IsConsoleTraceOn depends on this; Trace keeps its text either way, so a
    // text recorded while this is false shows that the link did not ask first.
    bool traceOn = false;
    std::set<std::pair<int, int>> presentPanels;  // (panel ID, panel type)
    // What the section links give back for a channel: a record of that channel with its
    // number in every value byte, so a test sees which one went where.
    EqChannelMessage eqState(int channel) const {
        EqChannelMessage m;
        m.channel = channel;
        // The cast keeps the low eight bits: channel 12 fills the record with 12, but channel 256
        // would fill it with 0, like channel 0. Nothing is logged here, so a test can call this to
        // build the record it expects.
        m.record.fill(static_cast<std::uint8_t>(channel));
        return m;
    }

    // --- what the link did
    std::vector<std::string> calls;
    // Kept apart from the calls, so trace text never disturbs a comparison of the call list.
    // takeCalls does not empty it.
    std::vector<std::string> traces;
    // Neither socket is started or connected by this class; the test does that.
    CSocketComms screenSocket;
    CSocketComms preampSocket;

    // Hands over the log and leaves it empty, so the next call returns only what happened since
    // this one.
    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

    // Public so that a test can write expected byte arguments in the format the log uses.
    static std::string hex(std::span<const std::uint8_t> bytes) { return hexBytes(bytes, bytes.size()); }

    // --- CScreenLinkEngine
    CSocketComms& GetScreenSocket() override { return screenSocket; }
    CSocketComms& GetPreampSocket() override { return preampSocket; }
    MixSetupRecord& GetMixSetup() override { return *mixSetup; }
    CPreampTables& GetPreamps() override { return preamps; }
    int GetChannelCount() const override { return channelCount; }
    int GetSelectedChannel() const override { return selectedChannel; }
    void SetMixSetupChanged() override { log("SetMixSetupChanged"); }
    void SetExitPending(bool on) override { log("SetExitPending", on); }
    void SetRecallMode(bool on) override { log("SetRecallMode", on); }
    void SetPreampRefresh(bool on) override { log("SetPreampRefresh", on); }
    void SetDawKeyOption(bool on) override { log("SetDawKeyOption", on); }
    void SetDirectFaderMdac(bool on) override { log("SetDirectFaderMdac", on); }
    void SetAesPanelTime(std::uint32_t now) override { log("SetAesPanelTime", now); }
    void SetAesPanelHold(std::uint32_t now, std::uint32_t holdMs) override { log("SetAesPanelHold", now, holdMs); }
    bool IsConsoleTraceOn() const override { return traceOn; }
    void Trace(std::string_view text) override { traces.emplace_back(text); }
    void SetSelMode(int mode, int fromScreen, int flag) override { log("SetSelMode", mode, fromScreen, flag); }
    void SendDeskMode() override { log("SendDeskMode"); }
    void SetDawMode(bool on) override { log("SetDawMode", on); }
    void SetNDawMode(bool on) override { log("SetNDawMode", on); }
    void ReplyEqState(int kind, int argument) override { log("ReplyEqState", kind, argument); }
    void ReplyDynState(int kind, int argument) override { log("ReplyDynState", kind, argument); }
    void SendPreampState(int unit, int slot) override { log("SendPreampState", unit, slot); }
    void SendPreampSelect(int unit, int slot) override { log("SendPreampSelect", unit, slot); }
    void Set8TGroups(std::span<const std::uint8_t, 4> groups) override { log("Set8TGroups", hex(groups)); }
    void SendTag140(int flag) override { log("SendTag140", flag); }
    bool SaveCurrentMixSetup() override {
        log("SaveCurrentMixSetup");
        // The entry is made before the result is given, so a refused save appears in the log just
        // like a successful one.
        return saveWrites;
    }
    bool saveWrites = true;  // false: the disk refuses the file
    EqChannelMessage GetEqStateRecord(int channel) override {
        log("GetEqStateRecord", channel);
        return eqState(channel);
    }
    Eq4BandMessage GetEq4StateRecord(int channel) override {
        log("GetEq4StateRecord", channel);
        // Only the channel is filled in; the rest stays as the message's own defaults leave it.
        Eq4BandMessage m;
        m.channel = channel;
        return m;
    }
    void SetEqValues(std::span<const std::uint8_t, 14> values, int channel, std::uint8_t flag) override {
        log("SetEqValues", hex(values), channel, flag);
    }
    void SetEq4Values(std::span<const std::uint8_t, 24> values, int channel, std::uint8_t flag) override {
        log("SetEq4Values", hex(values), channel, flag);
    }
    void LinkEqChannel(int channel) override { log("LinkEqChannel", channel); }
    DynChannelMessage GetDynStateRecord(int channel) override {
        log("GetDynStateRecord", channel);
        DynChannelMessage m;
        // The log shows the channel asked for and the record the one resolved: a request for -1 is
        // logged as GetDynStateRecord(-1) but answered with channel 42. This shows whether the
        // link passes on the record's channel or its own argument.
        m.channel = channel == -1 ? 42 : channel;  // 42: the linked dynamics channel
        m.record.fill(0x5A);
        // The view and the two table bytes differ from one another, so fields swapped on the way
        // show up.
        m.view = 3;
        m.firstTableByte = 1;
        m.secondTableByte = 2;
        return m;
    }
    void SetDynParams(std::span<const std::uint8_t, 24> values, int channel, std::int32_t mode,
                      std::uint8_t firstFlag, std::uint8_t secondFlag) override {
        log("SetDynParams", hex(values), channel, mode, firstFlag, secondFlag);
    }
    void ToggleGateCompressor() override { log("ToggleGateCompressor"); }
    int GetRevLinkedChannel() const override { return revLinkedChannel; }
    // Only logged: revLinkedChannel stays put, so a test that needs the new link to be read back
    // sets the field itself.
    void LinkRevChannel(int channel) override { log("LinkRevChannel", channel); }
    void SetRevLinkSwitch(bool on) override { log("SetRevLinkSwitch", on); }
    void OnStoreMessage(const StoreMessage& message) override {
        log("OnStoreMessage", message.action, narrow(message.path));
    }
    void SelectSnapshotPath(int path, bool on) override { log("SelectSnapshotPath", path, on); }
    bool IsPanelPresent(int panelId, int panelType) const override {
        // ID and type must both match: with {3, 1} in the set, panel 3 of type 2 is absent.
        return presentPanels.count({panelId, panelType}) > 0;
    }
    void SendPanelLed(int panelId, int panelType, std::uint8_t lamp, std::uint8_t state) override {
        log("SendPanelLed", panelId, panelType, lamp, state);
    }
    void SendGenericCommand(int panelId, int panelType, std::uint8_t command,
                            std::span<const std::uint8_t> data) override {
        log("SendGenericCommand", panelId, panelType, command, hex(data));
    }
    void SendAudioCal(int panelId, int panelType, std::uint8_t kind, std::uint8_t mask,
                      std::span<const std::uint8_t> data) override {
        log("SendAudioCal", panelId, panelType, kind, mask, hex(data));
    }
    void SendConsoleMessage(std::span<const std::uint8_t> message) override { log("SendConsoleMessage", hex(message)); }
    void SetPendingUpdate(int update) override { log("SetPendingUpdate", update); }
    void MarkChanged(int changeSet, int channel) override { log("MarkChanged", changeSet, channel); }
    void MarkAllChanged(int changeSet) override { log("MarkAllChanged", changeSet); }
    void MarkBankChanged(int changeSet, int bank) override { log("MarkBankChanged", changeSet, bank); }
    // Of the earlier state only the channel reaches the log, here and in the two methods below;
    // its values cannot be checked through the call list.
    void SyncEqParameters(const EqChannelMessage& before) override { log("SyncEqParameters", before.channel); }
    void SyncEq4BandParameters(const Eq4BandMessage& before) override { log("SyncEq4BandParameters", before.channel); }
    void SyncDynamicsParameters(const DynChannelMessage& before) override {
        log("SyncDynamicsParameters", before.channel);
    }
    void SendPluginTextCommand(const std::string& textWithNul) override {
        // The length comes from size(), so a NUL held in the string appears in the hex too, where
        // reading it as a C string would stop short.
        log("SendPluginTextCommand", hex({reinterpret_cast<const std::uint8_t*>(textWithNul.data()), textWithNul.size()}));
    }
    void SetPluginTimecodeMode4(bool on) override { log("SetPluginTimecodeMode4", on); }
    void SendDawPageCommand(int command) override { log("SendDawPageCommand", command); }
    void SetTimecodeLockedMode(int mode) override { log("SetTimecodeLockedMode", mode); }

private:
    static std::string text(const std::string& value) { return value; }
    static std::string text(const char* value) { return value; }
    static std::string text(bool value) { return value ? "1" : "0"; }
    // Takes the arguments the overloads above do not match exactly. A uint8_t is promoted to int
    // by to_string, so a flag of 65 is logged as 65 and not as the letter A.
    template <class Number>
    static std::string text(Number value) {
        return std::to_string(value);
    }
    // Keeps the low eight bits of each UTF-16 unit, which leaves ASCII paths unchanged; use such
    // paths in tests.
    static std::string narrow(const std::u16string& path) {
        std::string out;
        for (const char16_t c : path) out.push_back(static_cast<char>(c));
        return out;
    }
    // The fold over the comma operator runs left to right, so arguments are written in the order
    // given: log("SetSelMode", 1, 0, 1) becomes SetSelMode(1,0,1). With no arguments the fold is
    // empty and the brackets remain, so expect SendDeskMode() and not the bare name.
    template <class... Args>
    void log(const char* name, const Args&... args) {
        std::string call = std::string(name) + "(";
        bool first = true;
        ((call += (first ? "" : ",") + text(args), first = false), ...);
        calls.push_back(call + ")");
    }
};

}  // namespace korvane::testsupport
