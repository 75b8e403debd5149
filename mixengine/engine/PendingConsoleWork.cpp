/*
 * Drains the work that other parts of the engine have noted on one shared object, in a single run
 * at the end of a pass. A run state is first taken from the event engine and queued, then PartA
 * compares live engine state with the values it last reported and sends what differs. PartB
 * follows if pendingWork is set and walks the noted items, most of which are a flag, a number with
 * a "nothing asked" value, or a queue. The order matters because both parts consume what they
 * read, and PartB ends by working out pendingWork anew from the items that need another pass.
 */
#include "mixengine/engine/PendingConsoleWork.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/StatusTrace.h"
#include "mixengine/base/TagSender.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/events/PathMap.h"
#include "mixengine/meters/TFTMeters.h"
#include "mixengine/links/ConsoleLink.h"

namespace korvane {

namespace {

// Looked up by number among the replay tags near the end of PartB. If the lookup finds nothing,
// the generic records stay queued and still count towards the queue limit.
constexpr std::uint8_t kGenericRecordTag = 125;
// Marks a slot without a member. SendGangs leaves such entries out when it sends the whole map.
constexpr std::uint16_t kNoMember = 0xFFFF;

// A view, not a copy: the array has to outlive the send it is passed to. The length comes from the
// array type, so it cannot drift from the field's declared size.
template <std::size_t N>
std::span<const std::uint8_t> Block(const std::array<std::uint8_t, N>& bytes) {
    return {bytes.data(), bytes.size()};
}

// Appends the values in order; an empty span gives an empty byte array, so a count of 0 sent
// beside it still matches.
ByteArray Int16s(std::span<const std::uint16_t> values) {
    ByteArray bytes;
    for (std::uint16_t value : values) bytes.u16(value);
    return bytes;
}

}  // namespace

// Keeps references only, so the event engine, the link and the frame pass must all outlive this
// object.
CPendingConsoleWork::CPendingConsoleWork(CEventEngine& events, CConsoleLink& link, CFramePass& pass)
    : m_Events(events), m_Link(link), m_Pass(pass) {}

// The text is passed as an argument to "%s", so a percent sign in it is printed and not read as a
// format. The result is true with debug mode on or off.
bool CPendingConsoleWork::Trace(const char* text) const {
    if (Flags().DebugMode) StatusTrace("%s", text);
    return true;
}

void CPendingConsoleWork::ToPc(TopcTag tag, std::initializer_list<TagArg> args) const {
    m_Events.PcSender().Send(tag, args);
}

// Both limits are checked before anything changes, so a refused record leaves the queue and
// pendingWork as they were. A record of exactly 4096 bytes is accepted, one of 4097 is not. The
// bytes are copied, so the caller may reuse its buffer at once.
bool CPendingConsoleWork::QueueGenericRecord(std::int32_t kind, std::span<const std::uint8_t> data) {
    if (genericRecords.size() >= kMaxGenericRecords || data.size() > kMaxGenericLength) return false;
    genericRecords.push_back({kind, std::vector<std::uint8_t>(data.begin(), data.end())});
    pendingWork = true;
    return true;
}

// Dropping from the front keeps the newest states in order: with ten waiting, an eleventh pushes
// out the first and the other nine move up.
void CPendingConsoleWork::QueueRunState(std::uint8_t state) {
    if (runStates.size() >= kRunQueue) runStates.pop_front();
    runStates.push_back(state);
    runChanged = true;
    pendingWork = true;
}

// The run state is queued before PartB is considered, because queueing sets pendingWork; a state
// taken in this pass can therefore start going out in the same pass.
void CPendingConsoleWork::RunPendingConsoleWork() {
    // The run states the handlers queued (the console's run key, the PC client): one a pass, each
    // reported to the console side as MixEngine's run answer.
    if (const std::optional<std::uint8_t> run = m_Events.TakeAutomationRun()) QueueRunState(*run);
    PartA();
    if (pendingWork) PartB();
}

// Works without pendingWork: each section decides for itself whether something changed. A section
// for the PC client is skipped while its handle is 0, and its last reported values then stay as
// they are.
void CPendingConsoleWork::PartA() {
    CEventEngine& e = m_Events;
    CEventStore& store = e.Store();
    for (int p = 0; p < CFramePass::kPartitions; ++p) {
        const auto i = static_cast<std::size_t>(p);
        CFramePass::Partition& part = m_Pass.partitions[i];
        if (!part.touchResetRequest) continue;
        // The request is used up even when neither state below needs a reset.
        part.touchResetRequest = false;
        std::int32_t& mtr = e.Partitions().mtrState[i];
        std::int32_t& mti = e.Partitions().mtiState[i];
        // One request resets one state, with mtr first. If both are nonzero, mtr goes to 0 and mti
        // keeps its value until another request comes for this partition.
        if (mtr != 0) {
            mtr = 0;
            m_Link.SendMtrMtiState(0, p, 0, m_Pass.Modes().mtrOption[i]);
        } else if (mti != 0) {
            mti = 0;
            m_Link.SendMtrMtiState(1, p, 0, m_Pass.Modes().mtiOption[i]);
        }
    }
    // While running, the clock goes out once the frame is more than 20 away from the last one
    // sent: after 100, frame 120 is quiet and 121 is sent. Starting or stopping is sent at once,
    // but a frame change while stopped is not. The subtraction is done in 64 bits so that distant
    // frames cannot overflow it.
    if (e.Pass().forwardNonPlayTimecode && e.PcHandles().time != 0 &&
        ((e.Run().running && std::abs(std::int64_t{e.Run().currentFrame} - lastReportedFrame) > kClockStep) ||
         e.Run().running != lastReportedRunning)) {
        m_Events.PcSender().SendTime(e.PcHandles().time, e.Run().currentFrame, e.Run().running);
        lastReportedFrame = e.Run().currentFrame;
        lastReportedRunning = e.Run().running;
    }
    if (e.PcHandles().mixStats != 0) {
        // While running, the length counts what has been recorded in place of what has been
        // replayed. A replay length of 10000 with the record position at 3000 and the replay
        // position at 2000 gives 11000.
        const std::int32_t length =
            e.Run().running ? store.replayLength + store.recordPosition - store.replayPosition : store.replayLength;
        const std::int32_t free = kStoreLimit - length;
        // A change of exactly 15000 is still quiet; it takes more, or buffersChanged. That mark is
        // cleared only when a report goes out, so a change made while no client has asked for
        // statistics is kept for the first report after one does.
        if (std::abs(std::int64_t{length} - lastStatsLength) > kStatsStep ||
            std::abs(std::int64_t{free} - lastStatsFree) > kStatsStep || store.buffersChanged) {
            store.buffersChanged = false;
            lastStatsLength = length;
            lastStatsFree = free;
            m_Events.PcSender().SendMixStats(e.PcHandles().mixStats, length, free, kStoreLimit,
                                             e.Run().running ? 1 : 0, pathStatistics);
        }
    }
    if (e.PcHandles().mixPath != 0) {
        // No request leaves a mix pending, so the mode is 1 with automation present, else -1.
        const bool active = e.Run().recordActive;
        const int mode = active ? 1 : -1;
        const int marker = active ? 1 : 255;
        // The text of mixPath is not compared here, so code that changes only the text must set
        // forceMixPath. The first report goes out by itself, since lastMixMarker starts at 0 and
        // the marker is either 1 or 255.
        if (forceMixPath || mixNumbers != lastMixNumbers || marker != lastMixMarker || mode != lastMixMode) {
            forceMixPath = false;
            lastMixNumbers = mixNumbers;
            lastMixMarker = marker;
            lastMixMode = mode;
            // Views the characters of mixPath without a terminator, which is why the length is
            // sent in front of them.
            const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(mixPath.data()), mixPath.size());
            const std::int32_t flag = active ? 0 : -1;
            ToPc(TopcTag::ACS_mix_path, {e.PcHandles().mixPath, static_cast<std::int32_t>(text.size()), text,
                                         mixNumbers[0], mixNumbers[1], flag, flag});
        }
    }
    if (e.PcHandles().safetyNets != 0) {
        std::array<bool, 3> nets{};
        for (int p = 0; p < CFramePass::kPartitions; ++p)
            nets[static_cast<std::size_t>(p)] = e.Partitions().safetyNetOn[static_cast<std::size_t>(p)];
        // A moved punch point, a changed net or a forced report each lead to a send; the restoring
        // step inside asks for more than that.
        if (forceSafetyNets || e.Partitions().safetyNetStart != lastPunchIn ||
            e.Partitions().safetyNetEnd != lastPunchOut || nets != lastSafetyNets) {
            forceSafetyNets = false;
            const bool all = nets[0] && nets[1] && nets[2];
            // Needs a changed net while running, with at least one net now off. Going from on, on,
            // on to off, on, on enters here, and so does switching on one net of three. A moved
            // punch point or a forced report alone does not. Once entered, all partitions are
            // restored, not just the one whose net changed.
            if (e.Run().running && !all && nets != lastSafetyNets) {
                m_Pass.windowState = false;
                for (int p = 0; p < CFramePass::kPartitions; ++p) {
                    CFramePass::Partition& part = m_Pass.partitions[static_cast<std::size_t>(p)];
                    e.Partitions().recordSafe[static_cast<std::size_t>(p)] = part.savedRecordSafe;
                    // Only state 1 is taken back to 0; another value is left alone. The option
                    // goes out as 0 here, whereas a touch reset sends the partition's own option.
                    if (e.Partitions().mtrState[static_cast<std::size_t>(p)] == 1) {
                        e.Partitions().mtrState[static_cast<std::size_t>(p)] = 0;
                        m_Link.SendMtrMtiState(0, p, 0, 0);
                    }
                    if (e.Partitions().mtiState[static_cast<std::size_t>(p)] == 1) {
                        e.Partitions().mtiState[static_cast<std::size_t>(p)] = 0;
                        m_Link.SendMtrMtiState(1, p, 0, 0);
                    }
                }
            }
            // Stored after the restoring step, which still needs the former nets for its
            // comparison. Moved above it, that step would never run.
            lastPunchIn = e.Partitions().safetyNetStart;
            lastPunchOut = e.Partitions().safetyNetEnd;
            lastSafetyNets = nets;
            m_Events.PcSender().SendSafetyNets(e.PcHandles().safetyNets, e.Partitions().safetyNetStart,
                                               e.Partitions().safetyNetEnd, nets[0]);
            // Done with every report, a forced one included, so end values noted before it do not
            // survive it.
            e.Tables().Ends = CEventEngine::WordTable{};
            m_Pass.Modes().toEndFromPunch.fill(false);
        }
    }
}

