#pragma once
// The automation link's tag catalogue: every tag that DeskEngine and MixEngine exchange, with its
// number, name, direction and field layout. Both programs' senders and readers use this one
// table, so the two sides can never disagree about a tag's bytes. docs/wire-formats.md records
// where the two programs' older descriptions differed and which one this table follows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "common/wire/ByteArray.h"
#include "common/wire/TagMessage.h"
#include "common/wire/WireResult.h"

namespace korvane {

// Record: DeskEngine to MixEngine (console events, questions, reports). Replay: MixEngine to
// DeskEngine (replayed values, answers, requests passed on from the PC client).
enum class TagDirection : std::uint8_t { Record, Replay };

// Where a layout comes from: MixEngine's own reader or sender, or (for replay tags that MixEngine
// names but never sends) the layout DeskEngine's reader expects, kept so that a reader stays in
// step should one arrive.
enum class TagLayoutSource : std::uint8_t { Owner, ConsoleSide };

inline constexpr std::size_t kMaxTagBlocks = 5;

struct AutomationTag {
    std::uint8_t number;
    std::string_view name;
    TagDirection direction;
    // nullptr: the tag has a name but no defined fields; it can be neither sent nor read.
    const char* format;
    TagLayoutSource source;
    std::array<TagBlockSize, kMaxTagBlocks> blocks;
    std::uint8_t blockCount;

