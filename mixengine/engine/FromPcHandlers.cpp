/*
 * Turns a message from a PC client into an answer, into work for the console or into a change of
 * the engine's own state. A compile-time table finds the handler by tag, and a thin wrapper gives
 * it the group of parts it works on: answers, console or mix. Answer handlers mostly read the
 * engine's tables and reply at once. Console handlers mostly store the client's handle, fill
 * fields of the pending console work, raise a flag and call Note() last, so the frame pass finds
 * complete data. A mix arrives in chunks that go straight into the event store and tables, and
 * there the order of the chunk types matters.
 */
#include "mixengine/engine/FromPcHandlers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "common/base/DebugPrint.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/ByteReader.h"
#include "mixengine/base/AutomationPrefs.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/StatusTrace.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/engine/PendingConsoleWork.h"
#include "mixengine/engine/ServerSender.h"
#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/MixClear.h"
#include "mixengine/events/PcRequestState.h"

namespace korvane {

namespace {

using Span = std::span<const std::uint8_t>;
constexpr int kPaths = CEventEngine::kPaths;
// The last frame a trim window can reach. DoTrim puts it in place of an end below 1 or beyond it,
// and uses it for the end of a window that would otherwise be empty.
constexpr std::int32_t kTimelineEnd = 8640000;

// Narrows a field to 32 bits. Handlers that check a list count, such as MixList and DoTrim, read
// m.number() into 64 bits instead, so that a wide value cannot wrap into the allowed range before
// the test.
std::int32_t N(const TagMessage& m, std::size_t i) { return static_cast<std::int32_t>(m.number(i)); }
std::uint8_t B(const TagMessage& m, std::size_t i) { return static_cast<std::uint8_t>(m.number(i)); }
// Compares the field at full width, where B keeps the low byte first. A field of 257 is therefore
// 1 through B and not 1 through One, so exchanging the two changes which messages count as set.
bool One(const TagMessage& m, std::size_t i) { return m.number(i) == 1; }
// A view of the message's bytes, not a copy. A handler that keeps the data past its own call has
// to copy it, as the assign and copy_n calls below do.
Span Blk(const TagMessage& m, std::size_t i) { return m.block(i).span(); }

// What a group of handlers reads through its parts.
template <typename Parts>
CEventEngine& Ev(const Parts& parts) { return parts.events; }
template <typename Parts>
PcRequestHandles& Handles(const Parts& parts) { return parts.events.PcHandles(); }
template <typename Parts>
PcRequestState& State(const Parts& parts) { return parts.events.PcRequests(); }
// Needs a pending member in the parts, while the accessors above and below get by with events. A
// parts group without that member fails to compile here, not at run time.
template <typename Parts>
CPendingConsoleWork& Work(const Parts& parts) { return parts.pending; }
template <typename Parts>
CPcSender& Pc(const Parts& parts) { return parts.events.PcSender(); }

// A request whose count, list or address does not fit the engine's tables: refused whole.
void TraceRefusal(const TagMessage& message, const char* why, long long value) {
    // The tag may be unknown to the catalogue, in which case a question mark is printed. The
    // temporary string gives %s a terminated text and lives until the whole call expression has
    // ended, so its c_str() stays valid during the trace.
    const AutomationTag* tag = AutomationTags::find(TagDirection::FromPc, message.tag());
    StatusTrace("FROMPC %s refused: %s %lld\n", tag ? std::string(tag->name).c_str() : "?", why, value);
    DebugPrint("FROMPC tag %d refused: %s %lld\n", message.tag(), why, value);
}
// Returns void so that a handler can refuse and leave in one statement, return Refuse(...).
// Handlers call it before they store what they are checking, since nothing is rolled back here.
template <typename Parts>
void Refuse(const Parts& parts, const TagMessage& message, const char* why, long long value) {
    parts.noteRefused();
    TraceRefusal(message, why, value);
}

// Takes 64 bits so that an unnarrowed field can be tested as well. A path of -1 fails here, so
// handlers in which -1 means no path have to test for it first.
bool ValidPath(std::int64_t path) { return path >= 0 && path < kPaths; }

// Attach or detach: a non-zero handle is stored; zero answers ACS_shutdown_ok with the stored
// handle, which is then cleared.
template <typename Parts>
bool Attach(Parts& parts, std::int32_t& stored, std::int32_t handle, const char* attachTrace = nullptr,
            const char* detachTrace = nullptr) {
    // The true result tells the caller that a client is now attached. AttachGangs and
    // AttachMicLine use it to queue their first data for an attach and not for a detach.
    if (handle != 0) {
        if (attachTrace != nullptr) TraceText(attachTrace);
        stored = handle;
        return true;
    }
    if (detachTrace != nullptr) TraceText(detachTrace);
    // The answer has to go out before the handle is cleared, because it carries the handle under
    // which the client attached and the message itself holds just the zero. A second detach in a
    // row is answered with handle 0.
    Pc(parts).SendShutdownOk(stored);
    stored = 0;
    return false;
}

// The number of values follows from the block's length, not from the count field sent beside it.
// Reading ends as soon as the reader has no complete value left, and an empty block gives an empty
// list.
std::vector<std::int32_t> Int32s(Span bytes) {
    std::vector<std::int32_t> values;
    ByteReader reader(bytes);
    while (auto v = reader.i32()) values.push_back(*v);
    return values;
}

std::vector<std::int16_t> Int16s(Span bytes) {
    std::vector<std::int16_t> values;
    ByteReader reader(bytes);
    while (auto v = reader.i16()) values.push_back(*v);
    return values;
}

// The table is flat with the path as its outermost index, so a path's row starts at path x
// kProcesses x kSlots and is copied in one run. The row covers the standard processes and leaves
// out the extra ones. The path is not checked here; CtrlRegister does that before the call.
ByteArray PathValues(const CEventEngine::ValueTable& table, int path) {
    ByteArray bytes;
    const std::size_t first = static_cast<std::size_t>(path) * CEventEngine::kProcesses * CEventEngine::kSlots;
    for (std::size_t i = 0; i < CEventEngine::kProcesses * CEventEngine::kSlots; ++i) bytes.i16(table.standard[first + i]);
    return bytes;
}

// A stop asked by the PC client: the frame pass ends the pass at its next frame.
void StopFromPc(const FromPcConsoleParts& parts) {
    // Sets two flags and nothing else: the transport is still running when the handler returns,
    // and the pass is closed by the frame pass in its own order of steps. A handler that prepares
    // bits for the pass end has to do so before this call.
    Ev(parts).Run().stopRequest = true;
    parts.framePass.stopPending = true;
}

// ---- Answers at once -------------------------------------------------------------------------

void CheckBooted(const FromPcAnswerParts& parts, const TagMessage&) {
    PcRequestState& state = State(parts);
    // The count goes out before it is raised, so with a count of 0 the first answer carries 0 and
    // the next one 1.
    Pc(parts).Send(TopcTag::ACS_has_booted, {std::uint8_t{0}, std::uint8_t{0}, state.bootedCount});
    ++state.bootedCount;
}

void Connect(const FromPcAnswerParts& parts, const TagMessage& m) {
    const std::int32_t handle = N(m, 1);
    // Answered for a zero and a non-zero handle alike, with the handle the message brought. A zero
    // also forgets the current handle, but a non-zero one is not stored here.
    Pc(parts).SendShutdownOk(handle);
    if (handle == 0) Handles(parts).current = 0;
}

void ReadValue(const FromPcAnswerParts& parts, const TagMessage& m) {
    const CEventEngine& events = Ev(parts);
    // Value() gives null for an address outside the tables, and that refuses the request.
    // Otherwise the pointer leads into the live table, so the answer holds the console value of
    // this moment.
    const std::int16_t* value = events.Value(events.Tables().ConsoleValues, N(m, 2), B(m, 3), B(m, 4));
    if (value == nullptr) return Refuse(parts, m, "control outside the tables, path", m.number(2));
    Pc(parts).Send(TopcTag::ACS_value, {N(m, 1), *value});
}

void SetValue(const FromPcAnswerParts& parts, const TagMessage& m) {
    const CEventEngine& events = Ev(parts);
    // The address is tested through the same lookup that ReadValue uses, although the value found
    // is not needed. This keeps unusable addresses out of the queue, where no client would be
    // there to hear of the refusal.
    if (events.Value(events.Tables().ConsoleValues, N(m, 2), B(m, 3), B(m, 4)) == nullptr)
        return Refuse(parts, m, "control outside the tables, path", m.number(2));
    Handles(parts).current = N(m, 1);
    // Queued, not written: the console value table keeps its old value until the pending work is
    // carried out. A ReadValue that arrives before then still answers the old one.
    Work(parts).setValues.push_back({N(m, 2), B(m, 3), B(m, 4), static_cast<std::int16_t>(m.number(5))});
    Work(parts).Note();
}

void ReadTime(const FromPcAnswerParts& parts, const TagMessage& m) {
    const std::int32_t handle = N(m, 1);
    PcRequestHandles& handles = Handles(parts);
    // Zero detaches through Attach, which answers with the stored handle and clears it. No time is
    // sent in that case.
    if (handle == 0) {
        Attach(parts, handles.time, 0);
        return;
    }
    handles.time = handle;
    const CEventEngine& events = Ev(parts);
    CPendingConsoleWork& work = Work(parts);
    // Remembers the frame and running state as last reported, because the answer below carries
    // just these. Storing them here keeps the record in step with what the client has been told.
    work.lastReportedFrame = events.Run().currentFrame;
    work.lastReportedRunning = events.Run().running;
    Pc(parts).SendTime(handle, events.Run().currentFrame, events.Run().running);
}

void ReadLastTouch(const FromPcAnswerParts& parts, const TagMessage& m) {
    const CEventEngine& events = Ev(parts);
    const std::int32_t handle = N(m, 1);
    Handles(parts).current = handle;
    const std::array<int, 3>& last = parts.modes.lastTouched;
    const int path = last[0], process = last[1], control = last[2];
    std::uint8_t touched = 0;
    // A touch word holds two bits for a control, the lower one saying that it is touched. Control
    // 3 is thus read at bit 6. When no control has a valid address the word is null, and the
    // answer still goes out with touched as 0.
    if (const std::uint32_t* word = events.Word(events.Tables().Touch, path, process))
        touched = ((*word >> (2 * control)) & 1u) != 0 ? 1 : 0;
    Pc(parts).Send(TopcTag::ACS_last_touched_control,
                    {handle, path, static_cast<std::uint8_t>(process), static_cast<std::uint8_t>(control), touched});
}

void AskMsuChanged(const FromPcAnswerParts& parts, const TagMessage& m) {
    Handles(parts).current = N(m, 1);
    TraceText("RESULT:  acs.ask.msu.changed");
    Pc(parts).Send(TopcTag::ACS_result, {N(m, 1), std::uint8_t{0}});
}

void ReadGlides(const FromPcAnswerParts& parts, const TagMessage& m) {
    Handles(parts).current = N(m, 1);
    // Only the first of the three pairs that SetGlides stores is answered.
    const auto& glide = State(parts).glides[0];
    Pc(parts).Send(TopcTag::ACS_glide_times, {N(m, 1), glide[0], glide[1]});
}

void SetGlides(const FromPcAnswerParts& parts, const TagMessage& m) {
    Handles(parts).current = N(m, 1);
    // Pair i comes from fields 2 + 2i and 3 + 2i, so the pairs lie in fields 2 and 3, 4 and 5, 6
    // and 7. The client gets no answer.
    for (std::size_t i = 0; i < 3; ++i) State(parts).glides[i] = {N(m, 2 + 2 * i), N(m, 3 + 2 * i)};
}

void SetPathRoute(const FromPcAnswerParts& parts, const TagMessage& m) {
    TraceText("RESULT:  acs_set_path_route");
    Pc(parts).Send(TopcTag::ACS_result, {N(m, 1), std::uint8_t{1}});
}

void AskOperatingStyles(const FromPcAnswerParts& parts, const TagMessage& m) {
    Pc(parts).Send(TopcTag::ACS_operating_styles, {N(m, 1), State(parts).operatingStyle});
}

void CtrlRegister(const FromPcAnswerParts& parts, const TagMessage& m) {
    const std::int32_t handle = N(m, 1), path = N(m, 2);
    // A path of -1 is passed over in silence, while another path outside the tables is refused and
    // traced.
    if (path == -1) return;
    if (!ValidPath(path)) return Refuse(parts, m, "path", path);
    std::int32_t& registration = State(parts).controlRegistration[static_cast<std::size_t>(path)];
    if (One(m, 3)) {
        // Registering a path stores the handle and the client that owns it, then sends the path's
        // whole row of values, so the client starts from a complete state. A new registration
        // simply replaces an older one of the same path.
        registration = handle;
        State(parts).controlRegistrationClient[static_cast<std::size_t>(path)] = Pc(parts).ClientNumber();
        Pc(parts).Send(TopcTag::ACS_ctrl_values, {handle, PathValues(Ev(parts).Tables().ConsoleValues, path)});
        return;
    }
    // Zero marks the path as unregistered. The answer carries the handle from the message, unlike
    // Attach, which answers with the stored one.
    registration = 0;
    Pc(parts).SendShutdownOk(handle);
}

void InterrogatePath(const FromPcAnswerParts& parts, const TagMessage& m) {
    const std::int32_t handle = N(m, 1), path = N(m, 2);
    if (path == -1) return;
    if (!ValidPath(path)) return Refuse(parts, m, "path", path);
    CServerSender::SendDeskSnapshot(Pc(parts), &parts.answers, handle, path, Ev(parts).Tables().ConsoleValues);
}

void AskSnapshotPathMap(const FromPcAnswerParts& parts, const TagMessage& m) {
    Pc(parts).Send(TopcTag::ACS_send_snapshot_path_map, {N(m, 1), Ev(parts).Paths().pathMap.ToBytes()});
}

void AskPathInPart(const FromPcAnswerParts& parts, const TagMessage& m) {
    const CEventEngine& events = Ev(parts);
    // The clamp makes the count in the answer agree with the entries written into the map. A
    // negative path count gives a count of 0 and an empty map.
    const int count = std::clamp(events.Paths().pathCount, 0, kPaths);
    ByteArray map;
    for (int path = 0; path < count; ++path) map.i32(events.Paths().pathPartition[static_cast<std::size_t>(path)]);
    Pc(parts).Send(TopcTag::ACS_path_in_part, {N(m, 1), count, map});
}

void SnapshotDelete(const FromPcAnswerParts& parts, const TagMessage& m) {
    // The client is told at once, while the deletion itself waits in the pending work. A number of
    // -1 is stored as well and takes the place of one still waiting, but adds no work of its own.
    Pc(parts).Send(TopcTag::ACS_snapshot_ok, {N(m, 1), N(m, 2)});
    Work(parts).snapshotToDelete = N(m, 2);
    if (N(m, 2) != -1) Work(parts).Note();
}

void GetFaderDirStates(const FromPcAnswerParts& parts, const TagMessage&) {
    // The answer uses the handle stored at the attach, not one from the message. Without an
    // attached client nothing is sent.
    const std::int32_t handle = Handles(parts).faderDirect;
    if (handle == 0) return;
    const auto& dirs = Ev(parts).Pass().faderDirections;
    const Span all(dirs.data(), dirs.size());
    // The directions lie in one array, three kinds of 120 bytes one after another. Kind 2 starts
    // at byte 240, so the array has to hold at least 360 bytes.
    Pc(parts).Send(TopcTag::acs_fader_direct_data, {handle, all.subspan(0, 120), all.subspan(120, 120), all.subspan(240, 120)});
}

// ---- Requests with a handle, pending for the console ------------------------------------------

template <std::int32_t PcRequestHandles::*Member>
void AttachOnly(const FromPcConsoleParts& parts, const TagMessage& m) {
    // The handle member is a template argument, so one body serves several attach tags. A zero
    // handle is answered and cleared by Attach, and no console work is queued either way.
    Attach(parts, Handles(parts).*Member, N(m, 1));
}

void AskMixPath(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).mixPath = N(m, 1);
    Work(parts).forceMixPath = true;
    Work(parts).Note();
}

void AskMixStats(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).mixStats = N(m, 1);
    // Puts the last reported length two steps below zero. A real length of 0 or more is then at
    // least two steps away from it, so the statistics count as changed even when the mix has not
    // grown.
    Work(parts).lastStatsLength = -CPendingConsoleWork::kStatsStep * 2;
    Work(parts).Note();
}