// The handle decides the meaning. Nonzero switches the item on at the console side. Zero means it
// was closed: the PC client gets the closed handle back from previous, then the console side gets
// 0. Whoever sets handle to 0 must therefore put the old one in previous first.
void CPendingConsoleWork::SendHandleItem(HandleItem& item, ReplayTag tag, const char* trace) {
    if (!item.flag) return;
    item.flag = false;
    Trace(trace);
    if (item.handle != 0) {
        m_Link.Send(tag, {1});
        return;
    }
    ToPc(TopcTag::ACS_shutdown_ok, {item.previous});
    m_Link.Send(tag, {0});
}

// The span looks into the caller's braced list, which lives only until the call ends.
void CPendingConsoleWork::SendGeneric(int code, std::initializer_list<std::int32_t> values) {
    m_Link.SendGenericCommand(code, std::span<const std::int32_t>(values.begin(), values.size()));
}

// The flags are joined with or, so a second call that asks for fewer tables does not cancel one
// still waiting. Its copy does replace the earlier data of the tables it names. With nothing asked
// for, pendingWork is left untouched.
void CPendingConsoleWork::NoteLinkTables(const PassState& pass, bool controls, bool routes, bool pointers) {
    for (std::size_t path = 0; path < linkCtrlMaps.size(); ++path) {
        // controlLinks is one flat array with kLinkWords elements for each path, so path 3 starts
        // at element 3 * kLinkWords. The 20 bytes copied match one row of linkCtrlMaps.
        if (controls) std::memcpy(linkCtrlMaps[path].data(), &pass.controlLinks[path * PassState::kLinkWords], 20);
        if (routes) std::memcpy(linkRteMaps[path].data(), &pass.routeLinks[path], 4);
    }
    // Copies 500 entries, the whole of linkPointerMap, so the pass table must hold at least that
    // many.
    if (pointers) std::copy_n(pass.linkPointerMap.begin(), linkPointerMap.size(), linkPointerMap.begin());
    linkCtrlFlag = linkCtrlFlag || controls;
    linkRteFlag = linkRteFlag || routes;
    linkPtrFlag = linkPtrFlag || pointers;
    if (controls || routes || pointers) Note();
}