    bool hasLayout() const { return format != nullptr; }
    std::span<const TagBlockSize> blockSizes() const { return {blocks.data(), blockCount}; }
};

// Tags DeskEngine sends to MixEngine.
enum class RecordTag : std::uint8_t {
    autom_paths_allocated = 0,
    autom_start = 1,
    autom_stop = 2,
    autom_enable_flags = 3,
    autom_single_mode = 4,
    autom_all_mode = 5,
    autom_arm_all = 6,
    autom_arm = 7,
    autom_read_mode = 8,
    autom_read_armed = 9,
    autom_read_ctrl = 10,
    autom_touch_mode = 11,
    record_startframe = 12,
    record_event = 13,
    record_undo = 14,
    record_touch = 15,
    record_to_end = 16,
    record_touch_to_end = 17,
    record_safe = 18,
    record_snapshot_record = 19,
    record_snapshot_replay = 20,
    record_snapshot_recend = 21,
    autom_save = 22,
    autom_mode = 23,
    autom_stack_load = 24,
    autom_make_current = 25,
    autom_load = 26,
    auto_takeover_time = 27,
    auto_save_mode = 28,
    autom_keep = 29,
    autom_chanid = 30,
    autom_ask_last_pass = 31,
    autom_ask_start_end = 32,
    autom_event_list_entry = 33,
    autom_event_list_change = 34,
    autom_op_to_path = 35,
    autom_path = 36,
    autom_eba_style = 37,
    autom_paradigm = 38,
    record_xfade = 39,
    autom_type = 40,
    autom_terminate = 41,
    autom_done_display_stack = 42,
    autom_snap_mode = 43,
    record_offedit_set_filter = 44,
    record_offedit_request_event_by_cell = 45,
    record_offedit_request_event_by_pos = 46,
    record_offedit_request_events_forwards = 47,
    record_offedit_request_events_backwards = 48,
    record_offedit_add_event = 49,
    record_offedit_delete_event = 50,
    record_offedit_nudge_event = 51,
    record_offedit_block_op = 52,
    record_offedit_backup_events = 53,
    record_offedit_restore_events = 54,
    record_offedit_save_as_new_pass = 55,
    record_offedit_edit_in_stack = 56,
    record_offedit_edit_event = 57,
    auto_reel_rock = 58,
    record_ask_current_event = 59,
    record_ask_current_mode = 60,
    record_delete_snapshot = 61,
    record_add_snapshot = 62,
    record_edit_ramp_time = 63,
    auto_multimode_auto = 64,
    autom_reinitialise = 65,
    autom_load_snapshot_as_pass = 66,
    autom_save_pass_as_snapshot = 67,
    autom_static_locate = 68,
    autom_path_in_partition = 69,
    autom_single_path_in_partition = 70,
    record_match_inhibit = 71,
    autom_to_pc_rte_parms = 72,
    autom_to_pc_button_state = 73,
    autom_set_mark = 74,
    record_to_mark = 75,
    record_touch_to_mark = 76,
    autom_read_meta_mode = 77,
    autom_to_pc_io_route = 78,
    autom_to_pc_io_routing = 79,
    autom_to_pc_io_cards_present = 80,
    autom_to_pc_n_meters = 81,
    autom_to_pc_current_partitions = 82,
    autom_c_rte_replay = 83,
    autom_to_pc_non_play_tc = 84,
    autom_to_pc_layer_access = 85,
    record_event_echo_null = 86,
    autom_read_null = 87,
    autom_to_pc_snapshot_create = 88,
    autom_to_pc_snapshot_old_scope = 89,
    autom_to_pc_snapshot_ok = 90,
    autom_to_pc_ram_free_is = 91,
    autom_to_pc_desk_snapshot = 92,
    autom_to_pc_snapshot_mode = 93,
    autom_to_pc_snapshot_scope = 94,
    autom_touch_enable_flags = 95,
    autom_to_pc_stem_contents = 96,
    autom_activate_collect_touch = 97,
    autom_activate_Master_Touch_Record = 98,
    autom_activate_Master_Touch_Isolate = 99,
    autom_select_collect_touch_buffer = 100,
    autom_clear_collect_touch_buffer = 101,
    autom_mixeng_pref = 102,
    autom_to_pc_fmdi_mode = 103,
    autom_link_ctrl_bmap = 104,
    autom_link_rte_bmap = 105,
    autom_link_ptr_map = 106,
    autom_autotouch_mode = 107,
    autom_to_pc_output_debug = 108,
    autom_config_info = 109,
    autom_to_pc_cycle_from = 110,
    autom_to_pc_cycle_to = 111,
    autom_to_pc_locate_to = 112,
    autom_to_pc_function_key = 113,
    autom_tell_me_the_score = 114,
    autom_toggle_CT_arm = 115,
    autom_enable_bravik_tc = 116,
    autom_automation_run = 117,
    autom_to_pc_channel_map = 118,
    autom_to_pc_channel_map_update = 119,
    autom_to_pc_process_state = 120,
    autom_to_pc_gang_map_from_assignments = 121,
    autom_coalesce_trim = 122,
    autom_coalesce_this_gang = 123,
    autom_to_pc_single_gang_data = 124,
    autom_to_pc_calib_data = 125,
    autom_to_pc_v_request_desk_setup = 126,
    autom_to_pc_send_this_snapshot = 127,
    autom_to_pc_snapshot_was_loaded = 128,
    autom_to_pc_tq_diagnostic_state = 129,
    autom_to_pc_tq_diagnostic_text = 130,
    autom_to_pc_rack_types = 131,
    autom_analogue_set_automation_bits = 132,
    autom_to_pc_recallK7_solo = 133,
    autom_to_pc_single_recall_data = 134,
    autom_to_pc_channel_recall_data = 135,
    record_to_end_for_ctrl = 136,
    autom_activate_PEC_MTR_override = 137,
    autom_coalesce_trim_single_path = 138,
    autom_mcs_cook = 139,
    autom_generic_command = 140,
    autom_meter_bridge_path_assign = 141,
    autom_to_pc_select_trim_state = 142,
    autom_to_pc_all_select_trim_state = 143,
    autom_set_fader_dir_states = 144,
    autom_to_pc_send_mic_line_states = 145,
    autom_to_pc_send_full_mic_line_states = 146,
    autom_request_trim_recorded_state = 147,
    autom_to_pc_flash_up_response = 148,
    autom_to_pc_surroundK7_response = 149,
    autom_to_pc_surround_config = 150,
    autom_to_pc_fader_alloc_and_LS = 151,
    autom_to_pc_stem_mixer_data = 152,
    autom_to_pc_score_panel_data = 153,
    autom_to_star_command_data = 154,
};

// Tags MixEngine sends to DeskEngine.
enum class ReplayTag : std::uint8_t {
    replay_event = 0,
    replay_mode = 1,
    replay_endframe = 2,
    replay_usage = 3,
    replay_debug = 4,
    replay_safe = 5,
    autom_curr_mode = 6,
    autom_armed = 7,
    autom_done = 8,
    autom_validate = 9,
    autom_keepmode = 10,
    autom_store_chan = 11,
    autom_restore_chan = 12,
    autom_last_pass = 13,
    start_end_times = 14,
    autom_conform_status = 15,
    autom_change_status = 16,
    replay_grp_rte = 17,
    autom_vdu = 18,
    autom_display_console_modes = 19,
    autom_message = 20,
    replay_xfade = 21,
    replay_xfade_empty = 22,
    autom_display_stack = 23,
    autom_done_snap_mode = 24,
    replay_offedit_events = 25,
    replay_offedit_ok = 26,
    replay_display_sense = 27,
    replay_current_event = 28,
    replay_current_mode = 29,
    replay_done_edit = 30,
    replay_snapshot_replaying = 31,
    autom_from_pc_rte_disp_on = 32,
    autom_from_pc_rte_parms = 33,
    autom_from_pc_send_path_routes = 34,
    autom_from_pc_button_disp_on = 35,
    autom_curr_meta_mode = 36,
    replay_update_scribble = 37,
    autom_from_pc_frame_rate = 38,
    autom_from_pc_inform_afu_path = 39,
    autom_from_pc_inform_last_rte_setting = 40,
    autom_from_pc_iss_done = 41,
    autom_from_pc_send_io_route_info = 42,
    autom_from_pc_set_io_route = 43,
    autom_from_pc_retrieve_n_meters = 44,
    autom_from_pc_clear_all_meters = 45,
    autom_from_pc_new_meter_designs = 46,
    autom_from_pc_partitions_update = 47,
    autom_from_pc_request_master_positions = 48,
    replay_request_c_rte = 49,
    autom_from_pc_enable_layer_access = 50,
    replay_null = 51,
    replay_event_and_null = 52,
    autom_from_pc_activate_snapshot = 53,
    autom_from_pc_interrogate_scope = 54,
    autom_from_pc_interrogate_path = 55,
    autom_from_pc_ask_snapshot_ram_free = 56,
    autom_from_pc_snapshot_delete = 57,
    autom_from_pc_set_path = 58,
    autom_from_pc_delete_all_snapshots = 59,
    autom_from_pc_snapshot_path_map = 60,
    autom_from_pc_select_snapshot = 61,
    autom_from_pc_ask_stem_contents = 62,
    autom_from_pc_set_surround_type = 63,
    autom_inform_MTR_MTI_state = 64,
    autom_from_pc_set_fmdi_mode = 65,
    autom_ask_link_ctrl_bmap = 66,
    autom_ask_link_rte_bmap = 67,
    autom_ask_link_ptr_map = 68,
    autom_from_pc_link_ctrl_bmap = 69,
    autom_from_pc_link_rte_bmap = 70,
    autom_from_pc_link_ptr_map = 71,
    autom_from_pc_reset_routing_screen = 72,
    autom_from_pc_reset_routing = 73,
    autom_from_pc_enable_function_keys = 74,
    autom_from_pc_meter_partitions = 75,
    autom_from_pc_preference = 76,
    autom_from_pc_enable_process_state = 77,
    autom_from_pc_single_tq_preference = 78,
    autom_from_pc_mcs_command = 79,
    autom_from_pc_attach_to_calib = 80,
    autom_from_pc_load_calib = 81,
    autom_from_pc_TraskSeriesDeskSize = 82,
    autom_from_pc_request_key_state = 83,
    autom_from_pc_close_console_mode = 84,
    autom_from_pc_request_calib = 85,
    autom_from_pc_request_diagnostic = 86,
    replay_current_tulip_for_path = 87,
    autom_from_pc_do_a_set_desk_size = 88,
    autom_the_score_is = 89,
    autom_automation_run_ok = 90,
    autom_from_pc_request_channel_map_updates = 91,
    autom_from_pc_set_gang_map = 92,
    autom_from_pc_request_gang_maps = 93,
    autom_from_pc_gang_clear = 94,
    autom_trigger_gang_clear_coalesce = 95,
    autom_attach_gangs = 96,
    autom_v_request_desk_setup = 97,
    reboot_mcs = 98,
    autom_from_pc_set_snapshot_info = 99,
    autom_from_pc_receive_this_snapshot = 100,
    autom_from_pc_v_desk_mode_change = 101,
    autom_restoring_modes_set = 102,
    autom_from_pc_request_rack_types = 103,
    autom_from_pc_are_you_alive = 104,
    autom_from_pc_recallK7_mode_change = 105,
    autom_mcs_cooked = 106,
    autom_from_pc_safety_nets = 107,
    autom_from_pc_eq_curve = 108,
    autom_from_pc_desk_setup_live_load = 109,
    autom_from_pc_generic_command = 110,
    autom_from_pc_send_desk_setup = 111,
    autom_from_pc_do_trim = 112,
    auto_from_pc_TW_state = 113,
    autom_from_pc_set_trim_select = 114,
    autom_null_directions = 115,
    autom_from_pc_set_fader_dir_state = 116,
    autom_from_pc_request_mic_line_states = 117,
    autom_from_pc_analog_desk_design = 118,
    autom_return_trim_recorded_state = 119,
    autom_from_pc_surround_config = 120,
    autom_from_pc_set_K7_chanel_placements = 121,
    autom_from_pc_Fader_Alloc_and_LS = 122,
    autom_from_star_command_data = 123,
    autom_from_pc_dyn_curve = 124,
    replay_generic_record = 125,
    connect_request = 255,
};

class AutomationTags {
public:
    // Every entry: record tags 0..154, replay tags 0..125, then the connect request 255.
    static std::span<const AutomationTag> all();
    static const AutomationTag* find(TagDirection direction, int number);
    static const AutomationTag& get(RecordTag tag);
    static const AutomationTag& get(ReplayTag tag);