void AskSafetyNets(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).safetyNets = N(m, 1);
    Work(parts).forceSafetyNets = true;
    Work(parts).Note();
}

void HandleItemRequest(const FromPcConsoleParts& parts, CPendingConsoleWork::HandleItem& item, std::int32_t& stored,
                       std::int32_t handle) {
    // The old handle has to be taken before it is overwritten two lines down, as the item is then
    // the one place that still holds it. Two requests before the console work runs keep just the
    // latest step: with 5 stored, requests for 8 and then 0 leave previous 8 and handle 0.
    item.previous = stored;
    item.handle = handle;
    item.flag = true;
    stored = handle;
    Work(parts).Note();
}

void EnableSolvennaKeys(const FromPcConsoleParts& parts, const TagMessage& m) {
    HandleItemRequest(parts, Work(parts).keyAccess, Handles(parts).solvennaKey, N(m, 1));
}
void EnableFunctionKeys(const FromPcConsoleParts& parts, const TagMessage& m) {
    HandleItemRequest(parts, Work(parts).functionKeys, Handles(parts).functionKey, N(m, 1));
}
void EnableLayerAccess(const FromPcConsoleParts& parts, const TagMessage& m) {
    HandleItemRequest(parts, Work(parts).layerAccess, Handles(parts).layerAccess, N(m, 1));
}

void SetMixPath(const FromPcConsoleParts& parts, const TagMessage& m) {
    // Fields 3, 5 and 7 are the lengths of the texts in blocks 4, 6 and 8. They are tested
    // together before anything is stored, so a refusal leaves the earlier path and its texts as
    // they were.
    for (std::size_t i : {3u, 5u, 7u})
        if (m.number(i) > PcRequestState::kMaxMixPathText) return Refuse(parts, m, "mix path text of", m.number(i));
    Handles(parts).current = N(m, 1);
    PcRequestState& state = State(parts);
    state.mixPathValue = N(m, 2);
    for (std::size_t t = 0; t < 3; ++t) {
        const Span text = Blk(m, 4 + 2 * t);
        // The text is taken by length, since the block need not end with a zero byte.
        state.mixPathTexts[t].assign(reinterpret_cast<const char*>(text.data()), text.size());
    }
    // Only the first text and the number go on to the pending console work. The other two texts
    // stay in the request state.
    Work(parts).mixPath = state.mixPathTexts[0];
    Work(parts).mixNumbers = {state.mixPathValue, 0};
}

// Checks the count alone and returns false after it has refused, so the caller just leaves. The
// field's position is an argument because the messages carry their count at different places: 4
// for EraseMix, 6 for CopyMix and MixConform.
bool MixList(const FromPcConsoleParts& parts, const TagMessage& m, std::size_t countField) {
    const std::int64_t n = m.number(countField);
    if (n < 0 || n > PcRequestState::kMaxListEntries) {
        Refuse(parts, m, "path list of", n);
        return false;
    }
    return true;
}

void EraseMix(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (!MixList(parts, m, 4)) return;
    Handles(parts).current = N(m, 1);
}

void CopyMix(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (!MixList(parts, m, 6)) return;
    Handles(parts).current = N(m, 1);
}

void MixConform(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (!MixList(parts, m, 6)) return;
    Work(parts).Note();
}

void ClearMix(const FromPcConsoleParts& parts, const TagMessage& m) {
    CEventEngine& events = Ev(parts);
    Handles(parts).current = N(m, 1);
    const std::uint8_t mode = B(m, 2);
    // The modes are given up in one case: mode 1 with the preference at a value other than 1. Mode
    // 1 with the preference at 1 keeps them, and so does a mode of 0 or 2 whatever the preference
    // says.
    const bool keep = mode != 1 || events.Prefs()[CEventEngine::kPrefKeepModes] == 1;
    // Remembered for the next DoIss, which passes the same choice to its capture and then puts it
    // back to true.
    State(parts).keepForIss = keep;
    parts.mixOps.MixClear(keep);
    if (mode == 1) events.QueueAutomationRun(0);
    // On a type 8 console a whole clear also brings each path's process-2 control 8 to the
    // operator's default ("KorvaneAutDef"), through the console as a client's set value would.
    const int preset = Prefs().KorvaneAutDef;
    // A preset other than 0 or 1 means that no default is to be set, and the controls stay as they
    // are.
    if (parts.consoleType() == 8 && mode == 1 && (preset == 0 || preset == 1)) {
        for (int path = 0; path < CEventEngine::kPaths; ++path) {
            // Paths that are not allocated are passed over, and so are controls already at the
            // preset. The queue thus receives real changes and not one entry for each path.
            const std::int16_t* value = events.IsAllocated(path) ? events.Value(events.Tables().ConsoleValues, path, 2, 8) : nullptr;
            if (value != nullptr && *value != preset) Work(parts).setValues.push_back({path, 2, 8, preset});
        }
        Work(parts).Note();
    }
    // The undo steps belong to the mix just cleared, so they go with it. The callback is optional
    // and is tested before the call.
    if (State(parts).undoClear) State(parts).undoClear();
    events.PostAutoKeepCounter(0);
}

void SetOffset(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).current = N(m, 1);
    // Moves nothing by itself. SetTime and Transport add the offset when they next locate: with an
    // offset of 100, a start at frame 250 locates to 350.
    Ev(parts).Pass().frameOffset = N(m, 2);
}

void SetTime(const FromPcConsoleParts& parts, const TagMessage& m) {
    // No message box on the engine thread: a trace in its place.
    TraceText("On_acs_set_time");
    CEventEngine& events = Ev(parts);
    const std::int32_t frame = N(m, 1);
    // A start is taken while the transport stands. The path list is built and the locate done
    // first, and running becomes true last, so both see a stopped engine.
    if (B(m, 2) == 1 && !events.Run().running) {
        parts.framePass.NoteStart(0);
        events.BuildPathList();
        events.LocateTo(events.Pass().frameOffset + frame);
        events.Run().running = true;
        return;
    }
    // A start while running and a stop while stopped end here without effect. What remains is a
    // stop of a running pass.
    if (B(m, 2) == 1 || !events.Run().running) return;
    const int paths = std::clamp(events.Paths().pathCount, 0, kPaths);
    // Every standard process of a path (3, 3, 9, 9, 9 controls), then its extra processes (4).
    auto forEachProcess = [&events](auto&& each) {
        for (int process = 0; process < CEventEngine::kProcesses; ++process)
            each(process, CEventEngine::kControlCount[static_cast<std::size_t>(process)]);
        // Extra processes are numbered from extraBase upwards and not straight after the standard
        // ones. The bodies below therefore get the true process number, and can use it for every
        // table lookup.
        for (int k = 0; k < events.Paths().extraCount; ++k)
            each(events.Paths().extraBase + k, CEventEngine::kExtraControls);
    };
    // In a partition punched to the end during the pass, the writing controls still held
    // follow the punch: they return to their range start at the range end.
    for (int path = 0; path < paths; ++path) {
        const int partition = events.Paths().pathPartition[static_cast<std::size_t>(path)];
        // The index is tested first because the two lookups after it use it. A partition that was
        // not punched, or is record safe, keeps its bits unchanged.
        if (partition < 0 || partition >= CEventEngine::kPartitions ||
            !events.Partitions().punchFlag[static_cast<std::size_t>(partition)] ||
            events.Partitions().recordSafe[static_cast<std::size_t>(partition)])
            continue;
        forEachProcess([&](int process, int controls) {
            std::uint32_t* mode = events.Word(events.Tables().Mode, path, process);
            std::uint32_t* touch = events.Word(events.Tables().Touch, path, process);
            std::uint32_t* changed = events.Word(events.Tables().Changed, path, process);
            std::uint32_t* ends = events.Word(events.Tables().Ends, path, process);
            std::uint32_t* bits = events.Word(events.Tables().AutomationBits, path, process);
            // One absent word means that the path does not have this process, so the process is
            // skipped before any word is changed.
            if (mode == nullptr || touch == nullptr || changed == nullptr || ends == nullptr || bits == nullptr) return;
            // Words hold two bits per control: the mask 0x15555 picks the lower bits of nine
            // controls, 0x2AAAA the upper ones. Shifting the touch bits up by one lays them over
            // the write bits of the mode. With touch 0101 and mode 1000 in binary the result is
            // 1000: control 1 is held and writing, control 0 is held only. At the end both bits of
            // such a control are cleared in changed, here 1100.
            const std::uint32_t punched = ((*touch & 0x15555u) << 1) & *mode;
            if (punched == 0) return;
            *ends |= punched;
            *bits |= *mode & 0x2AAAAu;
            // The partition is marked and the path listed because the words changed here concern
            // the frame pass, which refreshes the listed paths.
            events.Partitions().partitionRefresh[static_cast<std::size_t>(partition)] = true;
            events.ListPath(path);
            for (int control = 0; control < controls; ++control) {
                // The mask covers both bits of the control, of which punched can hold just the
                // upper one. Controls that are not punched keep their range snapshot.
                if ((punched & (3u << (2 * control))) == 0) continue;
                // The snapshot takes the value the replay has now. A null on either side, as for a
                // slot the process lacks, leaves this control out.
                std::int16_t* snapshot = events.Value(events.Tables().RangeSnapshot, path, process, control);
                const std::int16_t* replay = events.Value(events.Tables().ReplayValues, path, process, control);
                if (snapshot != nullptr && replay != nullptr) *snapshot = *replay;
            }
            *changed &= ~((*touch & (*mode >> 1) & 0x15555u) | punched);
        });
    }
    // Controls touched while a touch is not their mode keep writing through the stop.
    for (int path = 0; path < paths; ++path) {
        forEachProcess([&](int process, int controls) {
            // This sweep covers the paths of all partitions, punched or not. It changes the upper
            // touch bit and leaves the lower one, which the sweep above has read, as it was.
            std::uint32_t* touch = events.Word(events.Tables().Touch, path, process);
            const std::uint32_t* mode = events.Word(events.Tables().Mode, path, process);
            const std::uint32_t* touchNotMode = events.Word(events.Tables().TouchNotMode, path, process);
            if (touch == nullptr || mode == nullptr || touchNotMode == nullptr) return;
            for (int control = 0; control < controls; ++control) {
                // Both bits of the control: for control 2 the mask is 0x30. If either is set in
                // touchNotMode, the upper touch bit is switched on when the mode writes; otherwise
                // that bit, 0x20 here, is cleared.
                const std::uint32_t pair = 3u << (2 * control);
                if ((*touchNotMode & pair) != 0)
                    *touch |= *mode & 0x2AAAAu & pair;
                else
                    *touch &= ~(2u << (2 * control));
            }
        });
    }
    // Comes after both sweeps, so that the pass end at the next frame works on touch and end bits
    // that are already settled.
    StopFromPc(parts);
}

