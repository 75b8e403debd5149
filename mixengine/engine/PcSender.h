#pragma once
// The one way MixEngine sends a tag to the PC client (the automation front end): TOPC tags,
// packed by the table below, handed whole to the sink that the PC link installs. Until a sink is
// installed (the PC link is not there, or a test captures instead) every message is still packed,
// so a layout fault shows at once, and then dropped. Messages never interleave: the sink is
// called under the sender's lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string_view>

#include "common/wire/ByteArray.h"
#include "common/wire/TagMessage.h"
#include "mixengine/engine/LargeTableSender.h"

namespace korvane {

class CSharedBlockBuffer;

// The TOPC tags; the numbering counts the ones never sent as well.
enum class TopcTag : std::uint8_t {
    ACS_result = 0,
    ACS_value = 1,
    ACS_time = 2,
    ACS_last_touched_control = 3,
    ACS_mix_path = 4,
    ACS_mix_stats = 5,
    ACS_glide_times = 6,
    ACS_path_route = 7,
    ACS_offedit_events = 8,
    ACS_offedit_ok = 9,
    ACS_safety_nets = 10,
    ACS_clock_tick = 11,
    ACS_shutdown_ok = 12,
    ACS_solvenna_key = 13,
    ACS_auto_data = 14,
    ACS_recalc_rp = 15,
    ACS_has_booted = 16,
    ACS_operating_styles = 17,
    ACS_ctrl_val = 18,
    ACS_ctrl_values = 19,
    ACS_cards_present = 20,
    ACS_io_routing = 21,
    ACS_io_route = 22,
    ACS_output_debug = 23,
    ACS_desk_snapshot = 24,
    ACS_snapshot_scope = 25,
    ACS_ctrl_mode_change = 26,
    ACS_rte_mode_change = 27,
    ACS_fast_save_data = 28,
    ACS_block_transfer = 29,
    ACS_meterdes_n_meters = 30,
    ACS_current_partitions = 31,
    ACS_layer_access = 32,
    ACS_snapshot_create = 33,
    ACS_snapshot_stats_are = 34,
    ACS_snapshot_ok = 35,
    ACS_send_snapshot_path_map = 36,
    ACS_snapshot_mode = 37,
    ACS_stem_contents = 38,
    ACS_path_in_part = 39,
    ACS_fmdi_mode = 40,
    ACS_cycle_from = 41,
    ACS_cycle_to = 42,
    ACS_locate_to = 43,
    ACS_function_key = 44,
    ACS_process_data = 45,
    ACS_calib_data = 46,
    ACS_i_will_survive = 47,
    ACS_MCS_update = 48,
    ACS_automation_run_ok = 49,
    ACS_channel_map = 50,
    ACS_channel_map_update = 51,
    ACS_gang_map_sent_ok = 52,
    ACS_single_gang_data = 53,
    ACS_v_desk_setup = 54,
    ACS_send_this_snapshot = 55,
    ACS_tq_diagnostic_state = 56,
    ACS_rack_types = 57,
    ACS_complete_recallK7_data = 58,
    ACS_single_recallK7_data = 59,
    ACS_solo_button_recallK7 = 60,
    acs_fader_direct_data = 61,
    acs_console_trim_selected = 62,
    acs_console_trim_all_selected = 63,
    acs_full_mic_line_parms = 64,
    acs_mic_line_parms = 65,
    acs_flash_up_response = 66,
    acs_surroundK7_response = 67,
    acs_set_surround_config = 68,
    acs_set_fader_alloc_and_LS_out = 69,
    acs_topc_set_stem_mixer_data = 70,
    acs_topc_set_score_panel_data = 71,
    acs_topc_generic_command = 72,
    acs_topc_AdvancedAutoCommand = 73,
};

struct TopcTagInfo {
    std::uint8_t number;
    std::string_view name;
    // nullptr: named, never sent.
    const char* format;
};

class CPcSender {
public:
    static constexpr int kTagCount = 74;
    using Sink = std::function<void(std::span<const std::uint8_t> message)>;

    static const TopcTagInfo& Info(TopcTag tag);
    // The message's bytes. A tag never sent, or arguments that do not fit its format, throw
    // std::invalid_argument (a fault of the sending code).
    static ByteArray Pack(TopcTag tag, std::initializer_list<TagArg> args);
    static ByteArray Pack(TopcTag tag, std::span<const TagArg> args);

    CPcSender() = default;
    CPcSender(const CPcSender&) = delete;
    CPcSender& operator=(const CPcSender&) = delete;

    // Where messages go from now on (any thread); an empty sink drops them.
    void SetSink(Sink sink);
    bool HasClient() const;

    // Packs the tag and hands it to the sink; false when it was dropped.
    bool Send(TopcTag tag, std::initializer_list<TagArg> args);
    bool Send(TopcTag tag, std::span<const TagArg> args);

    // The one-tag senders.
    bool SendShutdownOk(std::int32_t handle);
    bool SendTime(std::int32_t handle, std::int32_t frame, bool running);
    bool SendMixStats(std::int32_t handle, std::int32_t length, std::int32_t free, std::int32_t capacity,
                      std::uint8_t running, std::span<const std::uint8_t> pathStats);
    bool SendSafetyNets(std::int32_t handle, std::int32_t punchIn, std::int32_t punchOut, bool on);
    bool SendBlockTransfer(std::int32_t handle, std::uint8_t value);
    bool SendAutomationRunOk(std::int32_t handle, std::uint8_t state);
    bool SendGangMapSentOk(std::int32_t handle);

    // A large table as ACS_auto_data (inline or through the block buffer, CLargeTableSender)
    // to the client that handle names; nothing while handle is 0 or no client is there.
    CLargeTableSender::Result SendLargeTable(std::int32_t handle, std::span<const std::uint8_t> data,
                                             std::int32_t kind, std::int32_t recordSize, CSharedBlockBuffer* buffer);

    std::uint64_t Sent() const { return m_nSent.load(); }
    std::uint64_t Dropped() const { return m_nDropped.load(); }

private:
    bool Deliver(const ByteArray& message);

    mutable std::mutex m_Lock;
    Sink m_Sink;
    std::atomic<std::uint64_t> m_nSent{0};
    std::atomic<std::uint64_t> m_nDropped{0};
};

}  // namespace korvane