void CPendingConsoleWork::NoteGangMaps(std::span<const std::int16_t> block) {
    constexpr std::size_t kRow = PathMap::kPaths;
    if (block.size() < kRow * kGangs) return;
    for (int gang = 0; gang < kGangs; ++gang) {
        std::vector<std::uint16_t>& members = gangs[static_cast<std::size_t>(gang)];
        // Emptied before the list is built, so a gang for which BuildLinkList returns false ends
        // up empty and does not keep members of an earlier map.
        members.clear();
        LinkList list;
        if (!BuildLinkList(gang, list, block.subspan(static_cast<std::size_t>(gang) * kRow).first<kRow>())) continue;
        for (std::int32_t i = 0; i < list.count; ++i)
            members.push_back(static_cast<std::uint16_t>(list.paths[static_cast<std::size_t>(i)]));
    }
    // One past the last gang index, 499. SendGangs takes this value as the request for the whole
    // map.
    gangIndex = kGangs;
    gangMapFlag = true;
    Note();
}

// Sends either the whole map from gangs or the single gang in gangIndex and gangMembers, then
// resets the single-gang request. The lists in gangs are kept.
void CPendingConsoleWork::SendGangs() {
    auto sendGang = [&](std::int32_t index, std::span<const std::uint16_t> members) {
        m_Link.Send(ReplayTag::autom_from_pc_set_gang_map,
                {index, static_cast<std::int32_t>(members.size()), Int16s(members)});
    };
    if (gangIndex == kGangs) {
        m_Events.Run().faderOffsetRefresh = true;
        for (int g = 0; g < kGangs; ++g) {
            std::vector<std::uint16_t> members;
            for (std::uint16_t m : gangs[static_cast<std::size_t>(g)])
                if (m != kNoMember) members.push_back(m);
            // A gang without members is passed over, so the console side is told nothing about it.
            // Here one member is enough to send, while the single-gang branch needs at least two.
            if (!members.empty()) sendGang(g, members);
        }
    } else if (gangMembers.size() > 1) {
        // The PC client gets its confirmation only when the gang was really sent; with fewer than
        // two members neither message goes out.
        sendGang(gangIndex, gangMembers);
        m_Events.PcSender().SendGangMapSentOk(m_Events.PcHandles().mixPath);
    }
    std::fill(gangMembers.begin(), gangMembers.end(), kNoMember);
    gangMembers.clear();
    // Back to "no gang", so the next request has to set the index again.
    gangIndex = -1;
}