void Transport(const FromPcConsoleParts& parts, const TagMessage& m) {
    TraceText("On_acs_transport");
    CEventEngine& events = Ev(parts);
    const std::int32_t command = N(m, 1);
    if (command == 1 && !events.Run().running) {
        parts.framePass.NoteStart(0);
        // The position has to be saved first, because the frame is set to 0 for the reset of the
        // working values and the locate still needs the old one. Standing at frame 500 with an
        // offset of 20, the start locates to 520.
        const std::int32_t previous = events.Run().currentFrame;
        events.Run().currentFrame = 0;
        events.ResetWorkingValues(false, true);
        events.LocateTo(events.Pass().frameOffset + previous);
        events.Run().running = true;
    } else if (command == 0 && events.Run().running) {
        StopFromPc(parts);
    }
}

void AskPathRoute(const FromPcConsoleParts& parts, const TagMessage& m) {
    const std::int32_t path = N(m, 2);
    if (!ValidPath(path)) return Refuse(parts, m, "path", path);
    auto& requests = Work(parts).routeRequests;
    // At most one waiting request per path in number. The test stands before the handle is stored,
    // so a dropped request leaves the path's former handle in place.
    if (requests.size() >= static_cast<std::size_t>(kPaths)) {
        StatusTrace("!!! NO MORE SPACE FOR ROUTES TO ASK FOR !!!\n");
        return;
    }
    Handles(parts).pathRoute[static_cast<std::size_t>(path)] = N(m, 1);
    // The second value tells a request for the route from its end: a zero handle is queued as
    // well, with false.
    requests.push_back({path, N(m, 1) != 0});
    Work(parts).Note();
}

void SetSafetyNets(const FromPcConsoleParts& parts, const TagMessage& m) {
    // The engine takes the new values at once, while the console hears of them through the pending
    // work. The result of 1 goes to the client before that work has run.
    Ev(parts).SetSafetyNets(N(m, 2), N(m, 3), One(m, 4));
    Work(parts).safetyReceived = true;
    Work(parts).safetyByte = One(m, 4) ? 1 : 0;
    Work(parts).forceSafetyNets = true;
    Work(parts).Note();
    TraceText("RESULT:   acs.set.safety.nets");
    Pc(parts).Send(TopcTag::ACS_result, {N(m, 1), std::uint8_t{1}});
}

void EnableLocalFiling(const FromPcConsoleParts& parts, const TagMessage& m) {
    CEventEngine& events = Ev(parts);
    const std::int32_t handle = N(m, 1);
    events.Run().localFiling = B(m, 2) == 1;
    const bool force = B(m, 3) == 1;
    TraceValue(" acs.enable.local.filing:", events.Run().localFiling ? 1 : 0);
    TraceValue("force download:", force ? 1 : 0);
    // This branch covers filing switched on, with or without a handle, and filing switched off by
    // a client that still names one. A handle below 1 does not replace the stored one, and a
    // forced download happens on this branch alone.
    if (events.Run().localFiling || handle != 0) {
        if (handle >= 1) Handles(parts).localFiling = handle;
        if (force) events.SendAutomationToServer(true, false, false);
        return;
    }
    // Reached with filing off and a zero handle, which is the client's detach. The stored handle
    // is used for the answer and stays stored.
    Pc(parts).SendShutdownOk(Handles(parts).localFiling);
}

void SetOperatingStyles(const FromPcConsoleParts& parts, const TagMessage& m) { State(parts).operatingStyle = B(m, 2); }

void ReloadScribbleStrip(const FromPcConsoleParts& parts, const TagMessage&) {
    Work(parts).scribble = true;
    Work(parts).Note();
}

void DoIss(const FromPcConsoleParts& parts, const TagMessage&) {
    PcRequestState& state = State(parts);
    // The undo steps and the auto-keep counter are cleared before the capture, as ClearMix clears
    // them after its own work.
    if (state.undoClear) state.undoClear();
    Ev(parts).PostAutoKeepCounter(0);
    TraceText("acs.do.iss");
    parts.mixOps.IssCapture(state.keepForIss);
    // The choice of one ClearMix serves one capture. A later capture without a clear before it
    // keeps the modes.
    state.keepForIss = true;
}

void AttachIoRouting(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).ioRouting = N(m, 1);
    Work(parts).ioAttach = One(m, 2) ? 1 : 0;
    Work(parts).ioRoutingFlag = true;
    Work(parts).Note();
}

void SetIoRoute(const FromPcConsoleParts& parts, const TagMessage& m) {
    auto& routes = Work(parts).ioRoutes;
    const CPendingConsoleWork::IoRoute route{static_cast<std::int16_t>(m.number(2)), B(m, 3), N(m, 4), B(m, 5)};
    // When the queue is full the newest route takes the place of the last entry. The routes before
    // it keep their order, and the most recent wish is not the one that is lost.
    if (routes.size() >= CPendingConsoleWork::kIoRouteQueue) routes.back() = route;
    else routes.push_back(route);
    Work(parts).Note();
}

void SetFrameRate(const FromPcConsoleParts& parts, const TagMessage& m) {
    CPendingConsoleWork& work = Work(parts);
    work.frameRate = {N(m, 2), N(m, 4), N(m, 5)};
    // Two flags packed into one byte: field 3 is bit 0 and field 6 is bit 1. Field 6 alone gives
    // 2, both together give 3.
    work.frameRateByte = static_cast<std::uint8_t>((One(m, 3) ? 1 : 0) | (One(m, 6) ? 2 : 0));
    work.frameRateFlag = true;
    work.Note();
}

// Serves two tags whose messages have the same layout, a number in field 2 and its value in field
// 3. A number of -1 is stored without noting any work.
void SetPath(const FromPcConsoleParts& parts, const TagMessage& m) {
    CPendingConsoleWork& work = Work(parts);
    work.snapshotInfoNumber = N(m, 2);
    work.snapshotInfo = N(m, 3);
    if (work.snapshotInfoNumber != -1) work.Note();
}

void SetSnapshotInfo(const FromPcConsoleParts& parts, const TagMessage& m) { SetPath(parts, m); }

void InterrogateScope(const FromPcConsoleParts& parts, const TagMessage& m) {
    // The scope request lies in field 1, where the two snapshot requests that follow take their
    // number from field 2. A later request replaces one that has not been carried out yet.
    Work(parts).scopeRequest = N(m, 1);
    if (N(m, 1) != -1) Work(parts).Note();
}

void ActivateSnapshot(const FromPcConsoleParts& parts, const TagMessage& m) {
    Work(parts).snapshotToActivate = N(m, 2);
    if (N(m, 2) != -1) Work(parts).Note();
}

void SelectSnapshot(const FromPcConsoleParts& parts, const TagMessage& m) {
    Work(parts).snapshotSelection = N(m, 2);
    if (N(m, 2) != -1) Work(parts).Note();
}

void MeterCount(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).meterDesign = N(m, 1);
    // A handle of 0 or less is stored, which ends the attachment, but asks nothing of the console.
    // The other meter handlers apply the same test to the same handle.
    if (N(m, 1) > 0) {
        Work(parts).retrieveMeters = true;
        Work(parts).Note();
    }
}

void MeterClear(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).meterDesign = N(m, 1);
    if (N(m, 1) > 0) {
        Work(parts).clearMeters = true;
        Work(parts).Note();
    }
}

void MeterDesigns(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).meterDesign = N(m, 1);
    if (N(m, 1) <= 0) return;
    CPendingConsoleWork& work = Work(parts);
    work.meterDesignCount = B(m, 2);
    work.meterDesigns.assign(Blk(m, 3).begin(), Blk(m, 3).end());
    work.meterDesigns2.assign(Blk(m, 4).begin(), Blk(m, 4).end());
    work.meterDesignsFlag = true;
    work.Note();
}

void PartitionsUpdate(const FromPcConsoleParts& parts, const TagMessage& m) {
    CPendingConsoleWork& work = Work(parts);
    Handles(parts).partitions = N(m, 1);
    // The number of bytes comes from the target array, so the block has to be at least that long.
    // The second block follows the same rule.
    std::copy_n(Blk(m, 2).begin(), work.partitionBlock.size(), work.partitionBlock.begin());
    std::copy_n(Blk(m, 3).begin(), work.partitionBlock2.size(), work.partitionBlock2.begin());
    work.partitionsUpdate = true;
    work.Note();
}

void MasterPositions(const FromPcConsoleParts& parts, const TagMessage& m) {
    // Shares its handle with PartitionsUpdate, so the client that sent the latest of the two
    // requests is the one on record.
    Handles(parts).partitions = N(m, 1);
    Work(parts).masterPositions = true;
    Work(parts).Note();
}

// Stores the handle as it comes, a zero included, and sends no answer. This sets it apart from
// AttachOnly, where a zero is answered with the old handle.
template <std::int32_t PcRequestHandles::*Member>
void AttachOnlyStore(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).*Member = N(m, 1);
}

// The flag to raise is a template argument, so a request without data needs just an entry in the
// table below and no handler of its own.
template <bool CPendingConsoleWork::*Flag>
void MarkPending(const FromPcConsoleParts& parts, const TagMessage&) {
    Work(parts).*Flag = true;
    Work(parts).Note();
}

void SnapshotPathMap(const FromPcConsoleParts& parts, const TagMessage& m) {
    // The same field receives the path map of a mix (chunk type 19), and the chunks after that are
    // remapped from whatever it holds. This request does not touch snapshotMapPresent, so by
    // itself it makes no mix count as recorded under another map.
    State(parts).snapshotPathMap = PathMap::FromBytes(Blk(m, 2));
    Work(parts).snapshotPathMap = true;
    Work(parts).Note();
}

void AskStemContents(const FromPcConsoleParts& parts, const TagMessage& m) {
    std::int32_t& stored = Handles(parts).stemContents;
    // The answer needs the old handle, so it goes out before the new one is stored. Unlike a plain
    // detach, a zero still goes on to the console as work.
    if (N(m, 1) == 0) Pc(parts).SendShutdownOk(stored);
    stored = N(m, 1);
    Work(parts).stem = N(m, 1);
    Work(parts).stemFlag = true;
    Work(parts).Note();
}