    // DeskEngine's answer to the connect request (record tag 109, autom_config_info) as MixEngine
    // reads it: the tag and four flag bytes (timecode lock, SPSCC, split, a fourth flag), or only
    // the first three flags on console type 8.
    static const AutomationTag& configInfo(int consoleType);

    // Packs a tag by its catalogue layout. Arguments follow the format (the tag number first is
    // supplied here). A tag without a layout, arguments that do not fit, or blocks whose size
    // disagrees with their count throw std::invalid_argument: what is sent is always readable.
    static ByteArray encode(const AutomationTag& tag, std::initializer_list<TagArg> args);
    static ByteArray encode(const AutomationTag& tag, std::span<const TagArg> args);
    static ByteArray encode(RecordTag tag, std::initializer_list<TagArg> args);
    static ByteArray encode(ReplayTag tag, std::initializer_list<TagArg> args);

    // Reads one whole message whose first byte is its tag number.
    static WireResult<TagMessage> decode(TagDirection direction, std::span<const std::uint8_t> bytes);
    static WireResult<TagMessage> decode(const AutomationTag& tag, std::span<const std::uint8_t> bytes);

    // For a reader of a stream: the size of the message that starts at prefix, once enough of it
    // has arrived. An unknown tag number or a tag without a layout is refused: the stream cannot
    // be followed past it.
    static TagMeasure measure(TagDirection direction, std::span<const std::uint8_t> prefix);

    // "RECORD autom_start (1) [d 1234]"
    static std::string describe(TagDirection direction, const TagMessage& message);
};

const char* tagDirectionName(TagDirection direction);

}  // namespace korvane