void CPendingConsoleWork::PartB() {
    CEventEngine& e = m_Events;
    auto send = [&](ReplayTag tag, std::initializer_list<TagArg> args) { m_Link.Send(tag, args); };
    // Tests and clears in one step, before the caller sends, so each setting of the flag leads to
    // one send. A null trace text means no trace line.
    auto flagged = [&](bool& flag, const char* trace) {
        if (!flag) return false;
        flag = false;
        if (trace != nullptr) Trace(trace);
        return true;
    };
    // Unlike flagged, this leaves the value in place because the caller may still have to send it.
    // Each caller must set it to -1 afterwards, or the item goes out again whenever PartB runs. A
    // request for number -1 cannot be expressed.
    auto numbered = [&](std::int32_t& value, const char* trace) {
        if (value == -1) return false;
        Trace(trace);
        return true;
    };

    // 1
    if (runChanged) {
        Trace("Auto run changed\n");
        if (!runStates.empty()) {
            lastRunState = runStates.front();
            runStates.pop_front();
        }
        send(ReplayTag::autom_automation_run_ok, {lastRunState});
        if (e.PcHandles().localFiling != 0)
            m_Events.PcSender().SendAutomationRunOk(e.PcHandles().localFiling, lastRunState);
        // Stays set while states wait. With 2 and 3 queued, this pass sends 2 and the next one
        // sends 3.
        runChanged = !runStates.empty();
    }
    // 2
    if (!routeRequests.empty()) {
        Trace("do_update_route_status\n");
        // Neighbouring "on" requests share one display-on message. The requests on 4, on 5, off 5,
        // on 6 send display on, routes 4, routes 5, display off, routes 5, display on, routes 6.
        bool onRun = false;
        for (const RouteRequest& request : routeRequests) {
            if (request.on) {
                if (!onRun) send(ReplayTag::autom_from_pc_rte_disp_on, {1});
                onRun = true;
            } else {
                onRun = false;
                // The clamp keeps the handle lookup inside pathRoute. The path in the message
                // below goes out as it was queued.
                const std::size_t row = static_cast<std::size_t>(std::clamp(request.path, 0, CEventEngine::kPaths - 1));
                ToPc(TopcTag::ACS_shutdown_ok, {e.PcHandles().pathRoute[row]});
                send(ReplayTag::autom_from_pc_rte_disp_on, {0});
            }
            send(ReplayTag::autom_from_pc_send_path_routes, {request.path});
        }
        routeRequests.clear();
    }
    // 3, 4
    SendHandleItem(keyAccess, ReplayTag::autom_from_pc_button_disp_on, "bravik_enable_solvenna_keypress\n");
    SendHandleItem(functionKeys, ReplayTag::autom_from_pc_enable_function_keys, "bravik_function_keys\n");
    // 5, 6
    if (flagged(scribble, "bravik_reload_scribble_strip\n")) send(ReplayTag::replay_update_scribble, {});
    if (flagged(frameRateFlag, "bravik_do_frame_rate\n"))
        send(ReplayTag::autom_from_pc_frame_rate, {frameRate[0], frameRate[1], frameRate[2], frameRateByte});
    // 7, 8
    if (flagged(ioRoutingFlag, "acs_attach_to_io_routing_flag\n")) {
        send(ReplayTag::autom_from_pc_send_io_route_info, {ioAttach});
        // With any value but 1, the PC client also gets its routing handle back as closed.
        if (ioAttach != 1) ToPc(TopcTag::ACS_shutdown_ok, {e.PcHandles().ioRouting});
    }
    if (!ioRoutes.empty()) {
        Trace("acs_set_io_route_count \n");
        for (const IoRoute& route : ioRoutes) m_Link.SendIoRoute(route.route, route.a, route.b, route.c);
        ioRoutes.clear();
    }
    // 9 to 13
    if (flagged(retrieveMeters, "meterdes_retrieve_n_meters\n")) send(ReplayTag::autom_from_pc_retrieve_n_meters, {});
    if (flagged(clearMeters, "meterdes_clear_all_meters\n")) send(ReplayTag::autom_from_pc_clear_all_meters, {});
    if (flagged(meterDesignsFlag, "meterdes_new_meter_designs\n"))
        send(ReplayTag::autom_from_pc_new_meter_designs,
             {meterDesignCount, std::span<const std::uint8_t>(meterDesigns), std::span<const std::uint8_t>(meterDesigns2)});
    if (flagged(partitionsUpdate, "partitions_update\n"))
        send(ReplayTag::autom_from_pc_partitions_update, {Block(partitionBlock), Block(partitionBlock2)});
    if (flagged(masterPositions, "request_master_positions\n"))
        send(ReplayTag::autom_from_pc_request_master_positions, {});
    // 14
    if (!setValues.empty()) {
        if (Flags().DebugMode) {
            StatusTrace("Set Val qsize:%d\n", static_cast<int>(setValues.size()));
            const SetValue& first = setValues.front();
            StatusTrace("Setting Value P:%d P:%d C:%d V:%d", first.path, first.process, first.control, first.value);
        }
        // The queue is moved out first, so the loop runs over a list that nothing called from it
        // can change through setValues.
        const std::vector<SetValue> queued = std::move(setValues);
        setValues.clear();
        for (const SetValue& v : queued) m_Link.HandleClientRecord(v.path, v.process, v.control, v.value);
    }
    // 15
    SendHandleItem(layerAccess, ReplayTag::autom_from_pc_enable_layer_access, "enable_layer_access\n");
    // 16 to 27
    if (numbered(snapshotToActivate, "bravik_activate_snapshot \n")) {
        send(ReplayTag::autom_from_pc_activate_snapshot, {snapshotToActivate});
        snapshotToActivate = -1;
    }
    if (numbered(scopeRequest, "bravik_ask_scope \n")) {
        // The number in scopeRequest is not sent; being different from -1 is all that counts.
        send(ReplayTag::autom_from_pc_interrogate_scope, {});
        scopeRequest = -1;
    }
    if (numbered(snapshotInfoNumber, "bravik_snapshot_snapshot \n")) {
        send(ReplayTag::autom_from_pc_set_snapshot_info, {snapshotInfoNumber, snapshotInfo});
        snapshotInfoNumber = -1;
    }
    if (flagged(snapshotClear, "do_bravik_snapshot_clear\n")) send(ReplayTag::autom_from_pc_delete_all_snapshots, {});
    // The path map is turned into bytes now, so the console side gets its state at sending and not
    // at the time of the request.
    if (flagged(snapshotPathMap, "do_bravik_snapshot_path_map\n"))
        send(ReplayTag::autom_from_pc_snapshot_path_map, {0, e.Paths().pathMap.ToBytes()});
    if (numbered(snapshotSelection, "bravik_snapshot_select \n")) {
        send(ReplayTag::autom_from_pc_select_snapshot, {snapshotSelection});
        snapshotSelection = -1;
    }
    if (flagged(snapshotStats, "do_bravik_snapshot_stats\n")) send(ReplayTag::autom_from_pc_ask_snapshot_ram_free, {});
    if (flagged(resetRouting, "do_bravik_reset_routing\n"))
        send(ReplayTag::autom_from_pc_reset_routing, {resetRoutingValues[0], resetRoutingValues[1]});
    if (flagged(resetRoutingScreen, "bravik_reset_routing_screen\n"))
        send(ReplayTag::autom_from_pc_reset_routing_screen, {});
    if (numbered(snapshotToDelete, "bravik_snapshot_delete \n")) {
        send(ReplayTag::autom_from_pc_snapshot_delete, {snapshotToDelete});
        snapshotToDelete = -1;
    }
    if (flagged(stemFlag, "do_bravik_stem\n")) send(ReplayTag::autom_from_pc_ask_stem_contents, {stem});
    // 28: one pair a pass.
    if (!surroundPairs.empty()) {
        Trace("do_bravik_set_surround_type\n");
        const auto [first, second] = surroundPairs.front();
        surroundPairs.pop_front();
        send(ReplayTag::autom_from_pc_set_surround_type, {first, second});
    }
    if (flagged(fmdiFlag, "do_bravik_set_fmdi_mode\n")) send(ReplayTag::autom_from_pc_set_fmdi_mode, {fmdiMode});
    // 30
    switch (std::exchange(linkRequest, 0)) {
    // linkRequest is already 0 when a case runs, so one table is asked for in a pass and the next
    // step needs the number set again.
    case 1: send(ReplayTag::autom_ask_link_ctrl_bmap, {}); break;
    case 2: send(ReplayTag::autom_ask_link_rte_bmap, {}); break;
    case 3: send(ReplayTag::autom_ask_link_ptr_map, {}); break;
    // The state is turned round on the way out: 2 sends 1, and 1 sends 0. So when the PC client's
    // own gang maps came, the console side receives 0.
    case 4: send(ReplayTag::autom_from_pc_request_gang_maps, {gangRequestState == 2 ? 1 : 0}); break;
    default: break;
    }
    // 31 to 33
    const int pathsInUse = std::clamp(e.Paths().pathCount, 0, CEventEngine::kPaths);
    // The link tables have a row for each possible path, but only the paths in use are sent. The
    // clamp on the count makes a negative one send nothing and keeps a large one within the
    // tables.
    if (flagged(linkCtrlFlag, "new_link_ctrl_from_bravik\n"))
        for (int path = 0; path < pathsInUse; ++path)
            send(ReplayTag::autom_from_pc_link_ctrl_bmap, {path, Block(linkCtrlMaps[static_cast<std::size_t>(path)])});
    if (flagged(linkRteFlag, "new_link_rte_from_bravik\n"))
        for (int path = 0; path < pathsInUse; ++path)
            send(ReplayTag::autom_from_pc_link_rte_bmap, {path, Block(linkRteMaps[static_cast<std::size_t>(path)])});
    if (flagged(linkPtrFlag, "new_link_ptr_from_bravik\n")) {
        // Repairs the first 264 entries in place before the map is packed, so the console side
        // receives the mended links. The remaining entries, up to 500, are sent as they were
        // copied.
        if (CPathMapper::RepairPermutation(std::span<std::int16_t>(linkPointerMap.data(), kLinkFaders), kLinkFaders))
            e.ShowStatus("MixEngine Link from Bravik - Had to Remove Bad Link(s)\n", kLinkNoticeMs);
        ByteArray map;
        for (std::int16_t entry : linkPointerMap) map.i16(entry);
        send(ReplayTag::autom_from_pc_link_ptr_map, {map});
    }
    // 34 to 37
    if (flagged(meterPartitionsFlag, "meterdes_new_meter_partitions\n"))
        send(ReplayTag::autom_from_pc_meter_partitions, {Block(meterPartitions)});
    if (flagged(calibFlag, "do_a_request_calib\n")) send(ReplayTag::autom_from_pc_request_calib, {calibRequest});
    if (flagged(diagnosticFlag, "do_a_request_diagnostic\n"))
        send(ReplayTag::autom_from_pc_request_diagnostic, {Block(diagnosticRequest)});
    if (flagged(deskSizeFlag, "do_a_set_desk_size\n"))
        send(ReplayTag::autom_from_pc_do_a_set_desk_size, {deskSize[0], deskSize[1], deskSize[2], deskSize[3]});
    // 38
    if (flagged(aliveRequest, "alive_request\n")) {
        ToPc(TopcTag::ACS_i_will_survive, {});
        const int survive = static_cast<int>(TopcTag::ACS_i_will_survive);
        // Calls StatusTrace directly, so this line appears even with debug mode off.
        StatusTrace("Sent I will survive (%d 0x%x)\n", survive, survive);
    }
    // 39 to 44
    if (flagged(chanMapFlag, "do_bravik_chan_map\n"))
        send(ReplayTag::autom_from_pc_request_channel_map_updates, {e.PcHandles().channelMap});
    if (flagged(gangClearFlag, "gang_clear_received\n")) {
        // Only the type changes, to suit Int16s; the 16 bits of each gang number stay the same.
        std::vector<std::uint16_t> gangsCleared(gangsToClear.begin(), gangsToClear.end());
        send(ReplayTag::autom_from_pc_gang_clear, {static_cast<std::int32_t>(gangsCleared.size()), Int16s(gangsCleared)});
        ToPc(TopcTag::ACS_gang_map_sent_ok, {m_Events.PcHandles().mixPath});
        gangsToClear.clear();
    }
    // Rearms the one-time send. PartB must run once with gangCoalesce off before a new request can
    // go out; switching it off and on between two runs sends nothing.
    if (!gangCoalesce) gangCoalesceSent = false;
    if (gangCoalesce && !gangCoalesceSent) {
        Trace("gangs_to_clear_coalesce \n");
        gangCoalesceSent = true;
        send(ReplayTag::autom_trigger_gang_clear_coalesce,
             {lastGang, gangCoalesceBytes[0], gangCoalesceBytes[1], gangCoalesceBytes[2]});
    }
    if (flagged(gangMapFlag, "new_gang_map_from_bravik\n")) SendGangs();
    // Without a gangs handle the request stays set and is looked at again when PartB next runs.
    if (attachGangs && e.PcHandles().gangs != 0) {
        attachGangs = false;
        Trace("attach_gangs_recieved \n");
        send(ReplayTag::autom_attach_gangs, {});
    }
    if (flagged(requestDeskSetup, "v_request_desk_setup\n")) send(ReplayTag::autom_v_request_desk_setup, {});
    // 45 to 48
    if (flagged(snapshotToDesk, "send_current_snapshot_to_desk\n"))
        send(ReplayTag::autom_from_pc_receive_this_snapshot,
             {snapshotToDeskNumber, static_cast<std::int32_t>(snapshotData.size()), std::span<const std::uint8_t>(snapshotData)});
    // 255 stands for no change, so it cannot be sent as a mode.
    if (deskModeChange != 255) {
        Trace("v_desk_mode_change \n");
        send(ReplayTag::autom_from_pc_v_desk_mode_change, {deskModeChange});
        deskModeChange = 255;
    }
    if (flagged(rackTypes, "do_bravik_rack_types\n")) send(ReplayTag::autom_from_pc_request_rack_types, {});
    // 49 to 52
    if (flagged(activateRecall, "activate_recallK7_received \n") && recallNumber != 255) {
        // The activate flag is used up even if no number was given, and then nothing is sent. The
        // number returns to 255 after use, so a later deactivate carries 255 unless a new number
        // is set.
        send(ReplayTag::autom_from_pc_recallK7_mode_change, {recallNumber, 1});
        recallNumber = 255;
    }
    if (flagged(deactivateRecall, "deactivate_recallK7_received \n"))
        send(ReplayTag::autom_from_pc_recallK7_mode_change, {recallNumber, 0});
    if (flagged(unattachedRecall, "unattached_recallK7\n")) send(ReplayTag::autom_from_pc_recallK7_mode_change, {255, 0});
    if (flagged(attachedRecall, "attached_recallK7\n")) send(ReplayTag::autom_from_pc_recallK7_mode_change, {255, 1});
    // 53 to 59
    if (flagged(deskSetupFlag, "send_analogue_desk_setup \n"))
        send(ReplayTag::autom_from_pc_send_desk_setup, {deskSetupByte, deskSetupValues[0], deskSetupValues[1],
                                                       static_cast<std::int32_t>(deskSetup.size()),
                                                       std::span<const std::uint8_t>(deskSetup)});
    if (trimFlag) {
        trimFlag = false;
        Trace("had_trim_event_from_bravik \n");
        ByteArray paths;
        for (std::int32_t path : trimPaths) paths.i32(path);
        send(ReplayTag::autom_from_pc_do_trim,
             {static_cast<std::int32_t>(trimPaths.size()), paths, trimValues[0], trimValues[1]});
    }
    if (flagged(twStateFlag, "inform_assignments_TW_state\n")) send(ReplayTag::auto_from_pc_TW_state, {twState[0], twState[1]});
    if (twSelectPath != -1) {
        Trace("TW_select_path \n");
        send(ReplayTag::autom_from_pc_set_trim_select, {twSelectPath, twSelectValue, twSelectByte});
        twSelectPath = -1;
    }
    if (numbered(twSelection, "TW_selects_proc \n")) {
        // The last value is derived from the second: path 12 with value 5 sends 1, with 0 or -3 it
        // sends 0. twSelection only starts the loop and is not sent itself.
        for (const auto& [path, value] : twSelectedPaths)
            send(ReplayTag::autom_from_pc_set_trim_select, {path, value, value > 0 ? 1 : 0});
        twSelectedPaths.clear();
        twSelection = -1;
    }
    if (flagged(faderDirFlag, "had_fader_direct_update\n"))
        for (int kind = 0; kind < kFaderDirKinds; ++kind)
            for (const auto& [entry, value] : faderDir[static_cast<std::size_t>(kind)])
                m_Link.SendFaderDirState(entry, value, kind);
    if (flagged(micLineStates, "request_complete_mic_line_states\n"))
        send(ReplayTag::autom_from_pc_request_mic_line_states, {});
    // 60 to 64
    if (numbered(flashValue, "ok_to_start_flash_programming \n")) {
        SendGeneric(0, {flashValue});
        flashValue = -1;
    }
    if (flagged(deskDesignFlag, "send_analog_desk_design\n")) send(ReplayTag::autom_from_pc_analog_desk_design, {Block(deskDesign)});
    if (flagged(surroundConfigFlag, "had_surround_config\n")) {
        for (int slot = 0; slot < kSurroundSlots; ++slot) {
            SurroundSlot& s = surroundSlots[static_cast<std::size_t>(slot)];
            // A slot goes out only if its own pending mark is set as well, so code that fills a
            // slot must set both that mark and surroundConfigFlag.
            if (!s.pending) continue;
            s.pending = false;
            send(ReplayTag::autom_from_pc_surround_config, {slot, s.setting, Block(s.config), s.value});
        }
    }
    if (flagged(placementsFlag, "set_K7_misc_placements\n"))
        send(ReplayTag::autom_from_pc_set_K7_chanel_placements,
             {placements[0], placements[1], placements[2], placements[3], placements[4], Block(placementBlock)});
    if (flagged(faderAllocFlag, "had_fader_alloc_update\n"))
        send(ReplayTag::autom_from_pc_Fader_Alloc_and_LS,
             {Block(allocA), Block(allocB), Block(allocC), Block(allocD), Block(allocE)});
    // 65 to 79: generic commands. The values nothing in the engine sets go as 0.
    if (flagged(stemMixerRequest, "desk_request_stem_mixer_data\n")) {
        Trace("REQ:desk_request_stem_mixer_data\n");
        SendGeneric(4, {0});
    }
    if (flagged(scorePanelRequest, "desk_request_score_panel_data\n")) SendGeneric(5, {0});
    if (flagged(scoreSolo, "had_score_panel_SOLO_update\n"))
        SendGeneric(8, {scoreSoloValues[0], scoreSoloValues[1], scoreSoloValues[2]});
    if (flagged(scoreRouting, "had_score_panel_ROUTING_update\n"))
        SendGeneric(9, {scoreRoutingValues[0], scoreRoutingValues[1], scoreRoutingValues[2], scoreRoutingValues[3],
                        scoreRoutingValues[4], scoreRoutingValues[5]});
    if (flagged(stemRouting, "had_stem_mixer_ROUTING_update\n"))
        SendGeneric(10, {stemRoutingValues[0], stemRoutingValues[1], stemRoutingValues[2], stemRoutingValues[3],
                         stemRoutingValues[4]});
    if (flagged(scorePresentChanged, "score_panel_present_changed\n")) SendGeneric(7, {scorePresent ? 1 : 0});
    if (flagged(stemPresentChanged, "stem_mixer_present_changed\n")) SendGeneric(6, {stemPresent ? 1 : 0});
    if (flagged(filingSwitched, "bravik_filing_switched\n")) SendGeneric(1, {filingByte});
    if (flagged(safetyReceived, "recieved_saftey_nets\n")) SendGeneric(2, {safetyByte});
    if (flagged(faderAllocToDesk, "REQ Fader Alloc to ASS\n")) SendGeneric(3, {0});
    if (flagged(faderLevelUpdate, "update_fader_level_and_update\n")) {
        // Sends two processes with two controls each for the paths in use, so 48 paths give 192
        // events. The levels are read from ConsoleValues at this moment, and Value must return a
        // usable pointer for each of these combinations.
        for (int path = 0; path < pathsInUse; ++path)
            for (int process = 0; process < 2; ++process)
                for (int control = 0; control < 2; ++control)
                    m_Link.SendReplayEvent(path, process, control,
                                           *e.Value(e.Tables().ConsoleValues, path, process, control), true);
    }
    if (flagged(block400, nullptr))
        m_Link.SendGenericCommand(14, std::span<const std::int32_t>(block400Values.data(), block400Values.size()));
    if (flagged(command15, nullptr)) m_Link.SendGenericCommand(15, {});
    if (flagged(command16, nullptr)) SendGeneric(16, {command16Value, 0, 0, 0});
    if (flagged(command11, nullptr)) SendGeneric(11, {command11Bytes[0], command11Bytes[1]});
    // 80
    if (const AutomationTag* generic = AutomationTags::find(TagDirection::Replay, kGenericRecordTag)) {
        while (!genericRecords.empty()) {
            // Taken off the queue before it is sent. The local record owns the bytes that the span
            // below looks at, so it has to live until Send returns.
            const GenericRecord record = std::move(genericRecords.front());
            genericRecords.pop_front();
            m_Link.Send(*generic,
                    {record.kind, static_cast<std::int32_t>(record.data.size()), std::span<const std::uint8_t>(record.data)});
        }
    }
    // 81: the curve queues, when meter screens exist (never in this program).
    bool curvesWaiting = false;
    if (CTFTMeters* meters = e.TftMeters(); meters != nullptr) {
        // The |= operator evaluates both sides, so the dynamics queue is serviced even when the
        // first call already returned true.
        curvesWaiting |= meters->ServiceEq();
        curvesWaiting |= meters->ServiceDynamics();
    }
    // Replaces whatever Note() set before, so an item that needs more than one pass must be listed
    // here or it waits for the next Note(). Three surround pairs, for example, keep this true
    // after the first two passes. A nonzero gangRequestState also keeps PartB running, and nothing
    // in PartB resets it.
    pendingWork = gangRequestState != 0 || !runStates.empty() || runChanged || !surroundPairs.empty() || curvesWaiting;
}

}  // namespace korvane