void SetSurroundType(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (N(m, 1) < 1) return;
    const auto a = static_cast<std::int16_t>(m.number(2)), b = static_cast<std::int16_t>(m.number(3));
    // A first value of -1 carries no type and is dropped, as is a message without a positive
    // handle. Pairs that pass are appended and stay in the order of arrival.
    if (a == -1) return;
    Work(parts).surroundPairs.emplace_back(a, b);
    Work(parts).Note();
}

void SetFmdiMode(const FromPcConsoleParts& parts, const TagMessage& m) {
    Work(parts).fmdiMode = B(m, 1);
    Work(parts).fmdiFlag = true;
    Work(parts).Note();
}

void ResetRouting(const FromPcConsoleParts& parts, const TagMessage& m) {
    Work(parts).resetRoutingValues = {N(m, 2), N(m, 3)};
    Work(parts).resetRouting = true;
    Work(parts).Note();
}

void SetMeterPartitions(const FromPcConsoleParts& parts, const TagMessage& m) {
    Handles(parts).meterDesign = N(m, 1);
    // The twelve bytes are stored whatever the handle is, but without a positive handle the flag
    // stays down and no work is noted.
    std::copy_n(Blk(m, 2).begin(), 12, Work(parts).meterPartitions.begin());
    if (N(m, 1) > 0) {
        Work(parts).meterPartitionsFlag = true;
        Work(parts).Note();
    }
}

void RequestCalib(const FromPcConsoleParts& parts, const TagMessage& m) {
    // Only the client whose handle is attached may ask. Another handle is dropped without an
    // answer.
    if (N(m, 1) != Handles(parts).calibration) return;
    Work(parts).calibRequest = N(m, 2);
    Work(parts).calibFlag = true;
    Work(parts).Note();
}

void RequestDiagnostic(const FromPcConsoleParts& parts, const TagMessage& m) {
    // Zero ends the attachment without an answer and without console work, so the request block is
    // not read in that case.
    if (N(m, 1) == 0) {
        Handles(parts).diagnostic = 0;
        return;
    }
    std::copy_n(Blk(m, 2).begin(), 20, Work(parts).diagnosticRequest.begin());
    Handles(parts).diagnostic = N(m, 1);
    Work(parts).diagnosticFlag = true;
    Work(parts).Note();
}

void DeskSize(const FromPcConsoleParts& parts, const TagMessage& m) {
    // The third number is stored one lower than it was sent: 24 becomes 23. The other three are
    // stored as they come.
    Work(parts).deskSize = {N(m, 1), N(m, 2), N(m, 3) - 1, N(m, 4)};
    Work(parts).deskSizeFlag = true;
    Work(parts).Note();
}

void CloseConsoleMode(const FromPcConsoleParts& parts, const TagMessage&) {
    Work(parts).Note();
}

void AutomationRun(const FromPcConsoleParts& parts, const TagMessage& m) {
    CEventEngine& events = Ev(parts);
    events.QueueAutomationRun(B(m, 2));
}

void ChannelMapUpdates(const FromPcConsoleParts& parts, const TagMessage& m) {
    // The channel map work is queued for an attach and for a detach, so the result of Attach is
    // not looked at. QueryRackTypes works in the same way.
    Attach(parts, Handles(parts).channelMap, N(m, 1));
    Work(parts).chanMapFlag = true;
    Work(parts).Note();
}

void ClearCoalesceGangs(const FromPcConsoleParts& parts, const TagMessage& m) {
    const std::int64_t n = m.number(1);
    if (n < 0 || n > PcRequestState::kMaxListEntries) return Refuse(parts, m, "gang list of", n);
    const std::vector<std::int16_t> paths = Int16s(Blk(m, 2));
    CPendingConsoleWork& work = Work(parts);
    const bool c = One(m, 5);
    // The three flags are stored for both branches below, so they describe the last request,
    // whichever kind it was.
    work.gangCoalesceBytes = {static_cast<std::uint8_t>(One(m, 3)), static_cast<std::uint8_t>(One(m, 4)),
                              static_cast<std::uint8_t>(c)};
    // A list of just -1 together with the third flag asks for a coalesce, which starts over with
    // lastGang at -1. Other lists, even an empty one or a lone -1 without the flag, become the
    // gangs to clear and replace a list that is still waiting.
    if (c && paths.size() == 1 && paths[0] == -1) {
        work.gangCoalesce = true;
        work.lastGang = -1;
    } else {
        work.gangsToClear = paths;
        work.gangClearFlag = true;
    }
    work.Note();
}

void AttachGangs(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (Attach(parts, Handles(parts).gangs, N(m, 1))) {
        Work(parts).attachGangs = true;
        Work(parts).Note();
    }
}

void RequestDeskSetup(const FromPcConsoleParts& parts, const TagMessage&) {
    // Ignored while the transport runs, without an answer or a trace.
    if (Ev(parts).Run().running) return;
    TraceText("requested desk setup");
    Work(parts).requestDeskSetup = true;
    Work(parts).Note();
}

void ReceiveThisSnapshot(const FromPcConsoleParts& parts, const TagMessage& m) {
    const std::int64_t n = m.number(3);
    if (n < 0 || n > PcRequestState::kMaxSnapshotBytes) return Refuse(parts, m, "snapshot of", n);
    CPendingConsoleWork& work = Work(parts);
    work.snapshotToDeskNumber = N(m, 2);
    work.snapshotData.assign(Blk(m, 4).begin(), Blk(m, 4).end());
    // Number and data are stored in any case, but they go to the desk only if the message names
    // the attached snapshot handle. Otherwise they lie unused until the next snapshot overwrites
    // them.
    if (N(m, 1) == Handles(parts).snapshot) {
        work.snapshotToDesk = true;
        work.Note();
    }
}

void ChangeDeskMode(const FromPcConsoleParts& parts, const TagMessage& m) {
    Work(parts).deskModeChange = B(m, 2);
    Work(parts).Note();
}

void QueryRackTypes(const FromPcConsoleParts& parts, const TagMessage& m) {
    Attach(parts, Handles(parts).rackTypes, N(m, 1));
    Work(parts).rackTypes = true;
    Work(parts).Note();
}

void AttachRecall(const FromPcConsoleParts& parts, const TagMessage& m) {
    CPendingConsoleWork& work = Work(parts);
    // Each direction raises a pending flag of its own, so the console side hears of a detach as
    // well. The detach answers with the stored handle and so has to do this before clearing it.
    if (N(m, 1) != 0) {
        TraceText("FROMPC  attach recall");
        Handles(parts).recall = N(m, 1);
        work.attachedRecall = true;
    } else {
        TraceText("FROMPC UNattach recall");
        work.unattachedRecall = true;
        Pc(parts).SendShutdownOk(Handles(parts).recall);
        Handles(parts).recall = 0;
    }
    work.Note();
}

void AttachRecallSolo(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (N(m, 1) != 0) TraceText("FROMPC attach recall Solo");
    else Pc(parts).SendShutdownOk(Handles(parts).recallSolo);
    Handles(parts).recallSolo = N(m, 1);
}

void RecallMode(const FromPcConsoleParts& parts, const TagMessage& m, bool activate) {
    // A message with another handle changes no recall. It is answered with the stored handle, not
    // with the one it brought.
    if (N(m, 1) != Handles(parts).recall) {
        Pc(parts).SendShutdownOk(Handles(parts).recall);
        return;
    }
    CPendingConsoleWork& work = Work(parts);
    work.recallNumber = B(m, 2);
    if (activate) work.activateRecall = true;
    else {
        TraceValue("FROMPC deactivate recall ", B(m, 2));
        work.deactivateRecall = true;
    }
    work.Note();
}
void DeactivateRecall(const FromPcConsoleParts& parts, const TagMessage& m) { RecallMode(parts, m, false); }
void ActivateRecall(const FromPcConsoleParts& parts, const TagMessage& m) { RecallMode(parts, m, true); }

void AttachDeskSetup(const FromPcConsoleParts& parts, const TagMessage& m) {
    // A fresh attach lowers the flag of a desk setup that is still waiting, so that one is not
    // carried out for the new client. A detach leaves the flag alone.
    if (Attach(parts, Handles(parts).deskSetup, N(m, 1), "FROMPC attach desk.setup", "FROMPC UNattach desk.seup"))
        Work(parts).deskSetupFlag = false;
}

void SendDeskSetup(const FromPcConsoleParts& parts, const TagMessage& m) {
    const std::int64_t n = m.number(5);
    if (n < 0) return Refuse(parts, m, "desk setup of", n);
    PcRequestState& state = State(parts);
    // Flag, version and value are kept in the request state and copied into the pending work, so
    // the state still knows the last setup after the work is done.
    state.deskSetupForce = One(m, 1);
    state.deskSetupVersion = N(m, 3);
    state.deskSetupValue = N(m, 4);
    CPendingConsoleWork& work = Work(parts);
    work.deskSetup.assign(Blk(m, 6).begin(), Blk(m, 6).end());
    work.deskSetupByte = state.deskSetupForce ? 1 : 0;
    work.deskSetupValues = {state.deskSetupVersion, state.deskSetupValue};
    TraceValue("force update:", state.deskSetupForce ? 1 : 0);
    TraceValue("Rec. Desk setup handle", Handles(parts).deskSetup);
    TraceValue("Version:", state.deskSetupVersion);
    TraceValue("IN BYTES:", n);
    work.deskSetupFlag = true;
    work.Note();
}

void SendAnalogDeskDesign(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (Handles(parts).analogueDesign == 0) return TraceText("Analog desk design NOT READY");
    CPendingConsoleWork& work = Work(parts);
    const Span design = Blk(m, 1);
    // The stored design is the last one accepted, so a client that repeats the same design causes
    // no console work. Nothing is stored and no flag is raised for a repeat.
    if (std::equal(design.begin(), design.end(), work.deskDesign.begin())) return TraceText("REASS duplicate");
    std::copy(design.begin(), design.end(), work.deskDesign.begin());
    work.deskDesignFlag = true;
    work.Note();
    TraceValue("M1:", ByteReader(design).i32().value_or(0));
}

void SetFaderDirStates(const FromPcConsoleParts& parts, const TagMessage& m) {
    CPendingConsoleWork& work = Work(parts);
    for (std::size_t kind = 0; kind < 3; ++kind) {
        ByteReader reader(Blk(m, 1 + kind));
        for (auto& entry : work.faderDir[kind]) {
            entry.first = reader.u8().value_or(0);
            // An entry takes two bytes in the block, and the second one is read just to step over
            // it. Entry 3 therefore comes from byte 6. A block that ends early leaves zeros in the
            // remaining entries.
            reader.u8();
            entry.second = 0;
        }
    }
    work.faderDirFlag = true;
    work.Note();
}

void DoTrim(const FromPcConsoleParts& parts, const TagMessage& m) {
    // n, n x path, process, start, end, value, pre, post, mode
    const std::int64_t n = m.number(1);
    const std::int64_t process = m.number(3);
    CEventEngine& events = Ev(parts);
    CPendingConsoleWork& work = Work(parts);
    const bool immediate = B(m, 9) == 1;
    // An immediate trim rewrites console levels and working values on the spot, so it is not taken
    // while the transport runs. A message that fails this test also empties the path list and
    // values of a trim that is still waiting.
    if (n <= 0 || n > PcRequestState::kMaxListEntries || (process != 0 && process != 1) ||
        (immediate && events.Run().running)) {
        StatusTrace("recieved trim command INVALID PARAM\n");
        work.trimPaths.clear();
        work.trimValues = {0, 0};
        return;
    }
    const std::vector<std::int32_t> paths = Int32s(Blk(m, 2));
    // The whole list is checked before the window or a level changes, so one bad path refuses the
    // trim without a partial result. Entries of -1 pass, since they mean no path.
    for (std::int32_t path : paths)
        if (path != -1 && !ValidPath(path)) return Refuse(parts, m, "trim path", path);
    if (!immediate) {
        // The lower bound is -32767, so -32768 is raised by one and the range is the same size on
        // both sides of zero.
        std::int32_t value = std::clamp<std::int32_t>(static_cast<std::int16_t>(m.number(6)), -32767, 32767);
        std::int32_t start = N(m, 4), end = N(m, 5);
        // Brings the window into order step by step. An end of 0 becomes the end of the timeline,
        // a start of 500 with an end of 200 is swapped to 200 and 500, and equal values open the
        // window to the whole timeline. The swap relies on both limits having been corrected
        // already.
        if (end < 1 || end > kTimelineEnd) end = kTimelineEnd;
        if (start < 0) start = 0;
        if (start > end) std::swap(start, end);
        if (start == end) start = 0, end = kTimelineEnd;
        // A count n gives 4n - 4, so 1 gives 0 and 3 gives 8. The lead-in is cut to the start, so
        // that it does not reach below frame 0: with a start of 5, a count of 3 gives 5. The
        // lead-out is cut in the same way to the room left after the end.
        const std::int32_t pre = N(m, 7) > 0 ? std::min(N(m, 7) * 4 - 4, start) : 0;
        const std::int32_t post = N(m, 8) > 0 ? std::min(N(m, 8) * 4 - 4, kTimelineEnd - end) : 0;
        events.SetTrimWindow(start, end, pre, post);
        // The window is already set at this point. A list that begins with -1 is thus a message
        // that changes the times alone and trims no path.
        if (paths.front() == -1) return TraceText("TRIM TIMES");
        work.trimPaths = paths;
        work.trimValues = {static_cast<std::int16_t>(process), static_cast<std::int16_t>(value)};
        work.trimFlag = true;
        work.Note();
        return;
    }
    // An immediate trim: each listed path's trim offset folds into its console level.
    for (std::int32_t path : paths) {
        // Control 0 of the process is the level and control 1 its trim offset. The sum is held to
        // 16 bits, so 32000 plus 2000 gives 32767, and the offset is then zeroed so that it does
        // not count twice. Entries without these controls, such as -1, give null and are skipped.
        std::int16_t* level = events.Value(events.Tables().ConsoleValues, path, static_cast<int>(process), 0);
        std::int16_t* trim = events.Value(events.Tables().ConsoleValues, path, static_cast<int>(process), 1);
        if (level == nullptr || trim == nullptr) continue;
        *level = static_cast<std::int16_t>(std::clamp(*level + *trim, -32768, 32767));
        *trim = 0;
    }
    // Zeroes the offsets of processes 0 and 1 on all paths, listed or not. It has to follow the
    // loop above, which still needs the offsets of the listed paths. Offsets of other paths are
    // dropped without being added to their level.
    for (int path = 0; path < kPaths; ++path)
        for (int p = 0; p < 2; ++p)
            if (std::int16_t* trim = events.Value(events.Tables().ConsoleValues, path, p, 1)) *trim = 0;
    events.AutoClear(0, -1, {true, true, true});
    parts.mixOps.SendWithSentModes();
    events.ResetWorkingValues(false, true);
    work.trimPaths = paths;
    // The value handed on is 0, because the levels already contain the offset. The pending work
    // just learns which paths and which process were trimmed.
    work.trimValues = {static_cast<std::int16_t>(process), 0};
    work.trimFlag = true;
    work.Note();
}

void TrimWindowState(const FromPcConsoleParts& parts, const TagMessage& m) {
    const bool open = One(m, 2), ok = One(m, 3);
    std::string text = std::string("TW Open:") + (open ? "1" : "0") + "TW OK:" + (ok ? "1" : "0");
    Pc(parts).Send(TopcTag::ACS_output_debug,
                    {0, 0, static_cast<std::int32_t>(text.size()),
                     Span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
    CPendingConsoleWork& work = Work(parts);
    Handles(parts).trim = N(m, 1);
    // Tells the engine that the client's trim window is open. The frame pass takes this as its
    // trim-write state for the null indicators.
    Handles(parts).trimWindowOpen = open;
    work.twState = {static_cast<std::uint8_t>(open), static_cast<std::uint8_t>(ok)};
    work.twStateFlag = true;
    work.Note();
    // A closing window leaves the copies from its opening in place, so they can still be read
    // afterwards.
    if (!open) return;
    const CEventEngine& events = Ev(parts);
    auto& copies = State(parts).trimWindowTables;
    // Emptied first, so that a second opening does not append to the copies of the first. The
    // standard parts of the four tables then follow one another in the order of the list: Mode,
    // TouchNotMode, Meta, Touch. A reader has to find a table by that order.
    copies.clear();
    for (const CEventEngine::WordTable* table :
         {&events.Tables().Mode, &events.Tables().TouchNotMode, &events.Tables().Meta, &events.Tables().Touch})
        copies.insert(copies.end(), table->standard.begin(), table->standard.end());
}

void TrimSelectState(const FromPcConsoleParts& parts, const TagMessage& m) {
    CPendingConsoleWork& work = Work(parts);
    const std::int64_t path = m.number(1), process = m.number(2);
    work.twSelectByte = One(m, 3) ? 1 : 0;
    if (path >= 0 && path <= Ev(parts).Paths().pathCount && (process == 0 || process == 1)) {
        work.twSelectPath = static_cast<std::int16_t>(path);
        work.twSelectValue = static_cast<std::int16_t>(process);
        work.Note();
        return;
    }
    // An invalid selection is marked by path -1 and notes no work of its own. The select byte
    // above has already been taken over from the message.
    work.twSelectPath = -1;
    TraceValue("Trim select INVALID", -1);
    TraceValue(" Proc:", process);
}

void TrimSelectStates(const FromPcConsoleParts& parts, const TagMessage& m) {
    const std::int64_t process = m.number(1), n = m.number(2), k = m.number(4);
    if (n > PcRequestState::kMaxListEntries || k > PcRequestState::kMaxListEntries || k < 0)
        return Refuse(parts, m, "trim select list of", std::max(n, k));
    CPendingConsoleWork& work = Work(parts);
    // An empty list or an unknown process is not a refusal: it sets the selection to -1, which
    // means that nothing is selected, and leaves the old path list alone. Only counts beyond the
    // limits are refused.
    if (n <= 0 || (process != 0 && process != 1)) {
        work.twSelection = -1;
        TraceValue("Trim selects INVALID", n);
        return;
    }
    const std::vector<std::int32_t> paths = Int32s(Blk(m, 3)), values = Int32s(Blk(m, 5));
    work.twSelectedPaths.clear();
    // Paths and values are paired by position. A path without a value gets 0: three paths with two
    // values give the third path 0. Values beyond the last path are not used.
    for (std::size_t i = 0; i < paths.size(); ++i)
        work.twSelectedPaths.emplace_back(static_cast<std::int16_t>(paths[i]),
                                          static_cast<std::int16_t>(i < values.size() ? values[i] : 0));
    work.twSelection = static_cast<std::int32_t>(process);
    work.Note();
}

void AttachMicLine(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (Attach(parts, Handles(parts).micLine, N(m, 1), "FROMPC attach mic line", "FROMPC UNattach mic line")) {
        Work(parts).micLineStates = true;
        Work(parts).Note();
    }
}

void AttachFlashUp(const FromPcConsoleParts& parts, const TagMessage& m) {
    // Attach and detach both reach the console here, as 1 and 0, so the result of Attach becomes
    // the value and not a condition.
    const bool attached = Attach(parts, Handles(parts).flashUp, N(m, 1), "FROMPC attach flash up", "FROMPC UNattach flash up");
    Work(parts).flashValue = attached ? 1 : 0;
    Work(parts).Note();
}

void AttachSurround(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (Attach(parts, Handles(parts).surround, N(m, 1), nullptr, "FROMPC UNattach surround")) {
        // The attached client gets the current surround groups straight from the engine and
        // without console work. The detach is what notes work here.
        Ev(parts).SendSurroundGroups();
        TraceText("FROMPC surround up");
    } else {
        Work(parts).Note();
    }
}

void SetSurroundGroup(const FromPcConsoleParts& parts, const TagMessage& m) {
    const int group = B(m, 1);
    // Groups are numbered from 1 and slots from 0, so group 1 uses slot 0. A group outside the
    // range is dropped before the slot is touched.
    if (group < 1 || group > CPendingConsoleWork::kSurroundSlots) return;
    CPendingConsoleWork::SurroundSlot& slot = Work(parts).surroundSlots[static_cast<std::size_t>(group - 1)];
    std::copy_n(Blk(m, 2).begin(), 8, slot.config.begin());
    slot.setting = B(m, 3);
    const auto path = static_cast<std::int16_t>(m.number(4));
    CEventEngine& events = Ev(parts);
    // A reference to the stored path of the group, not a copy. Until it is overwritten below it
    // still names the old path, whose process-4 controls get their mode request first; after the
    // assignment that path would be unknown. A group without a path holds a value outside the
    // range and skips this step.
    std::int16_t& groupPath = events.Surround().assignments[static_cast<std::size_t>(group - 1)];
    if (groupPath >= 0 && groupPath < kPaths)
        for (int control = 0; control < CEventEngine::kSlots; ++control)
            parts.modes.SingleModeRequest(groupPath, 4, control, 14);
    groupPath = path;
    slot.value = path;
    slot.pending = true;
    Work(parts).surroundConfigFlag = true;
    Work(parts).Note();
}

void ChannelPlacements(const FromPcConsoleParts& parts, const TagMessage& m) {
    CPendingConsoleWork& work = Work(parts);
    for (std::size_t i = 0; i < 5; ++i) work.placements[i] = N(m, 1 + i);
    std::copy_n(Blk(m, 6).begin(), 12, work.placementBlock.begin());
    work.placementsFlag = true;
    work.Note();
}

void AttachFaderAlloc(const FromPcConsoleParts& parts, const TagMessage& m) {
    if (N(m, 1) != 0) TraceValue("FROMPC attach FADER ALLOC:", N(m, 1));
    Attach(parts, Handles(parts).faderAlloc, N(m, 1), nullptr, "FROMPC UNattach Fader_Alloc_and_LS");
}

void SetFaderAlloc(const FromPcConsoleParts& parts, const TagMessage& m) {
    CPendingConsoleWork& work = Work(parts);
    // The five blocks have the fixed sizes of 12, 16, 8, 8 and 12 bytes. Each size has to match
    // both the message and its target array.
    std::copy_n(Blk(m, 1).begin(), 12, work.allocA.begin());
    std::copy_n(Blk(m, 2).begin(), 16, work.allocB.begin());
    std::copy_n(Blk(m, 3).begin(), 8, work.allocC.begin());
    std::copy_n(Blk(m, 4).begin(), 8, work.allocD.begin());
    std::copy_n(Blk(m, 5).begin(), 12, work.allocE.begin());
    work.faderAllocFlag = true;
    work.Note();
}

void GetFaderAlloc(const FromPcConsoleParts& parts, const TagMessage&) {
    // Data is fetched for an attached client only. The stem mixer, score panel and
    // advanced-automation requests test their own handles in the same way.
    if (Handles(parts).faderAlloc == 0) return;
    TraceText("acs_get_fader_alloc_and_LS_data");
    Work(parts).faderAllocToDesk = true;
    Work(parts).Note();
}

void AttachStemMixer(const FromPcConsoleParts& parts, const TagMessage& m) {
    Attach(parts, Handles(parts).stemMixer, N(m, 1), "FROMPC attach STEM MIXER", "FROMPC UNattach Stem Mixer");
    // The change is flagged for an attach and for a detach, with stemPresent telling which. Of two
    // messages before the work runs, the later one decides.
    Work(parts).stemPresentChanged = true;
    Work(parts).stemPresent = N(m, 1) != 0;
    Work(parts).Note();
}

void SetStemMixerData(const FromPcConsoleParts& parts, const TagMessage& m) {
    TraceText("acs_set_stem_mixer_data");
    const std::int64_t kind = m.number(1), n = m.number(2);
    // Kind 0 with exactly five values is taken. Anything else leaves before a value is stored, so
    // the block has to hold five 16-bit numbers when the loop below reads them.
    if (kind != 0 || n != 5) return;
    const std::vector<std::int16_t> values = Int16s(Blk(m, 3));
    CPendingConsoleWork& work = Work(parts);
    for (std::size_t i = 0; i < 5; ++i) work.stemRoutingValues[i] = values[i];
    work.stemRouting = true;
    work.Note();
    TraceText("acs_set_stem_mixer_data");
}

void GetStemMixerData(const FromPcConsoleParts& parts, const TagMessage&) {
    if (Handles(parts).stemMixer == 0) return;
    TraceText("acs_get_stem_mixer_data");
    Work(parts).stemMixerRequest = true;
    Work(parts).Note();
}

void AttachScorePanel(const FromPcConsoleParts& parts, const TagMessage& m) {
    Attach(parts, Handles(parts).scorePanel, N(m, 1));
    Work(parts).scorePresentChanged = true;
    Work(parts).scorePresent = N(m, 1) != 0;
    Work(parts).Note();
}

void SetScorePanelData(const FromPcConsoleParts& parts, const TagMessage& m) {
    const std::int64_t kind = m.number(1), n = m.number(2);
    const std::vector<std::int16_t> values = Int16s(Blk(m, 3));
    CPendingConsoleWork& work = Work(parts);
    // Kind 0 needs exactly three values and sets the solos. Kinds 1 and 2 need at least six, and
    // their first six go to the same routing values. Other combinations return without noting
    // work.
    if (kind == 0 && n == 3) {
        for (std::size_t i = 0; i < 3; ++i) work.scoreSoloValues[i] = values[i];
        work.scoreSolo = true;
    } else if ((kind == 1 || kind == 2) && n >= 6) {
        for (std::size_t i = 0; i < 6; ++i) work.scoreRoutingValues[i] = values[i];
        work.scoreRouting = true;
    } else {
        return;
    }
    work.Note();
}

void GetScorePanelData(const FromPcConsoleParts& parts, const TagMessage&) {
    if (Handles(parts).scorePanel == 0) return;
    Work(parts).scorePanelRequest = true;
    Work(parts).Note();
}

void AttachGenericCommand(const FromPcConsoleParts& parts, const TagMessage& m) {
    Attach(parts, Handles(parts).genericCommand, N(m, 1), "FROMPC attach acs_attach_generic.command",
           "FROMPC UNattach acs_attach_generic_command");
}

void Undo(const FromPcConsoleParts& parts, const TagMessage& m) {
    PcRequestState& state = State(parts);
    CEventEngine& events = Ev(parts);
    std::string name = "undo111";
    std::uint8_t mask = 7;
    // With the engine offline the message is not read at all: the fixed name and the full mask
    // stand, and the step is an undo.
    if (!Flags().EngineOffline) {
        const std::int64_t n = m.number(1);
        if (n < 0 || n > PcRequestState::kMaxPassPath) {
            Refuse(parts, m, "undo name of", n);
            Pc(parts).Send(TopcTag::ACS_result, {Handles(parts).mixPath, std::uint8_t{254}});
            return;
        }
        name.assign(reinterpret_cast<const char*>(Blk(m, 2).data()), Blk(m, 2).size());
        mask = B(m, 3);
    }
    // A name of length 0 asks for a redo. It can only come from a message, so an offline engine
    // does not get here with redo set.
    const bool redo = !Flags().EngineOffline && m.number(1) == 0;
    // The counts come from optional callbacks, and an absent one counts as 0, which means there is
    // nothing to restore.
    std::int32_t needed = redo ? (state.redoEventCount ? state.redoEventCount() : 0)
                               : (state.undoEventCount ? state.undoEventCount(name) : 0);
    // With one of the three low mask bits clear, the events recorded since are counted too. An
    // undo step of 400 events with mask 3 and 50 recorded events needs 450. Here the sum is only
    // compared with zero.
    if ((mask & 7) != 7) needed += events.Store().recordLength;
    if (needed > 0) {
        const bool done = redo ? (state.redo && state.redo()) : (state.undo && state.undo(name, mask));
        if (done) {
            // The lengths swap with the buffers: the replay length is the restored count.
            events.Store().Swap();
            // After the swap the record side holds what was replayed before, which is no longer
            // wanted, so its length goes to 0. Both positions go back to the start, because they
            // belonged to the buffers as they were.
            events.Store().recordLength = events.Store().recordPosition = events.Store().replayPosition = 0;
            events.ResetWorkingValues(false, true);
            events.ResetWorkingValues(false, true);
            events.Run().fastSaveStart = 0;
            events.PostRecordActiveAfterKeep(true);
            // Makes the mix statistics count as changed, as AskMixStats does, since the restored
            // mix may have another length.
            Work(parts).lastStatsLength = -CPendingConsoleWork::kStatsStep * 2;
            Work(parts).Note();
        }
    }
    // Sent after a restored step and after one that found nothing to restore, with the same
    // content. It goes to the handle of the mix path, as the message itself carries none.
    Pc(parts).Send(TopcTag::ACS_result, {Handles(parts).mixPath, std::uint8_t{254}});
}

void AttachAdvancedAuto(const FromPcConsoleParts& parts, const TagMessage& m) {
    // A detach is answered with the fixed handle 135 and not with the stored one, so Attach cannot
    // stand in here.
    if (N(m, 1) != 0) TraceText("FROMPC On_acs_AttachToAdvancedAuto");
    else Pc(parts).SendShutdownOk(135);
    Handles(parts).advancedAuto = N(m, 1);
}

void AdvancedAutoCommand(const FromPcConsoleParts& parts, const TagMessage& m) {
    PcRequestState& state = State(parts);
    const Span states = Blk(m, 2);
    // A channel per partition: for the partitions the console uses, the value is the takeover
    // frame of collect state 1 and a changed state the partition's collect state, which the
    // frame pass follows (the takeover at the frame, the layer stored at the pass end in state 2)
    // and master touch record reads (state 3 sends option 1). No console work waits on a state.
    const auto partitions = static_cast<std::size_t>(std::clamp(parts.answers.partitionCount, 0, 3));
    // The takeover frame is taken from every message for the partitions in use, even if the state
    // stays the same; a collect state is written on a change only. With two partitions, channels 0
    // and 1 take their frames from fields 3 and 4, and the states of the channels beyond are just
    // remembered.
    for (std::size_t i = 0; i < PcRequestState::kAdvancedChannels; ++i) {
        if (i < partitions) parts.framePass.partitions[i].takeoverFrameB = N(m, 3 + i);
        if (states[i] == state.advancedStates[i]) continue;
        state.advancedStates[i] = states[i];
        if (i < partitions) parts.modes.collectState[i] = states[i];
    }
}

void GetAdvancedAutoData(const FromPcConsoleParts& parts, const TagMessage&) {
    if (Handles(parts).advancedAuto == 0) return;
    parts.answers.SendMasterTouchSummary();
}

void GenericCommand(const FromPcConsoleParts& parts, const TagMessage& m) {
    const std::int32_t kind = N(m, 1);
    const Span data = Blk(m, 3);
    CPendingConsoleWork& work = Work(parts);
    switch (kind) {
        case 1:
            // This kind needs one byte of data. The test comes before the flag, so an empty block
            // is refused and no filing change is noted.
            if (data.empty()) return Refuse(parts, m, "console state without a byte, kind", kind);
            work.filingByte = data[0];
            work.filingSwitched = true;
            break;
        case 11:
        case 13: return;
        case 14: {
            ByteReader reader(data);
            // A block that ends early gives zeros for the remaining values, so the array holds
            // nothing from an earlier command.
            for (auto& value : work.block400Values) value = reader.i32().value_or(0);
            work.block400 = true;
            break;
        }
        case 15: work.command15 = true; break;
        case 16:
            work.command16Value = ByteReader(data).i32().value_or(0);
            work.command16 = true;
            break;
        case 17:
            // Taken while the transport stands and otherwise dropped in silence. The automation
            // goes to the server at once, ahead of the console work that is noted at the end.
            if (Ev(parts).Run().running) return;
            work.faderLevelUpdate = true;
            Ev(parts).Run().fastSaveStart = 0;
            Ev(parts).Run().recordActiveAfterKeep = true;
            Ev(parts).SendAutomationToServer(false, false, true);
            break;
        default:
            // Kinds without a case of their own are queued with their data as they came. The queue
            // may turn a record down, and the client's command is then refused.
            if (!work.QueueGenericRecord(kind, data)) return Refuse(parts, m, "generic command of", data.size());
            break;
    }
    work.Note();
}

// Tags read and dropped.
void ReadAndDiscard(const FromPcHandlerParts&, const TagMessage&) {}

}  // namespace

// ---- ACS_recv_auto_data: a mix from the PC, table by table, in chunks -----------------------

namespace {

// Where a received table goes: its bytes and their size.
std::span<std::uint8_t> TableOf(CEventEngine& events, std::int32_t type) {
    // Gives the table as raw memory. A chunk is copied into it without conversion, so it has to
    // carry the entries in the engine's own layout and byte order.
    auto bytes = [](auto& array) {
        return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(array.data()), sizeof(array[0]) * array.size());
    };
    switch (type) {
        case 2:
            return bytes(events.Tables().Ends.standard);
        case 3:
            return bytes(events.Tables().Ends.extra);
        case 5:
            return bytes(events.Tables().AutomationBits.extra);
        case 6:
            return bytes(events.Tables().Armed.standard);
        case 7:
            return bytes(events.Tables().Armed.extra);
        case 9:
            return bytes(events.Tables().Mode.standard);
        case 10:
            return bytes(events.Tables().Mode.extra);
        case 11:
            return bytes(events.Tables().TouchNotMode.standard);
        case 12:
            return bytes(events.Tables().TouchNotMode.extra);
        case 13:
            return bytes(events.Tables().Meta.standard);
        case 14:
            return bytes(events.Tables().Meta.extra);
        case 15:
            return bytes(events.Tables().Touch.standard);
        case 16:
            return bytes(events.Tables().Touch.extra);
        case 21:
            return bytes(events.Pass().controlLinks);
        case 22:
            return bytes(events.Pass().routeLinks);
        // An unknown type gives an empty span. No chunk with data fits into that, so the caller
        // refuses it by its normal bounds check.
        default: return {};
    }
}

bool Fits(std::int64_t offset, std::int64_t length, std::int64_t size) {
    // Works in 64 bits, so the sum of two 32-bit values cannot overflow. In a table of 100, offset
    // 90 with length 10 fits and length 11 does not. The unit is the caller's choice, bytes or
    // entries, as long as all three arguments agree.
    return offset >= 0 && length >= 0 && offset + length <= size;
}

// Whether the mix came with a path map (type 19) other than the engine's.
bool MapDiffers(const CEventEngine& events, const PcRequestState& state) {
    // Without a map sent with the mix the answer is false, and the tables are taken to follow the
    // engine's own map.
    return state.snapshotMapPresent && !(state.snapshotPathMap == events.Paths().pathMap);
}

}  // namespace

// The order of the chunk types matters. Chunk 0 of type 1 comes first, as it clears the old mix
// and resets map and version. The path map (19) and the data version (20) have to precede the link
// tables, lists and type 8, which are remapped with what is stored at that moment. Type 8 rewrites
// the events and so needs all of them present. Type 0 closes the load.
void ReceiveAutoData(const FromPcMixParts& parts, const TagMessage& m) {
    CEventEngine& events = Ev(parts);
    PcRequestState& state = State(parts);
    const std::int32_t type = N(m, 2), total = N(m, 3), chunk = N(m, 4), chunks = N(m, 5), length = N(m, 6);
    const Span data = Blk(m, 7);
    // A chunk carries at most 30,000 bytes and lands at chunk x 30,000 in its table.
    if (length < 0 || length > PcRequestState::kAutoDataChunk || chunk < 0 || chunks < 0) {
        ++state.refusedChunks;
        return Refuse(parts, m, "automation data chunk of", length);
    }
    // Widened before the multiplication, as a large chunk number times 30,000 would not fit 32
    // bits. Chunk 2 lands at byte 60,000.
    const std::int64_t offset = std::int64_t{chunk} * PcRequestState::kAutoDataChunk;
    TraceValue("AutoDATA:", type);
    if (type > 100) return;
    auto refuse = [&](const char* why) {
        ++state.refusedChunks;
        Refuse(parts, m, why, type);
    };
    switch (type) {
        case 0:
            // The gang maps built from the type 24 lists go to the console once, when the mix is
            // complete. The flag is lowered first, so a second end message does not send them
            // again.
            if (state.mapBlockForConsole) {
                state.mapBlockForConsole = false;
                Work(parts).NoteGangMaps(state.mapBlock);
            }
            if (state.finishMixLoad) state.finishMixLoad(state.mapBlockReceived);
            else StatusTrace("Mix received: %d events\n", events.Store().replayLength);
            return;
        case 1: {
            constexpr std::int64_t kEvent = sizeof(AutoEvent);
            const std::int64_t capacityLimit = CEventStore::kMaxCapacity;
            // The total counts events while offset and length count bytes, so the total is
            // multiplied by the size of an event. A chunk has to hold whole events, since one
            // split across two chunks would not pass the remainder test.
            if (total < 0 || total > capacityLimit || length % kEvent != 0 || !Fits(offset, length, total * kEvent))
                return refuse("event chunk outside the mix, type");
            CEventStore& store = events.Store();
            // The first chunk starts a new mix. The version falls back to 11 in case no type 20
            // follows, the map counts as not sent, and the map block is filled with -1 so that
            // rows without a list stay empty.
            if (chunk == 0) {
                parts.mixOps.MixClear(true);
                if (state.resetForNewMix) state.resetForNewMix();
                state.dataVersion = 11;
                state.snapshotMapPresent = false;
                state.mapBlockReceived = false;
                state.mapBlockForConsole = false;
                std::fill(state.mapBlock.begin(), state.mapBlock.end(), std::int16_t{-1});
            }
            if (store.Capacity() < total) {
                // Grows to the total plus a tenth, within the maximum. With room for 16,000 events
                // and a total of 20,000 the goal is 22,000, so 6,000 are added. The capacity is
                // tested again afterwards because the growth may not succeed.
                store.GrowEventStorage(std::min<std::int32_t>(total + total / 10, CEventStore::kMaxCapacity) - store.Capacity());
                if (store.Capacity() < total) return refuse("event chunk beyond the store, type");
            }
            // The full length stands from the first chunk on, although the events of later chunks
            // are still to come. The mix is complete when type 0 arrives, not when the length is
            // set.
            store.replayLength = total;
            // The buffer is asked for after the growth, so that one that has moved is not written
            // at its old place.
            std::copy(data.begin(), data.end(), reinterpret_cast<std::uint8_t*>(store.ReplayBuffer()) + offset);
            return;
        }
        case 2: case 3: case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16:
        case 21: case 22: case 23: {
            std::array<std::int16_t, 500>& map = events.Pass().linkPointerMap;
            // The size of the chunk decides its format. Up to 1,000 bytes it is the engine's own
            // table of 500 16-bit entries and is copied as it is; a chunk of 2,000 bytes holds 500
            // 32-bit entries and is narrowed one by one.
            if (type == 23 && offset + length > static_cast<std::int64_t>(sizeof map)) {
                // Larger than the engine's 500 int16 entries: the path map table as a pass file
                // holds it, 500 int32 entries, converted as the pass load converts it.
                const std::int64_t tableBytes = static_cast<std::int64_t>(map.size() * sizeof(std::int32_t));
                if (!Fits(offset, length, tableBytes) || offset % 4 != 0 || data.size() % 4 != 0)
                    return refuse("chunk beyond its table, type");
                ByteReader entries(data);
                for (std::size_t i = static_cast<std::size_t>(offset / 4); entries.remaining() >= 4; ++i)
                    map[i] = static_cast<std::int16_t>(entries.i32().value_or(0));
            } else {
                const std::span<std::uint8_t> table =
                    type == 23 ? std::span(reinterpret_cast<std::uint8_t*>(map.data()), sizeof map) : TableOf(events, type);
                // An empty table, from a type without one, fails here as well. The table is
                // unchanged after a refusal.
                if (!Fits(offset, length, static_cast<std::int64_t>(table.size()))) return refuse("chunk beyond its table, type");
                std::copy(data.begin(), data.end(), table.begin() + offset);
            }
            // The mode, touch and end tables are complete with the copy. The three link tables go
            // on, as the console side has to hear of them.
            if (type != 21 && type != 22 && type != 23) return;
            // A link table recorded under another path map moves to the engine's map before
            // the console side hears it.
            if (MapDiffers(events, state)) {
                PassState& pass = events.Pass();
                PassTables tables;
                // The spans point at the engine's own arrays, so the remap changes them in place.
                // Nothing has to be copied back afterwards.
                tables.linkControl = std::span(reinterpret_cast<std::uint32_t*>(pass.controlLinks.data()), pass.controlLinks.size());
                tables.linkRoute = std::span(reinterpret_cast<std::uint32_t*>(pass.routeLinks.data()), pass.routeLinks.size());
                tables.linkPointerMap = pass.linkPointerMap;
                // Limits the remap to the table this chunk belongs to. The other two may already
                // have been moved by their own chunks and must not be moved twice.
                const RemapTarget what = type == 21 ? RemapTarget::LinkControl
                                         : type == 22 ? RemapTarget::LinkRoute : RemapTarget::LinkPointerMap;
                // The mapper wants an event count by reference. Here it is a dummy of 0 beside an
                // empty event list, so no event is changed.
                std::int32_t noEvents = 0;
                CPathMapper(events.Paths().pathMap)
                    .RemapPass(state.snapshotPathMap, PathMap::kSections, noEvents, {}, what, state.dataVersion, true,
                               tables);
            }
            Work(parts).NoteLinkTables(events.Pass(), type == 21, type == 22, type == 23);
            return;
        }
        case 8: {
            if (length < 4) return refuse("extra-process base without its value, type");
            const std::int32_t base = ByteReader(data).i32().value_or(events.Paths().extraBase);
            CEventStore& store = events.Store();
            // With another path map the whole pass is remapped, events and tables together, and
            // the base value from the message is not used. The mapper may change the number of
            // events, so the count is written back.
            if (MapDiffers(events, state)) {
                CPathMapper mapper(events.Paths().pathMap);
                PassTables tables = events.RemapTables();
                std::int32_t count = store.replayLength;
                mapper.RemapPass(state.snapshotPathMap, PathMap::kSections, count,
                                 std::span<AutoEvent>(store.ReplayBuffer(), static_cast<std::size_t>(std::max(count, 0))),
                                 RemapTarget::Pass, state.dataVersion, true, tables);
                store.replayLength = count;
            } else if (base != events.Paths().extraBase) {
                // Both sides number their extra processes from their own base, so the events are
                // shifted by the difference. With a base of 8 in the mix and 5 in the engine,
                // process 10 becomes 7. Processes below the base are standard ones and keep their
                // number.
                AutoEvent* replay = store.ReplayBuffer();
                for (std::int32_t i = 0; i < store.replayLength; ++i)
                    if (replay[i].process >= base)
                        replay[i].process = static_cast<decltype(replay[i].process)>(replay[i].process -
                                                                                     (base - events.Paths().extraBase));
            }
            events.Run().fastSaveStart = 0;
            return;
        }
        case 17: case 18: {
            const bool control = type == 17;
            const std::span<std::int16_t> table = control ? std::span<std::int16_t>(events.Tables().IssValues.standard)
                                                          : std::span<std::int16_t>(events.Tables().IssValues.extra);
            // The first entry of the chunk, counted in 16-bit values and not in bytes: both
            // expressions give 15,000 for chunk 1. The bounds test below uses the same unit.
            const std::int64_t first = control ? std::int64_t{chunk} * (PcRequestState::kAutoDataChunk / 2) : offset / 2;
            if (length % 2 != 0 || !Fits(first, length / 2, static_cast<std::int64_t>(table.size())))
                return refuse("start values beyond their table, type");
            ByteReader reader(data);
            for (std::int64_t i = 0; i < length / 2; ++i) table[static_cast<std::size_t>(first + i)] = reader.i16().value_or(0);
            state.issDataPresent = true;
            return;
        }
        case 19:
            if (length != PathMap::kBytes) return refuse("path map of the wrong size, type");
            state.snapshotPathMap = PathMap::FromBytes(data);
            // Together with the stored map this switches on the remap for the chunks that follow.
            // Tables that came before it are not moved afterwards by this case.
            state.snapshotMapPresent = true;
            return;
        case 20: {
            if (length < 4) return refuse("data version without its value, type");
            state.dataVersion = ByteReader(data).i32().value_or(0);
            // The operator is warned, but the load goes on and the version stays in use for the
            // remap.
            if (state.dataVersion >= 29) events.ShowStatus("Cannot load this Mix properly", 3500);
            return;
        }
        case 24: {
            // One start path's link list: path, count, then count paths.
            if (length < 4) return refuse("map entry without its path, type");
            ByteReader reader(data);
            const std::int16_t path = reader.i16().value_or(-1);
            const std::int16_t count = reader.i16().value_or(0);
            if (!ValidPath(path)) return refuse("map entry of a path outside the tables, type");
            // The first four bytes are the path and the count, and the rest has to hold two bytes
            // per listed path. A chunk of 10 bytes can carry at most three paths.
            if (count < 0 || count > LinkList::kMaxPaths || std::int64_t{count} * 2 > length - 4)
                return refuse("map entry with more paths than it holds, type");
            LinkList list;
            list.start = path;
            list.count = count;
            for (std::int32_t i = 0; i < count; ++i) list.paths[static_cast<std::size_t>(i)] = reader.i16().value_or(-1);
            // The remap works on the local list and may change its start as well as its paths. The
            // row below is therefore chosen by list.start and not by the path that was read.
            if (MapDiffers(events, state)) {
                PassTables tables;
                tables.linkList = &list;
                std::int32_t noEvents = 0;
                CPathMapper(events.Paths().pathMap)
                    .RemapPass(state.snapshotPathMap, PathMap::kSections, noEvents, {}, RemapTarget::LinkList,
                               state.dataVersion, true, tables);
            }
            state.mapBlockReceived = true;
            // The list's row under its start path (which the map may have moved); a list that
            // found no place leaves the block as it was.
            if (ValidPath(list.start)) {
                // The block is a square of kPaths by kPaths entries, one row for each start path,
                // so the row begins at start x kPaths.
                const auto row = std::span<std::int16_t>(state.mapBlock).subspan(static_cast<std::size_t>(list.start) * kPaths);
                BuildNextTable(row.first<kPaths>(), {}, 0, list);
            }
            // A list with fewer than two paths links nothing, so it does not by itself cause the
            // maps to be sent to the console.
            if (count >= 2) state.mapBlockForConsole = true;
            return;
        }
        case 26: {
            // The faders' gang offsets (process 0, control 6), one a path; slots beyond the
            // paths are passed over.
            if (length % 2 != 0 || !Fits(offset / 2, length / 2, PcRequestState::kIssValueSlots))
                return refuse("start values beyond their table, type");
            ByteReader reader(data);
            for (std::int64_t slot = offset / 2; slot < offset / 2 + length / 2; ++slot) {
                // Read before the slot is looked up, so that a slot without a path still uses up
                // its value and the following values stay with their own paths.
                const std::int16_t value = reader.i16().value_or(0);
                if (std::int16_t* iss = events.Value(events.Tables().IssValues, static_cast<int>(slot), 0, 6))
                    *iss = value;
            }
            return;
        }
        case 25: {
            if (length < 8) return refuse("mode values cut short, type");
            ByteReader reader(data);
            // A braced list is evaluated from left to right, so the first number in the chunk
            // becomes the first mode value. Ordinary function arguments would not give that
            // guarantee.
            state.modeValues = {reader.i32().value_or(0), reader.i32().value_or(0)};
            return;
        }
        case 100: {
            // A pass-load request: flags, then the pass file's path (at most 259 characters).
            if (length < 4 || length - 4 > PcRequestState::kMaxPassPath) return refuse("pass-load request of bad length, type");
            const std::int32_t flags = ByteReader(data).i32().value_or(0);
            std::string path(reinterpret_cast<const char*>(data.data()) + 4, static_cast<std::size_t>(length - 4));
            // Cuts the path at its first zero byte. Without one, find returns npos and the text
            // stays whole.
            path = path.substr(0, path.find('\0'));
            if (state.automationPassLoad) state.automationPassLoad(flags, path);
            else StatusTrace("Pass load asked for %s: not available\n", path.c_str());
            return;
        }
        default: return;
    }
}

namespace {

using P = CPendingConsoleWork;

// The handlers by the catalogue's names; the slots by number are made from it once.
// The requests answered at once.
template <void (*Handler)(const FromPcAnswerParts&, const TagMessage&)>
void ToAnswers(const FromPcHandlerParts& parts, const TagMessage& message) {
    // The handler is a template argument, so the result is a plain function with the signature the
    // table needs. The handler gets its own group of parts alone, and one written for another
    // group does not compile here.
    Handler(parts.answers, message);
}

// The requests with a handle, pending for the console.
template <void (*Handler)(const FromPcConsoleParts&, const TagMessage&)>
void ToConsole(const FromPcHandlerParts& parts, const TagMessage& message) {
    Handler(parts.console, message);
}

// The mix from the PC client.
template <void (*Handler)(const FromPcMixParts&, const TagMessage&)>
void ToMix(const FromPcHandlerParts& parts, const TagMessage& message) {
    Handler(parts.mix, message);
}

// The order of the entries is free, as the slots are built by tag. A new handler needs one entry
// with the wrapper that matches its parts. Tags that are read and dropped are listed too, which
// tells them apart from tags without a handler.
constexpr FromPcHandlerEntry kEntries[] = {
    {FromPcTag::ACS_check_booted, &ToAnswers<&CheckBooted>},
    {FromPcTag::ACS_connect, &ToAnswers<&Connect>},
    {FromPcTag::ACS_read_value, &ToAnswers<&ReadValue>},
    {FromPcTag::ACS_set_value, &ToAnswers<&SetValue>},
    {FromPcTag::ACS_read_time, &ToAnswers<&ReadTime>},
    {FromPcTag::ACS_read_last_touch, &ToAnswers<&ReadLastTouch>},
    {FromPcTag::ACS_set_mix_path, &ToConsole<&SetMixPath>},
    {FromPcTag::ACS_ask_mix_path, &ToConsole<&AskMixPath>},
    {FromPcTag::ACS_erase_mix, &ToConsole<&EraseMix>},
    {FromPcTag::ACS_copy_mix, &ToConsole<&CopyMix>},
    {FromPcTag::ACS_mix_conform, &ToConsole<&MixConform>},
    {FromPcTag::ACS_ask_mix_stats, &ToConsole<&AskMixStats>},
    {FromPcTag::ACS_ask_msu_changed, &ToAnswers<&AskMsuChanged>},
    {FromPcTag::ACS_read_glides, &ToAnswers<&ReadGlides>},
    {FromPcTag::ACS_set_glides, &ToAnswers<&SetGlides>},
    {FromPcTag::ACS_clear_mix, &ToConsole<&ClearMix>},
    {FromPcTag::ACS_set_offset, &ToConsole<&SetOffset>},
    {FromPcTag::ACS_do_keep, &ReadAndDiscard},
    {FromPcTag::ACS_set_time, &ToConsole<&SetTime>},
    {FromPcTag::ACS_transport, &ToConsole<&Transport>},
    {FromPcTag::ACS_ask_path_route, &ToConsole<&AskPathRoute>},
    {FromPcTag::ACS_set_path_route, &ToAnswers<&SetPathRoute>},
    {FromPcTag::ACS_ask_safety_nets, &ToConsole<&AskSafetyNets>},
    {FromPcTag::ACS_set_safety_nets, &ToConsole<&SetSafetyNets>},
    {FromPcTag::ACS_enable_solvenna_keys, &ToConsole<&EnableSolvennaKeys>},
    {FromPcTag::ACS_enable_local_filing, &ToConsole<&EnableLocalFiling>},
    {FromPcTag::ACS_recv_auto_data, &ToMix<&ReceiveAutoData>},
    {FromPcTag::ACS_enable_recalc_rp, &ReadAndDiscard},
    {FromPcTag::ACS_ask_operating_styles, &ToAnswers<&AskOperatingStyles>},
    {FromPcTag::ACS_set_operating_styles, &ToConsole<&SetOperatingStyles>},
    {FromPcTag::ACS_ctrl_register, &ToAnswers<&CtrlRegister>},
    {FromPcTag::ACS_reload_scribble_strip, &ToConsole<&ReloadScribbleStrip>},
    {FromPcTag::ACS_do_iss, &ToConsole<&DoIss>},
    {FromPcTag::ACS_attach_to_io_routing, &ToConsole<&AttachIoRouting>},
    {FromPcTag::ACS_set_io_route, &ToConsole<&SetIoRoute>},
    {FromPcTag::ACS_set_frame_rate, &ToConsole<&SetFrameRate>},
    {FromPcTag::ACS_interrogate_path, &ToAnswers<&InterrogatePath>},
    {FromPcTag::ACS_set_path, &ToConsole<&SetPath>},
    {FromPcTag::ACS_interrogate_scope, &ToConsole<&InterrogateScope>},
    {FromPcTag::ACS_activate_snapshot, &ToConsole<&ActivateSnapshot>},
    {FromPcTag::ACS_meterdes_get_n_meters, &ToConsole<&MeterCount>},
    {FromPcTag::ACS_meterdes_clear_all_meters, &ToConsole<&MeterClear>},
    {FromPcTag::ACS_meterdes_load_designs, &ToConsole<&MeterDesigns>},
    {FromPcTag::ACS_partitions_update, &ToConsole<&PartitionsUpdate>},
    {FromPcTag::ACS_request_master_positions, &ToConsole<&MasterPositions>},
    {FromPcTag::ACS_enable_layer_access, &ToConsole<&EnableLayerAccess>},
    {FromPcTag::ACS_request_snapshot_stats, &ToConsole<&MarkPending<&P::snapshotStats>>},
    {FromPcTag::ACS_snapshot_delete, &ToAnswers<&SnapshotDelete>},
    {FromPcTag::ACS_snapshot_clear, &ToConsole<&MarkPending<&P::snapshotClear>>},
    {FromPcTag::ACS_snapshot_path_map, &ToConsole<&SnapshotPathMap>},
    {FromPcTag::ACS_ask_snapshot_path_map, &ToAnswers<&AskSnapshotPathMap>},
    {FromPcTag::ACS_select_snapshot, &ToConsole<&SelectSnapshot>},
    {FromPcTag::ACS_activate_snapshot_system, &ToConsole<&AttachOnlyStore<&PcRequestHandles::snapshot>>},
    {FromPcTag::ACS_ask_stem_contents, &ToConsole<&AskStemContents>},
    {FromPcTag::ACS_ask_path_in_part, &ToAnswers<&AskPathInPart>},
    {FromPcTag::ACS_set_surround_type, &ToConsole<&SetSurroundType>},
    {FromPcTag::ACS_set_fmdi_mode, &ToConsole<&SetFmdiMode>},
    {FromPcTag::ACS_reset_routing_screen, &ToConsole<&MarkPending<&P::resetRoutingScreen>>},
    {FromPcTag::ACS_reset_routing, &ToConsole<&ResetRouting>},
    {FromPcTag::ACS_attach_to_mcs, &ToConsole<&AttachOnly<&PcRequestHandles::consoleControl>>},
    {FromPcTag::ACS_enable_function_keys, &ToConsole<&EnableFunctionKeys>},
    {FromPcTag::ACS_set_meter_partitions, &ToConsole<&SetMeterPartitions>},
    {FromPcTag::ACS_attach_to_calib, &ToConsole<&AttachOnly<&PcRequestHandles::calibration>>},
    {FromPcTag::ACS_request_calib, &ToConsole<&RequestCalib>},
    {FromPcTag::ACS_request_diagnostic, &ToConsole<&RequestDiagnostic>},
    {FromPcTag::ACS_TraskSeriesDeskSize, &ToConsole<&DeskSize>},
    {FromPcTag::ACS_request_key_state, &ReadAndDiscard},
    {FromPcTag::ACS_are_you_alive, &ToConsole<&MarkPending<&P::aliveRequest>>},
    {FromPcTag::ACS_close_console_mode, &ToConsole<&CloseConsoleMode>},
    {FromPcTag::ACS_automation_run, &ToConsole<&AutomationRun>},
    {FromPcTag::ACS_request_channel_map_updates, &ToConsole<&ChannelMapUpdates>},
    {FromPcTag::ACS_update_channel_map, &ReadAndDiscard},
    {FromPcTag::ACS_clear_coalesce_gangs, &ToConsole<&ClearCoalesceGangs>},
    {FromPcTag::ACS_attach_gangs, &ToConsole<&AttachGangs>},
    {FromPcTag::ACS_v_request_desk_setup, &ToConsole<&RequestDeskSetup>},
    {FromPcTag::ACS_set_snapshot_info, &ToConsole<&SetSnapshotInfo>},
    {FromPcTag::ACS_receive_this_snapshot, &ToConsole<&ReceiveThisSnapshot>},
    {FromPcTag::ACS_v_change_desk_mode, &ToConsole<&ChangeDeskMode>},
    {FromPcTag::ACS_query_rack_types, &ToConsole<&QueryRackTypes>},
    {FromPcTag::ACS_attach_to_recallK7, &ToConsole<&AttachRecall>},
    {FromPcTag::ACS_attach_to_recallK7_solo, &ToConsole<&AttachRecallSolo>},
    {FromPcTag::ACS_deactivate_recallK7, &ToConsole<&DeactivateRecall>},
    {FromPcTag::ACS_activate_recallK7, &ToConsole<&ActivateRecall>},
    {FromPcTag::ACS_attach_desk_setup, &ToConsole<&AttachDeskSetup>},
    {FromPcTag::ACS_send_desk_setup, &ToConsole<&SendDeskSetup>},
    {FromPcTag::acs_attach_analogue_desk_design, &ToConsole<&AttachOnly<&PcRequestHandles::analogueDesign>>},
    {FromPcTag::acs_send_analog_desk_design, &ToConsole<&SendAnalogDeskDesign>},
    {FromPcTag::acs_attach_fader_direct_K7, &ToConsole<&AttachOnly<&PcRequestHandles::faderDirect>>},
    {FromPcTag::acs_set_fader_dir_states, &ToConsole<&SetFaderDirStates>},
    {FromPcTag::acs_get_fader_dir_states, &ToAnswers<&GetFaderDirStates>},
    {FromPcTag::acs_do_trim, &ToConsole<&DoTrim>},
    {FromPcTag::acs_trim_window_state, &ToConsole<&TrimWindowState>},
    {FromPcTag::acs_trim_select_state, &ToConsole<&TrimSelectState>},
    {FromPcTag::acs_attach_mic_line, &ToConsole<&AttachMicLine>},
    {FromPcTag::acs_attach_flash_up, &ToConsole<&AttachFlashUp>},
    {FromPcTag::acs_trim_select_states, &ToConsole<&TrimSelectStates>},
    {FromPcTag::acs_attach_surround, &ToConsole<&AttachSurround>},
    {FromPcTag::acs_set_surround_group, &ToConsole<&SetSurroundGroup>},
    {FromPcTag::acs_K77MiscChannelPlacements, &ToConsole<&ChannelPlacements>},
    {FromPcTag::acs_attach_to_fader_alloc_and_LS, &ToConsole<&AttachFaderAlloc>},
    {FromPcTag::acs_set_fader_alloc_and_LS_in, &ToConsole<&SetFaderAlloc>},
    {FromPcTag::acs_get_fader_alloc_and_LS_data, &ToConsole<&GetFaderAlloc>},
    {FromPcTag::acs_attach_to_stem_mixer, &ToConsole<&AttachStemMixer>},
    {FromPcTag::acs_set_stem_mixer_data, &ToConsole<&SetStemMixerData>},
    {FromPcTag::acs_get_stem_mixer_data, &ToConsole<&GetStemMixerData>},
    {FromPcTag::acs_attach_to_score_panel, &ToConsole<&AttachScorePanel>},
    {FromPcTag::acs_set_score_panel_data, &ToConsole<&SetScorePanelData>},
    {FromPcTag::acs_get_score_panel_data, &ToConsole<&GetScorePanelData>},
    {FromPcTag::acs_attach_generic_command, &ToConsole<&AttachGenericCommand>},
    {FromPcTag::acs_undo, &ToConsole<&Undo>},
    {FromPcTag::acs_DeskSetupLiveLoad, &ReadAndDiscard},
    {FromPcTag::acs_AttachToAdvancedAuto, &ToConsole<&AttachAdvancedAuto>},
    {FromPcTag::acs_AdvancedAutoCommand, &ToConsole<&AdvancedAutoCommand>},
    {FromPcTag::acs_GetAdvancedAutoData, &ToConsole<&GetAdvancedAutoData>},
    {FromPcTag::acs_GenericCommandFromPC, &ToConsole<&GenericCommand>},
};

// A tag outside the table or listed twice stops the build here.
constexpr std::array<FromPcHandler, CRx_PC::kTagCount> MakeSlots() {
    std::array<FromPcHandler, CRx_PC::kTagCount> slots{};
    for (const FromPcHandlerEntry& entry : kEntries) {
        const auto slot = static_cast<std::size_t>(entry.tag);
        // The slots start as null, so a slot already filled means that the tag is listed twice. A
        // throw is not allowed in a constant expression, which is why reaching it ends the
        // compilation.
        if (slot >= slots.size() || slots[slot] != nullptr) throw "FROMPC tag outside the table or handled twice";
        slots[slot] = entry.handler;
    }
    return slots;
}
// Being constexpr, this forces MakeSlots to run at compile time. As an ordinary constant it could
// be built at start-up, and the check would then throw in the running program.
constexpr std::array<FromPcHandler, CRx_PC::kTagCount> kSlots = MakeSlots();

}  // namespace

std::span<const FromPcHandlerEntry> FromPcHandlers::Entries() { return kEntries; }

FromPcHandler FromPcHandlers::Handler(int tag) {
    // Null stands both for a number outside the table and for a tag without an entry, so the
    // caller has to test the result before it calls it.
    return tag >= 0 && tag < CRx_PC::kTagCount ? kSlots[static_cast<std::size_t>(tag)] : nullptr;
}

}  // namespace korvane
