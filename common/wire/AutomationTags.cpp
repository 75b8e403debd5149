/*
 * Catalogues the messages of the automation link and the PC client link, and uses the catalogue to
 * build, read, measure and describe them. A row ties a tag number in one direction to a format
 * string and to the size rules of its %p blocks. Rows stand in number order and a compile-time
 * check proves it, so lookup is plain array indexing. Sending goes from row to pack to a trial
 * unpack and throws on failure; receiving finds the row from the first byte and reports failure as
 * a value. The tables are constant, so calls share no changing state.
 */
#include "common/wire/AutomationTags.h"

#include <stdexcept>
#include <vector>

namespace korvane {

namespace {

// These short names keep the table rows readable. The functions further down use them too, so
// Record there means TagDirection::Record and not a type.
constexpr TagDirection Record = TagDirection::Record;
constexpr TagDirection Replay = TagDirection::Replay;
constexpr TagDirection FromPc = TagDirection::FromPc;
constexpr TagDirection ToPc = TagDirection::ToPc;
// The source is stored in the row as information about where its layout comes from; nothing below
// branches on it, so changing it in a row does not change how a message is packed or read.
constexpr TagLayoutSource Owner = TagLayoutSource::Owner;
constexpr TagLayoutSource ConsoleSide = TagLayoutSource::ConsoleSide;

// For a block whose length is the same in each message. The length is not sent, so both ends must
// hold the same number: a wrong size here shifts the fields that follow the block.
constexpr TagBlockSize fixed(std::uint32_t size) { return TagBlockSize::fixed(size); }
// The field index counts every item of the format, blocks included. In "%b%d%p%d%p%d%p%d%p" the
// counts are therefore fields 1, 3, 5 and 7. With counted(3, 84), a value of 2 in field 3 means a
// block of 168 bytes.
constexpr TagBlockSize counted(std::uint8_t field, std::uint16_t unit = 1) { return TagBlockSize::counted(field, unit); }
// Differs from counted() for counts below 1. With countedOrEmpty(1, 2), a count of 5 gives 10
// bytes while 0 or -1 gives no bytes, and reading goes on with the next field. Use it where the
// reader must keep its place in the stream even though the request will be turned down.
constexpr TagBlockSize countedOrEmpty(std::uint8_t field, std::uint16_t unit = 1) {
    return TagBlockSize::countedOrEmpty(field, unit);
}

// Builds one row. A null format marks a tag whose number and name are known but whose layout is
// not: it can be looked up and named, yet encode, decode and measure refuse it. The name serves
// messages and descriptions, and lookup goes by number, so the odd spellings and trailing spaces
// in some names do not affect matching.
constexpr AutomationTag tag(std::uint8_t number, std::string_view name, TagDirection direction, const char* format,
                            TagLayoutSource source, std::initializer_list<TagBlockSize> blocks = {}) {
    AutomationTag t{number, name, direction, format, source, {}, 0};
    // Sizes are stored in the order of the %p items, and the reader pairs them by that order.
    // Because the tables are constexpr, a row with more sizes than the array can hold fails to
    // compile instead of writing past its end.
    for (const TagBlockSize& b : blocks) t.blocks[t.blockCount++] = b;
    return t;
}

// Record tags run from 0 to 154 and fill the first 155 places of kTags. The four counts are
// written by hand and give the borders between directions, so adding a row means raising its count
// as well; otherwise the static_assert below stops the build.
constexpr std::size_t kRecordCount = 155;
// Replay tags 0 to 125 follow the Record rows, so Replay 0 is at index 155 and Replay 125 at index
// 280. The row numbered 255 comes after them at index 281 and is not part of this count.
constexpr std::size_t kReplayCount = 126;
// FromPc tags 0 to 138 fill the first 139 places of kPcTags. This number is also the offset that
// find() adds to reach a ToPc row.
constexpr std::size_t kFromPcCount = 139;
// ToPc tags 0 to 73 take the places from 139 to 212. Rows that carry the same data on both links
// are not interchangeable. The rack types count is field 1 in Record 131 but field 2 in ToPc 57,
// after an extra %d. The surround configuration blocks are 96, 864 and 192 bytes in Record 150 but
// 864, 96 and 192 in ToPc 68, so data passed on between them has to be reordered.
constexpr std::size_t kToPcCount = 74;

// Block counts are carried by earlier fields: "counted(f, u)" is field f (0 = the tag) times u bytes;
// "countedOrEmpty" reads a count below 1 as an empty block, so a tag with a negative count stays
// in step and its handler refuses it.
constexpr AutomationTag kTags[] = {
    tag(0, "autom_paths_allocated", Record, "%b%d%p%p%p%b", Owner, {countedOrEmpty(1), fixed(112), fixed(22000)}),
    tag(1, "autom_start", Record, "%b%d", Owner),
    tag(2, "autom_stop", Record, "%b", Owner),
    tag(3, "autom_enable_flags", Record, "%b%d%p", Owner, {fixed(3)}),
    tag(4, "autom_single_mode", Record, "%b%s%b%b%b", Owner),
    tag(5, "autom_all_mode", Record, "%b%d%b%b", Owner),
    tag(6, "autom_arm_all", Record, "%b%d%b", Owner),
    tag(7, "autom_arm", Record, "%b%s%b%b", Owner),
    tag(8, "autom_read_mode", Record, "%b%s%b%b", Owner),
    tag(9, "autom_read_armed", Record, "%b%s%b%b", Owner),
    tag(10, "autom_read_ctrl", Record, "%b", Owner),
    tag(11, "autom_touch_mode", Record, "%b%d%b", Owner),
    tag(12, "record_startframe", Record, "%b%d", Owner),
    tag(13, "record_event", Record, "%b%s%b%b%s%b", Owner),
    tag(14, "record_undo", Record, "%b%p", Owner, {fixed(3)}),
    tag(15, "record_touch", Record, "%b%s%b%b%b", Owner),
    tag(16, "record_to_end", Record, "%b%d%b%b%b", Owner),
    tag(17, "record_touch_to_end", Record, nullptr, Owner),
    tag(18, "record_safe", Record, "%b%d%b", Owner),
    tag(19, "record_snapshot_record", Record, nullptr, Owner),
    tag(20, "record_snapshot_replay", Record, nullptr, Owner),
    tag(21, "record_snapshot_recend", Record, nullptr, Owner),
    tag(22, "autom_save", Record, nullptr, Owner),
    tag(23, "autom_mode", Record, nullptr, Owner),
    tag(24, "autom_stack_load", Record, nullptr, Owner),
    tag(25, "autom_make_current", Record, nullptr, Owner),
    tag(26, "autom_load", Record, "%b%d%b%d%d", Owner),
    tag(27, "auto_takeover_time", Record, "%b%d%d", Owner),
    tag(28, "auto_save_mode", Record, "%b%b", Owner),
    tag(29, "autom_keep", Record, "%b%d", Owner),
    tag(30, "autom_chanid", Record, nullptr, Owner),
    tag(31, "autom_ask_last_pass", Record, nullptr, Owner),
    tag(32, "autom_ask_start_end", Record, nullptr, Owner),
    tag(33, "autom_event_list_entry", Record, nullptr, Owner),
    tag(34, "autom_event_list_change", Record, nullptr, Owner),
    tag(35, "autom_op_to_path", Record, nullptr, Owner),
    tag(36, "autom_path", Record, nullptr, Owner),
    tag(37, "autom_eba_style", Record, nullptr, Owner),
    tag(38, "autom_paradigm", Record, nullptr, Owner),
    tag(39, "record_xfade", Record, nullptr, Owner),
    tag(40, "autom_type", Record, nullptr, Owner),
    tag(41, "autom_terminate", Record, nullptr, Owner),
    tag(42, "autom_done_display_stack", Record, nullptr, Owner),
    tag(43, "autom_snap_mode", Record, nullptr, Owner),
    tag(44, "record_offedit_set_filter", Record, nullptr, Owner),
    tag(45, "record_offedit_request_event_by_cell", Record, nullptr, Owner),
    tag(46, "record_offedit_request_event_by_pos", Record, nullptr, Owner),
    tag(47, "record_offedit_request_events_forwards", Record, nullptr, Owner),
    tag(48, "record_offedit_request_events_backwards", Record, nullptr, Owner),
    tag(49, "record_offedit_add_event", Record, nullptr, Owner),
    tag(50, "record_offedit_delete_event", Record, nullptr, Owner),
    tag(51, "record_offedit_nudge_event", Record, nullptr, Owner),
    tag(52, "record_offedit_block_op", Record, nullptr, Owner),
    tag(53, "record_offedit_backup_events", Record, nullptr, Owner),
    tag(54, "record_offedit_restore_events", Record, nullptr, Owner),
    tag(55, "record_offedit_save_as_new_pass", Record, nullptr, Owner),
    tag(56, "record_offedit_edit_in_stack", Record, nullptr, Owner),
    tag(57, "record_offedit_edit_event", Record, nullptr, Owner),
    tag(58, "auto_reel_rock", Record, nullptr, Owner),
    tag(59, "record_ask_current_event", Record, nullptr, Owner),
    tag(60, "record_ask_current_mode", Record, nullptr, Owner),
    tag(61, "record_delete_snapshot", Record, nullptr, Owner),
    tag(62, "record_add_snapshot", Record, nullptr, Owner),
    tag(63, "record_edit_ramp_time", Record, nullptr, Owner),
    tag(64, "auto_multimode_auto", Record, "%b%b", Owner),
    tag(65, "autom_reinitialise", Record, nullptr, Owner),
    tag(66, "autom_load_snapshot_as_pass", Record, nullptr, Owner),
    tag(67, "autom_save_pass_as_snapshot", Record, nullptr, Owner),
    tag(68, "autom_static_locate", Record, nullptr, Owner),
    tag(69, "autom_path_in_partition", Record, "%b%b%d%p", Owner, {countedOrEmpty(2, 4)}),
    tag(70, "autom_single_path_in_partition", Record, "%b%d%d", Owner),
    tag(71, "record_match_inhibit", Record, "%b%s%b%b", Owner),
    tag(72, "autom_to_pc_rte_parms", Record, "%b%d%d%p", Owner, {fixed(8)}),
    tag(73, "autom_to_pc_button_state", Record, "%b%d%b%d", Owner),
    tag(74, "autom_set_mark", Record, nullptr, Owner),
    tag(75, "record_to_mark", Record, nullptr, Owner),
    tag(76, "record_touch_to_mark", Record, nullptr, Owner),
    tag(77, "autom_read_meta_mode", Record, "%b%s%b%b", Owner),
    tag(78, "autom_to_pc_io_route", Record, "%b%s%b%d", Owner),
    tag(79, "autom_to_pc_io_routing", Record, "%b%d%p", Owner, {counted(1, 8)}),
    tag(80, "autom_to_pc_io_cards_present", Record, "%b%d%p%d%p%d%p%d%p", Owner, {counted(1), counted(3, 84), counted(5, 28), counted(7, 4)}),
    tag(81, "autom_to_pc_n_meters", Record, "%b%b", Owner),
    tag(82, "autom_to_pc_current_partitions", Record, "%b%p%p%d", Owner, {fixed(24), fixed(24)}),
    tag(83, "autom_c_rte_replay", Record, "%b%p", Owner, {fixed(60)}),
    tag(84, "autom_to_pc_non_play_tc", Record, "%b%d%b", Owner),
    tag(85, "autom_to_pc_layer_access", Record, "%b%d%d%d", Owner),
    tag(86, "record_event_echo_null", Record, nullptr, Owner),
    tag(87, "autom_read_null", Record, "%b%s%b%b", Owner),
    tag(88, "autom_to_pc_snapshot_create", Record, "%b%d", Owner),
    tag(89, "autom_to_pc_snapshot_old_scope", Record, "%b%p", Owner, {fixed(32)}),
    tag(90, "autom_to_pc_snapshot_ok", Record, "%b%d", Owner),
    tag(91, "autom_to_pc_ram_free_is", Record, "%b%d%d", Owner),
    tag(92, "autom_to_pc_desk_snapshot", Record, nullptr, Owner),
    tag(93, "autom_to_pc_snapshot_mode", Record, "%b%d", Owner),
    tag(94, "autom_to_pc_snapshot_scope", Record, "%b%p%p", Owner, {fixed(10000), fixed(2000)}),
    tag(95, "autom_touch_enable_flags", Record, "%b%d%p", Owner, {fixed(3)}),
    tag(96, "autom_to_pc_stem_contents", Record, "%b%p", Owner, {fixed(108)}),
    tag(97, "autom_activate_collect_touch", Record, "%b%d%b%b", Owner),
    tag(98, "autom_activate_Master_Touch_Record", Record, "%b%d%b%b", Owner),
    tag(99, "autom_activate_Master_Touch_Isolate", Record, "%b%d%b%b", Owner),
    tag(100, "autom_select_collect_touch_buffer", Record, "%b%d%d", Owner),
    tag(101, "autom_clear_collect_touch_buffer", Record, "%b%d%d", Owner),
    tag(102, "autom_mixeng_pref", Record, "%b%b%b", Owner),
    tag(103, "autom_to_pc_fmdi_mode ", Record, "%b%b", Owner),
    tag(104, "autom_link_ctrl_bmap", Record, "%b%d%p", Owner, {fixed(20)}),
    tag(105, "autom_link_rte_bmap", Record, "%b%d%d", Owner),
    tag(106, "autom_link_ptr_map", Record, "%b%p", Owner, {fixed(1000)}),
    tag(107, "autom_autotouch_mode", Record, "%b%d%b", Owner),
    tag(108, "autom_to_pc_output_debug", Record, "%b%d%p", Owner, {counted(1)}),
    tag(109, "autom_config_info", Record, "%b%b%b%b%b", Owner),
    tag(110, "autom_to_pc_cycle_from", Record, nullptr, Owner),
    tag(111, "autom_to_pc_cycle_to", Record, nullptr, Owner),
    tag(112, "autom_to_pc_locate_to", Record, nullptr, Owner),
    tag(113, "autom_to_pc_function_key", Record, "%b%d%d%p", Owner, {counted(2)}),
    tag(114, "autom_tell_me_the_score", Record, nullptr, Owner),
    tag(115, "autom_toggle_CT_arm ", Record, nullptr, Owner),
    tag(116, "autom_enable_bravik_tc", Record, "%b%b", Owner),
    tag(117, "autom_automation_run", Record, "%b%b", Owner),
    tag(118, "autom_to_pc_channel_map", Record, "%b%p", Owner, {fixed(1280)}),
    tag(119, "autom_to_pc_channel_map_update", Record, "%b%d%d%s", Owner),
    tag(120, "autom_to_pc_process_state ", Record, nullptr, Owner),
    tag(121, "autom_to_pc_gang_map_from_assignments", Record, "%b%s%s%p", Owner, {counted(2, 2)}),
    tag(122, "autom_coalesce_trim", Record, "%b%p%d%b", Owner, {fixed(2000)}),
    tag(123, "autom_coalesce_this_gang", Record, "%b%d%p%b%b", Owner, {countedOrEmpty(1, 2)}),
    tag(124, "autom_to_pc_single_gang_data", Record, "%b%s%d%p", Owner, {counted(2, 2)}),
    tag(125, "autom_to_pc_calib_data ", Record, "%b%d%d%p", Owner, {fixed(4000)}),
    tag(126, "autom_to_pc_v_request_desk_setup", Record, "%b%d%d%p", Owner, {counted(2)}),
    tag(127, "autom_to_pc_send_this_snapshot", Record, "%b%d%d%p", Owner, {counted(2)}),
    tag(128, "autom_to_pc_snapshot_was_loaded", Record, "%b%d", Owner),
    tag(129, "autom_to_pc_tq_diagnostic_state", Record, "%b%b", Owner),
    tag(130, "autom_to_pc_tq_diagnostic_text", Record, "%b%d%p", Owner, {counted(1)}),
    tag(131, "autom_to_pc_rack_types", Record, "%b%d%p", Owner, {counted(1)}),
    tag(132, "autom_analogue_set_automation_bits", Record, "%b%p%p", Owner, {fixed(20), fixed(20)}),
    tag(133, "autom_to_pc_recallK7_solo", Record, "%b%b", Owner),
    tag(134, "autom_to_pc_single_recall_data", Record, "%b%b%b%s", Owner),
    tag(135, "autom_to_pc_channel_recall_data", Record, "%b%b%p", Owner, {fixed(126)}),
    tag(136, "record_to_end_for_ctrl", Record, "%b%s%b%b%b", Owner),
    tag(137, "autom_activate_PEC_MTR_override", Record, nullptr, Owner),
    tag(138, "autom_coalesce_trim_single_path", Record, nullptr, Owner),
    tag(139, "autom_mcs_cook", Record, nullptr, Owner),
    tag(140, "autom_generic_command", Record, "%b%d%d%d%p", Owner, {countedOrEmpty(3)}),
    tag(141, "autom_meter_bridge_path_assign", Record, nullptr, Owner),
    tag(142, "autom_to_pc_select_trim_state", Record, "%b%s%d%b", Owner),
    tag(143, "autom_to_pc_all_select_trim_state", Record, "%b%d%p", Owner, {counted(1, 2)}),
    tag(144, "autom_set_fader_dir_states", Record, "%b%p", Owner, {fixed(360)}),
    tag(145, "autom_to_pc_send_mic_line_states", Record, "%b%s%p", Owner, {fixed(4)}),
    tag(146, "autom_to_pc_send_full_mic_line_states", Record, "%b%p", Owner, {fixed(480)}),
    tag(147, "autom_request_trim_recorded_state", Record, "%b", Owner),
    tag(148, "autom_to_pc_flash_up_response", Record, "%b%d%d%d", Owner),
    tag(149, "autom_to_pc_surroundK7_response", Record, "%b%d%d", Owner),
    tag(150, "autom_to_pc_surround_config", Record, "%b%p%p%p", Owner, {fixed(96), fixed(864), fixed(192)}),
    tag(151, "autom_to_pc_fader_alloc_and_LS", Record, "%b%p%p%p%p%p", Owner, {fixed(12), fixed(16), fixed(8), fixed(8), fixed(12)}),
    tag(152, "autom_to_pc_stem_mixer_data", Record, "%b%d%p", Owner, {counted(1)}),
    tag(153, "autom_to_pc_score_panel_data", Record, "%b%b%s%p", Owner, {counted(2, 2)}),
    tag(154, "autom_to_star_command_data", Record, "%b%d%d%d%p", Owner, {counted(3)}),
    tag(0, "replay_event", Replay, "%b%p", Owner, {fixed(6)}),
    tag(1, "replay_mode", Replay, "%b%s%b%b%b", Owner),
    tag(2, "replay_endframe", Replay, "%b", Owner),
    tag(3, "replay_usage", Replay, "%b%d%d", ConsoleSide),
    tag(4, "replay_debug", Replay, "%b%d%p", Owner, {counted(1).atMost(255)}),
    tag(5, "replay_safe", Replay, "%b%b", Owner),
    tag(6, "autom_curr_mode", Replay, "%b%b%b", Owner),
    tag(7, "autom_armed", Replay, "%b%b", Owner),
    tag(8, "autom_done", Replay, "%b%b", Owner),
    tag(9, "autom_validate", Replay, nullptr, Owner),
    tag(10, "autom_keepmode", Replay, "%b%b%b", Owner),
    tag(11, "autom_store_chan", Replay, nullptr, Owner),
    tag(12, "autom_restore_chan", Replay, nullptr, Owner),
    tag(13, "autom_last_pass", Replay, nullptr, Owner),
    tag(14, "start_end_times", Replay, nullptr, Owner),
    tag(15, "autom_conform_status", Replay, nullptr, Owner),
    tag(16, "autom_change_status", Replay, nullptr, Owner),
    tag(17, "replay_grp_rte", Replay, nullptr, Owner),
    tag(18, "autom_vdu", Replay, "%b%d%p", ConsoleSide, {counted(1)}),
    tag(19, "autom_display_console_modes", Replay, "%b%d%b", Owner),
    tag(20, "autom_message", Replay, "%b%p", ConsoleSide, {fixed(8)}),
    tag(21, "replay_xfade", Replay, nullptr, Owner),
    tag(22, "replay_xfade_empty", Replay, nullptr, Owner),
    tag(23, "autom_display_stack", Replay, "%b%d%p", ConsoleSide, {counted(1)}),
    tag(24, "autom_done_snap_mode", Replay, nullptr, Owner),
    tag(25, "replay_offedit_events", Replay, nullptr, Owner),
    tag(26, "replay_offedit_ok", Replay, nullptr, Owner),
    tag(27, "replay_display_sense", Replay, "%b%p", ConsoleSide, {fixed(8)}),
    tag(28, "replay_current_event", Replay, nullptr, Owner),
    tag(29, "replay_current_mode", Replay, nullptr, Owner),
    tag(30, "replay_done_edit", Replay, nullptr, Owner),
    tag(31, "replay_snapshot_replaying", Replay, nullptr, Owner),
    tag(32, "autom_from_pc_rte_disp_on", Replay, "%b%b", Owner),
    tag(33, "autom_from_pc_rte_parms", Replay, "%b%d%d%p", ConsoleSide, {fixed(8)}),
    tag(34, "autom_from_pc_send_path_routes", Replay, "%b%d", Owner),
    tag(35, "autom_from_pc_button_disp_on", Replay, "%b%b", Owner),
    tag(36, "autom_curr_meta_mode", Replay, "%b%b", Owner),
    tag(37, "replay_update_scribble", Replay, "%b", Owner),
    tag(38, "autom_from_pc_frame_rate", Replay, "%b%d%d%d%b", Owner),
    tag(39, "autom_from_pc_inform_afu_path", Replay, nullptr, Owner),
    tag(40, "autom_from_pc_inform_last_rte_setting", Replay, nullptr, Owner),
    tag(41, "autom_from_pc_iss_done", Replay, nullptr, Owner),
    tag(42, "autom_from_pc_send_io_route_info", Replay, "%b%b", Owner),
    tag(43, "autom_from_pc_set_io_route", Replay, "%b%s%b%d%b", Owner),
    tag(44, "autom_from_pc_retrieve_n_meters", Replay, "%b", Owner),
    tag(45, "autom_from_pc_clear_all_meters", Replay, "%b", Owner),
    tag(46, "autom_from_pc_new_meter_designs", Replay, "%b%b%p%p", Owner, {fixed(5120), fixed(3840)}),
    tag(47, "autom_from_pc_partitions_update", Replay, "%b%p%p", Owner, {fixed(24), fixed(12)}),
    tag(48, "autom_from_pc_request_master_positions", Replay, "%b", Owner),
    tag(49, "replay_request_c_rte", Replay, "%b", Owner),
    tag(50, "autom_from_pc_enable_layer_access", Replay, "%b%b", Owner),
    tag(51, "replay_null", Replay, "%b%p%d", Owner, {fixed(4)}),
    tag(52, "replay_event_and_null", Replay, nullptr, Owner),
    tag(53, "autom_from_pc_activate_snapshot", Replay, "%b%d", Owner),
    tag(54, "autom_from_pc_interrogate_scope", Replay, "%b", Owner),
    tag(55, "autom_from_pc_interrogate_path", Replay, nullptr, Owner),
    tag(56, "autom_from_pc_ask_snapshot_ram_free", Replay, "%b", Owner),
    tag(57, "autom_from_pc_snapshot_delete", Replay, "%b%d", Owner),
    tag(58, "autom_from_pc_set_path", Replay, nullptr, Owner),
    tag(59, "autom_from_pc_delete_all_snapshots", Replay, "%b", Owner),
    tag(60, "autom_from_pc_snapshot_path_map", Replay, "%b%d%p", Owner, {fixed(112)}),
    tag(61, "autom_from_pc_select_snapshot", Replay, "%b%d", Owner),
    tag(62, "autom_from_pc_ask_stem_contents", Replay, "%b%d", Owner),
    tag(63, "autom_from_pc_set_surround_type", Replay, "%b%s%s", Owner),
    tag(64, "autom_inform_MTR_MTI_state", Replay, "%b%d%d%b%b", Owner),
    tag(65, "autom_from_pc_set_fmdi_mode", Replay, "%b%b", Owner),
    tag(66, "autom_ask_link_ctrl_bmap", Replay, "%b", Owner),
    tag(67, "autom_ask_link_rte_bmap", Replay, "%b", Owner),
    tag(68, "autom_ask_link_ptr_map", Replay, "%b", Owner),
    tag(69, "autom_from_pc_link_ctrl_bmap", Replay, "%b%d%p", Owner, {fixed(20)}),
    tag(70, "autom_from_pc_link_rte_bmap", Replay, "%b%d%p", Owner, {fixed(4)}),
    tag(71, "autom_from_pc_link_ptr_map", Replay, "%b%p", Owner, {fixed(1000)}),
    tag(72, "autom_from_pc_reset_routing_screen", Replay, "%b", Owner),
    tag(73, "autom_from_pc_reset_routing", Replay, "%b%d%d", Owner),
    tag(74, "autom_from_pc_enable_function_keys", Replay, "%b%b", Owner),
    tag(75, "autom_from_pc_meter_partitions", Replay, "%b%p", Owner, {fixed(12)}),
    tag(76, "autom_from_pc_preference", Replay, nullptr, Owner),
    tag(77, "autom_from_pc_enable_process_state", Replay, nullptr, Owner),
    tag(78, "autom_from_pc_single_tq_preference", Replay, nullptr, Owner),
    tag(79, "autom_from_pc_mcs_command", Replay, nullptr, Owner),
    tag(80, "autom_from_pc_attach_to_calib", Replay, nullptr, Owner),
    tag(81, "autom_from_pc_load_calib", Replay, nullptr, Owner),
    tag(82, "autom_from_pc_TraskSeriesDeskSize", Replay, nullptr, Owner),
    tag(83, "autom_from_pc_request_key_state", Replay, nullptr, Owner),
    tag(84, "autom_from_pc_close_console_mode", Replay, "%b%d", ConsoleSide),
    tag(85, "autom_from_pc_request_calib", Replay, "%b%d", Owner),
    tag(86, "autom_from_pc_request_diagnostic", Replay, "%b%p", Owner, {fixed(20)}),
    tag(87, "replay_current_tulip_for_path", Replay, nullptr, Owner),
    tag(88, "autom_from_pc_do_a_set_desk_size", Replay, "%b%d%d%d%d", Owner),
    tag(89, "autom_the_score_is", Replay, nullptr, Owner),
    tag(90, "autom_automation_run_ok", Replay, "%b%b", Owner),
    tag(91, "autom_from_pc_request_channel_map_updates", Replay, "%b%d", Owner),
    tag(92, "autom_from_pc_set_gang_map", Replay, "%b%s%s%p", Owner, {counted(2, 2)}),
    tag(93, "autom_from_pc_request_gang_maps", Replay, "%b%b", Owner),
    tag(94, "autom_from_pc_gang_clear", Replay, "%b%d%p", Owner, {counted(1, 2)}),
    tag(95, "autom_trigger_gang_clear_coalesce", Replay, "%b%s%b%b%b", Owner),
    tag(96, "autom_attach_gangs", Replay, "%b", Owner),
    tag(97, "autom_v_request_desk_setup", Replay, "%b", Owner),
    tag(98, "reboot_mcs", Replay, nullptr, Owner),
    tag(99, "autom_from_pc_set_snapshot_info", Replay, "%b%d%d", Owner),
    tag(100, "autom_from_pc_receive_this_snapshot", Replay, "%b%d%d%p", Owner, {counted(2)}),
    tag(101, "autom_from_pc_v_desk_mode_change", Replay, "%b%b", Owner),
    tag(102, "autom_restoring_modes_set", Replay, "%b", Owner),
    tag(103, "autom_from_pc_request_rack_types", Replay, "%b", Owner),
    tag(104, "autom_from_pc_are_you_alive", Replay, nullptr, Owner),
    tag(105, "autom_from_pc_recallK7_mode_change", Replay, "%b%b%b", Owner),
    tag(106, "autom_mcs_cooked", Replay, nullptr, Owner),
    tag(107, "autom_from_pc_safety_nets", Replay, "%b", ConsoleSide),
    tag(108, "autom_from_pc_eq_curve", Replay, "%b%b%p", ConsoleSide, {fixed(80)}),
    tag(109, "autom.from.pc.desk.setup.live.load", Replay, "%b%d", ConsoleSide),
    tag(110, "autom_from_pc_generic_command", Replay, "%b%d%d%p", Owner, {counted(2, 4)}),
    tag(111, "autom_from_pc_send_desk_setup", Replay, "%b%b%d%d%d%p", Owner, {counted(4)}),
    tag(112, "autom_from_pc_do_trim", Replay, "%b%d%p%s%s", Owner, {counted(1, 4)}),
    tag(113, "auto_from_pc_TW_state", Replay, "%b%b%b", Owner),
    tag(114, "autom_from_pc_set_trim_select", Replay, "%b%s%s%b", Owner),
    tag(115, "autom_null_directions", Replay, "%b%p", Owner, {fixed(4)}),
    tag(116, "autom_from_pc_set_fader_dir_state", Replay, "%b%b%s%b", Owner),
    tag(117, "autom_from_pc_request_mic_line_states", Replay, "%b", Owner),
    tag(118, "autom_from_pc_analog_desk_design", Replay, "%b%p", Owner, {fixed(528)}),
    tag(119, "autom_return_trim_recorded_state", Replay, "%b%b", Owner),
    tag(120, "autom_from_pc_surround_config", Replay, "%b%d%b%p%s", Owner, {fixed(8)}),
    tag(121, "autom_from_pc_set_K7_chanel_placements", Replay, "%b%d%d%d%d%d%p", Owner, {fixed(12)}),
    tag(122, "autom_from_pc_Fader_Alloc_and_LS", Replay, "%b%p%p%p%p%p", Owner, {fixed(12), fixed(16), fixed(8), fixed(8), fixed(12)}),
    tag(123, "autom_from_star_command_data", Replay, "%b%d%d%d%p", Owner, {counted(3)}),
    tag(124, "autom_from_pc_dyn_curve", Replay, "%b%b%p", ConsoleSide, {fixed(160)}),
    tag(125, "REPLAY OUT OF RANGE 1", Replay, "%b%d%d%p", Owner, {counted(2)}),
    tag(255, "", Replay, "%b", Owner),
};

// A second layout for Record 109 with one %b fewer than the table row. It stands apart because the
// table has room for one row per number. Lookup by number finds the longer row, so code that talks
// to console type 8 has to get this one from configInfo() and pass it to encode or decode itself.
constexpr AutomationTag kConfigInfoShort = tag(109, "autom_config_info", Record, "%b%b%b%b", Owner);

// The PC link's tags. TOPC 14's block is empty when its kind carries 0x8000: the piece waits in the
// shared block buffer. FROMPC counts below 1 read as empty blocks, so a request with a negative
// count is read whole and its handler refuses it; a count beyond what a block may hold cannot be
// followed and ends the connection.
constexpr AutomationTag kPcTags[] = {
    tag(0, "ACS_poke_me", FromPc, nullptr, Owner),
    tag(1, "ACS_check_booted", FromPc, "%b%d", Owner),
    tag(2, "ACS_connect", FromPc, "%b%d%b", Owner),
    tag(3, "ACS_read_value", FromPc, "%b%d%s%b%b", Owner),
    tag(4, "ACS_set_value", FromPc, "%b%d%s%b%b%s", Owner),
    tag(5, "ACS_read_time", FromPc, "%b%d", Owner),
    tag(6, "ACS_read_last_touch", FromPc, "%b%d", Owner),
    tag(7, "ACS_set_mix_path", FromPc, "%b%d%d%d%p%d%p%d%p%d%d", Owner, {countedOrEmpty(3), countedOrEmpty(5), countedOrEmpty(7)}),
    tag(8, "ACS_ask_mix_path", FromPc, "%b%d%d", Owner),
    tag(9, "ACS_paradigm", FromPc, nullptr, Owner),
    tag(10, "ACS_erase_mix", FromPc, "%b%d%d%d%d%p%d%d%d", Owner, {countedOrEmpty(4, 4)}),
    tag(11, "ACS_copy_mix", FromPc, "%b%d%d%d%d%d%d%p%d%d%d", Owner, {countedOrEmpty(6, 4)}),
    tag(12, "ACS_mix_conform", FromPc, "%b%d%d%d%d%d%d%p%d", Owner, {countedOrEmpty(6, 4)}),
    tag(13, "ACS_merge_channel_data", FromPc, nullptr, Owner),
    tag(14, "ACS_ask_mix_stats", FromPc, "%b%d", Owner),
    tag(15, "ACS_ask_msu_changed", FromPc, "%b%d", Owner),
    tag(16, "ACS_read_glides", FromPc, "%b%d", Owner),
    tag(17, "ACS_set_glides", FromPc, "%b%d%d%d%d%d%d%d", Owner),
    tag(18, "ACS_clear_mix", FromPc, "%b%d%b", Owner),
    tag(19, "ACS_set_offset", FromPc, "%b%d%d", Owner),
    tag(20, "ACS_do_keep", FromPc, "%b%d%d%p%d%d", Owner, {countedOrEmpty(2)}),
    tag(21, "ACS_set_time", FromPc, "%b%d%b", Owner),
    tag(22, "ACS_transport", FromPc, "%b%d", Owner),
    tag(23, "ACS_ask_path_route", FromPc, "%b%d%d", Owner),
    tag(24, "ACS_set_path_route", FromPc, "%b%d%d%p", Owner, {fixed(500)}),
    tag(25, "ACS_offedit_set_filter", FromPc, nullptr, Owner),
    tag(26, "ACS_offedit_request_event_by_cell", FromPc, nullptr, Owner),
    tag(27, "ACS_offedit_request_event_by_pos", FromPc, nullptr, Owner),
    tag(28, "ACS_offedit_request_events_forwards", FromPc, nullptr, Owner),
    tag(29, "ACS_offedit_request_events_backwards", FromPc, nullptr, Owner),
    tag(30, "ACS_offedit_add_event", FromPc, nullptr, Owner),
    tag(31, "ACS_offedit_delete_event", FromPc, nullptr, Owner),
    tag(32, "ACS_offedit_nudge_event", FromPc, nullptr, Owner),
    tag(33, "ACS_offedit_block_op", FromPc, nullptr, Owner),
    tag(34, "ACS_offedit_backup_events", FromPc, nullptr, Owner),
    tag(35, "ACS_offedit_restore_events", FromPc, nullptr, Owner),
    tag(36, "ACS_offedit_save_as_new_pass", FromPc, nullptr, Owner),
    tag(37, "ACS_offedit_edit_in_stack", FromPc, nullptr, Owner),
    tag(38, "ACS_offedit_edit_event", FromPc, nullptr, Owner),
    tag(39, "ACS_ask_safety_nets", FromPc, "%b%d", Owner),
    tag(40, "ACS_set_safety_nets", FromPc, "%b%d%d%d%b", Owner),
    tag(41, "ACS_enable_solvenna_keys", FromPc, "%b%d", Owner),
    tag(42, "ACS_enable_local_filing", FromPc, "%b%d%b%b", Owner),
    tag(43, "ACS_recv_auto_data", FromPc, "%b%d%d%d%d%d%d%p", Owner, {countedOrEmpty(6)}),
    tag(44, "ACS_enable_recalc_rp", FromPc, "%b%d%b", Owner),
    tag(45, "ACS_ask_operating_styles", FromPc, "%b%d", Owner),
    tag(46, "ACS_set_operating_styles", FromPc, "%b%d%b", Owner),
    tag(47, "ACS_ctrl_register", FromPc, "%b%d%d%b", Owner),
    tag(48, "ACS_reload_scribble_strip", FromPc, "%b", Owner),
    tag(49, "ACS_do_iss", FromPc, "%b", Owner),
    tag(50, "ACS_attach_to_io_routing", FromPc, "%b%d%b", Owner),
    tag(51, "ACS_set_io_route", FromPc, "%b%d%s%b%d%b%b", Owner),
    tag(52, "ACS_debug_enable", FromPc, nullptr, Owner),
    tag(53, "ACS_set_frame_rate", FromPc, "%b%d%d%b%d%d%b", Owner),
    tag(54, "ACS_inform_afu_path", FromPc, nullptr, Owner),
    tag(55, "ACS_inform_last_rte_setting", FromPc, nullptr, Owner),
    tag(56, "ACS_interrogate_path", FromPc, "%b%d%d", Owner),
    tag(57, "ACS_set_path", FromPc, "%b%d%d%d%p%p%p%p", Owner, {fixed(90), fixed(20), fixed(1352), fixed(676)}),
    tag(58, "ACS_interrogate_scope", FromPc, "%b%d", Owner),
    tag(59, "ACS_activate_snapshot", FromPc, "%b%d%d", Owner),
    tag(60, "ACS_meterdes_get_n_meters", FromPc, "%b%d", Owner),
    tag(61, "ACS_meterdes_clear_all_meters", FromPc, "%b%d", Owner),
    tag(62, "ACS_meterdes_load_designs", FromPc, "%b%d%b%p%p", Owner, {fixed(5120), fixed(3840)}),
    tag(63, "ACS_partitions_update", FromPc, "%b%d%p%p", Owner, {fixed(24), fixed(12)}),
    tag(64, "ACS_request_master_positions", FromPc, "%b%d", Owner),
    tag(65, "ACS_enable_layer_access", FromPc, "%b%d", Owner),
    tag(66, "ACS_request_snapshot_stats", FromPc, "%b%d", Owner),
    tag(67, "ACS_snapshot_delete", FromPc, "%b%d%d", Owner),
    tag(68, "ACS_snapshot_clear", FromPc, "%b%d", Owner),
    tag(69, "ACS_snapshot_path_map", FromPc, "%b%d%p", Owner, {fixed(112)}),
    tag(70, "ACS_ask_snapshot_path_map", FromPc, "%b%d", Owner),
    tag(71, "ACS_select_snapshot", FromPc, "%b%d%d", Owner),
    tag(72, "ACS_activate_snapshot_system", FromPc, "%b%d", Owner),
    tag(73, "ACS_ask_stem_contents", FromPc, "%b%d", Owner),
    tag(74, "ACS_ask_path_in_part", FromPc, "%b%d", Owner),
    tag(75, "ACS_set_surround_type", FromPc, "%b%d%s%s", Owner),
    tag(76, "ACS_set_fmdi_mode", FromPc, "%b%b", Owner),
    tag(77, "ACS_reset_routing_screen", FromPc, "%b%d", Owner),
    tag(78, "ACS_reset_routing", FromPc, "%b%d%d%d", Owner),
    tag(79, "ACS_attach_to_mcs", FromPc, "%b%d", Owner),
    tag(80, "ACS_enable_function_keys", FromPc, "%b%d", Owner),
    tag(81, "ACS_enable_process_state", FromPc, nullptr, Owner),
    tag(82, "ACS_set_meter_partitions", FromPc, "%b%d%p", Owner, {fixed(12)}),
    tag(83, "ACS_set_single_tq_preference", FromPc, nullptr, Owner),
    tag(84, "ACS_mcs_command", FromPc, nullptr, Owner),
    tag(85, "ACS_attach_to_calib", FromPc, "%b%d", Owner),
    tag(86, "ACS_load_calib", FromPc, nullptr, Owner),
    tag(87, "ACS_request_calib", FromPc, "%b%d%d", Owner),
    tag(88, "ACS_request_diagnostic", FromPc, "%b%d%p", Owner, {fixed(20)}),
    tag(89, "ACS_TraskSeriesDeskSize", FromPc, "%b%d%d%d%d", Owner),
    tag(90, "ACS_request_key_state", FromPc, "%b", Owner),
    tag(91, "ACS_are_you_alive", FromPc, "%b", Owner),
    tag(92, "ACS_close_console_mode", FromPc, "%b%d", Owner),
    tag(93, "ACS_automation_run", FromPc, "%b%d%b", Owner),
    tag(94, "ACS_request_channel_map_updates", FromPc, "%b%d", Owner),
    tag(95, "ACS_update_channel_map", FromPc, "%b%d%d%s", Owner),
    tag(96, "ACS_clear_coalesce_gangs", FromPc, "%b%d%p%b%b%b", Owner, {countedOrEmpty(1, 2)}),
    tag(97, "ACS_attach_gangs", FromPc, "%b%d", Owner),
    tag(98, "ACS_v_request_desk_setup", FromPc, "%b", Owner),
    tag(99, "ACS_set_snapshot_info", FromPc, "%b%d%d%d", Owner),
    tag(100, "ACS_receive_this_snapshot", FromPc, "%b%d%d%d%p", Owner, {countedOrEmpty(3)}),
    tag(101, "ACS_v_change_desk_mode", FromPc, "%b%d%b", Owner),
    tag(102, "ACS_query_rack_types", FromPc, "%b%d", Owner),
    tag(103, "ACS_attach_to_recallK7", FromPc, "%b%d", Owner),
    tag(104, "ACS_attach_to_recallK7_solo", FromPc, "%b%d", Owner),
    tag(105, "ACS_deactivate_recallK7", FromPc, "%b%d%b", Owner),
    tag(106, "ACS_activate_recallK7", FromPc, "%b%d%b", Owner),
    tag(107, "ACS_attach_desk_setup", FromPc, "%b%d", Owner),
    tag(108, "ACS_send_desk_setup", FromPc, "%b%b%b%d%d%d%p", Owner, {countedOrEmpty(5)}),
    tag(109, "acs_attach_analogue_desk_design", FromPc, "%b%d", Owner),
    tag(110, "acs_send_analog_desk_design", FromPc, "%b%p", Owner, {fixed(528)}),
    tag(111, "acs_attach_fader_direct_K7", FromPc, "%b%d", Owner),
    tag(112, "acs_set_fader_dir_states", FromPc, "%b%p%p%p", Owner, {fixed(120), fixed(120), fixed(120)}),
    tag(113, "acs_get_fader_dir_states", FromPc, "%b", Owner),
    tag(114, "acs_do_trim", FromPc, "%b%d%p%s%d%d%s%d%d%b", Owner, {countedOrEmpty(1, 4)}),
    tag(115, "acs_trim_window_state", FromPc, "%b%d%b%b", Owner),
    tag(116, "acs_trim_select_state", FromPc, "%b%s%s%b", Owner),
    tag(117, "acs_attach_mic_line", FromPc, "%b%d", Owner),
    tag(118, "acs_attach_flash_up", FromPc, "%b%d", Owner),
    tag(119, "acs_trim_select_states", FromPc, "%b%s%d%p%d%p", Owner, {countedOrEmpty(2, 4), countedOrEmpty(4, 4)}),
    tag(120, "acs_attach_surround", FromPc, "%b%d", Owner),
    tag(121, "acs_set_surround_group", FromPc, "%b%b%p%b%s", Owner, {fixed(8)}),
    tag(122, "acs_K77MiscChannelPlacements", FromPc, "%b%d%d%d%d%d%p", Owner, {fixed(12)}),
    tag(123, "acs_attach_to_fader_alloc_and_LS", FromPc, "%b%d", Owner),
    tag(124, "acs_set_fader_alloc_and_LS_in", FromPc, "%b%p%p%p%p%p", Owner, {fixed(12), fixed(16), fixed(8), fixed(8), fixed(12)}),
    tag(125, "acs_get_fader_alloc_and_LS_data", FromPc, "%b", Owner),
    tag(126, "acs_attach_to_stem_mixer", FromPc, "%b%d", Owner),
    tag(127, "acs_set_stem_mixer_data", FromPc, "%b%s%s%p", Owner, {countedOrEmpty(2, 2)}),
    tag(128, "acs_get_stem_mixer_data", FromPc, "%b", Owner),
    tag(129, "acs_attach_to_score_panel", FromPc, "%b%d", Owner),
    tag(130, "acs_set_score_panel_data", FromPc, "%b%s%s%p", Owner, {countedOrEmpty(2, 2)}),
    tag(131, "acs_get_score_panel_data", FromPc, "%b", Owner),
    tag(132, "acs_attach_generic_command", FromPc, "%b%d", Owner),
    tag(133, "acs_undo", FromPc, "%b%d%p%b", Owner, {countedOrEmpty(1)}),
    tag(134, "acs_DeskSetupLiveLoad", FromPc, "%b", Owner),
    tag(135, "acs_AttachToAdvancedAuto", FromPc, "%b%d", Owner),
    tag(136, "acs_AdvancedAutoCommand", FromPc, "%b%p%p%d%d%d", Owner, {fixed(3), fixed(3)}),
    tag(137, "acs_GetAdvancedAutoData", FromPc, "%b", Owner),
    tag(138, "acs_GenericCommandFromPC", FromPc, "%b%d%d%p", Owner, {countedOrEmpty(2)}),
    tag(0, "ACS_result", ToPc, "%b%d%b", Owner),
    tag(1, "ACS_value", ToPc, "%b%d%s", Owner),
    tag(2, "ACS_time", ToPc, "%b%d%d%b", Owner),
    tag(3, "ACS_last_touched_control", ToPc, "%b%d%d%b%b%b", Owner),
    tag(4, "ACS_mix_path", ToPc, "%b%d%d%p%d%d%d%d", Owner, {countedOrEmpty(2)}),
    tag(5, "ACS_mix_stats", ToPc, "%b%d%d%d%d%b%p", Owner, {fixed(2000)}),
    tag(6, "ACS_glide_times", ToPc, "%b%d%d%d", Owner),
    tag(7, "ACS_path_route", ToPc, "%b%d%d%d%p", Owner, {fixed(16)}),
    tag(8, "ACS_offedit_events", ToPc, nullptr, Owner),
    tag(9, "ACS_offedit_ok", ToPc, nullptr, Owner),
    tag(10, "ACS_safety_nets", ToPc, "%b%d%d%d%b", Owner),
    tag(11, "ACS_clock_tick", ToPc, nullptr, Owner),
    tag(12, "ACS_shutdown_ok", ToPc, "%b%d", Owner),
    tag(13, "ACS_solvenna_key", ToPc, "%b%d%d%b%d", Owner),
    tag(14, "ACS_auto_data", ToPc, "%b%d%d%d%d%d%d%p", Owner, {countedOrEmpty(6).emptyWhen(2, 0x8000)}),
    tag(15, "ACS_recalc_rp", ToPc, nullptr, Owner),
    tag(16, "ACS_has_booted", ToPc, "%b%b%b%b", Owner),
    tag(17, "ACS_operating_styles", ToPc, "%b%d%b", Owner),
    tag(18, "ACS_ctrl_val", ToPc, "%b%d%s%b%b%s", Owner),
    tag(19, "ACS_ctrl_values", ToPc, "%b%d%p", Owner, {fixed(90)}),
    tag(20, "ACS_cards_present", ToPc, "%b%d%d%p%d%p%d%p%d%p%b", Owner, {countedOrEmpty(2), countedOrEmpty(4, 84), countedOrEmpty(6, 28), countedOrEmpty(8, 4)}),
    tag(21, "ACS_io_routing", ToPc, "%b%d%d%p", Owner, {countedOrEmpty(2, 168)}),
    tag(22, "ACS_io_route", ToPc, "%b%d%s%b%d%b%b", Owner),
    tag(23, "ACS_output_debug", ToPc, "%b%d%d%d%p", Owner, {countedOrEmpty(3)}),
    tag(24, "ACS_desk_snapshot", ToPc, "%b%d%d%p%p%p%p", Owner, {fixed(90), fixed(20), fixed(8), fixed(4)}),
    tag(25, "ACS_snapshot_scope", ToPc, "%b%d%p", Owner, {fixed(32)}),
    tag(26, "ACS_ctrl_mode_change", ToPc, "%b%d%d%d%p", Owner, {fixed(20)}),
    tag(27, "ACS_rte_mode_change", ToPc, "%b%d%d%d%p", Owner, {fixed(4)}),
    tag(28, "ACS_fast_save_data", ToPc, "%b%d%d%d%d", Owner),
    tag(29, "ACS_block_transfer", ToPc, "%b%d%b", Owner),
    tag(30, "ACS_meterdes_n_meters", ToPc, "%b%d%b", Owner),
    tag(31, "ACS_current_partitions", ToPc, "%b%d%p%p%d", Owner, {fixed(24), fixed(24)}),
    tag(32, "ACS_layer_access", ToPc, "%b%d%d%d%d", Owner),
    tag(33, "ACS_snapshot_create", ToPc, "%b%d%d", Owner),
    tag(34, "ACS_snapshot_stats_are", ToPc, "%b%d%d%d", Owner),
    tag(35, "ACS_snapshot_ok", ToPc, "%b%d%d", Owner),
    tag(36, "ACS_send_snapshot_path_map", ToPc, "%b%d%p", Owner, {fixed(112)}),
    tag(37, "ACS_snapshot_mode", ToPc, "%b%d%d", Owner),
    tag(38, "ACS_stem_contents", ToPc, "%b%d%p", Owner, {fixed(108)}),
    tag(39, "ACS_path_in_part", ToPc, "%b%d%d%p", Owner, {countedOrEmpty(2, 4)}),
    tag(40, "ACS_fmdi_mode", ToPc, "%b%d%b", Owner),
    tag(41, "ACS_cycle_from", ToPc, nullptr, Owner),
    tag(42, "ACS_cycle_to", ToPc, nullptr, Owner),
    tag(43, "ACS_locate_to", ToPc, nullptr, Owner),
    tag(44, "ACS_function_key", ToPc, "%b%d%d%d%p", Owner, {countedOrEmpty(3)}),
    tag(45, "ACS_process_data", ToPc, nullptr, Owner),
    tag(46, "ACS_calib_data", ToPc, "%b%d%d%d%p", Owner, {fixed(4000)}),
    tag(47, "ACS_i_will_survive", ToPc, "%b", Owner),
    tag(48, "ACS_MCS_update", ToPc, nullptr, Owner),
    tag(49, "ACS_automation_run_ok", ToPc, "%b%d%b", Owner),
    tag(50, "ACS_channel_map", ToPc, "%b%d%p", Owner, {fixed(1280)}),
    tag(51, "ACS_channel_map_update", ToPc, "%b%d%d%d%s", Owner),
    tag(52, "ACS_gang_map_sent_ok", ToPc, "%b%d", Owner),
    tag(53, "ACS_single_gang_data", ToPc, "%b%d%s%s%p", Owner, {countedOrEmpty(3, 2)}),
    tag(54, "ACS_v_desk_setup", ToPc, "%b%d%d%d%p", Owner, {countedOrEmpty(3)}),
    tag(55, "ACS_send_this_snapshot", ToPc, "%b%d%d%d%p", Owner, {countedOrEmpty(3)}),
    tag(56, "ACS_tq_diagnostic_state", ToPc, "%b%d%b", Owner),
    tag(57, "ACS_rack_types", ToPc, "%b%d%d%p%b", Owner, {countedOrEmpty(2)}),
    tag(58, "ACS_complete_recallK7_data", ToPc, "%b%d%b%p", Owner, {fixed(126)}),
    tag(59, "ACS_single_recallK7_data", ToPc, "%b%d%b%b%s", Owner),
    tag(60, "ACS_solo_button_recallK7", ToPc, "%b%d%b", Owner),
    tag(61, "acs_fader_direct_data", ToPc, "%b%d%p%p%p", Owner, {fixed(120), fixed(120), fixed(120)}),
    tag(62, "acs_console_trim_selected", ToPc, "%b%d%s%s%b", Owner),
    tag(63, "acs_console_trim_all_selected", ToPc, "%b%d%d%p", Owner, {countedOrEmpty(2, 2)}),
    tag(64, "acs_full_mic_line_parms", ToPc, "%b%d%p", Owner, {fixed(480)}),
    tag(65, "acs_mic_line_parms", ToPc, "%b%d%s%p", Owner, {fixed(4)}),
    tag(66, "acs_flash_up_response", ToPc, "%b%d%d%d%d", Owner),
    tag(67, "acs_surroundK7_response", ToPc, "%b%d%d%d", Owner),
    tag(68, "acs_set_surround_config", ToPc, "%b%d%p%p%p", Owner, {fixed(864), fixed(96), fixed(192)}),
    tag(69, "acs_set_fader_alloc_and_LS_out", ToPc, "%b%d%p%p%p%p%p", Owner, {fixed(12), fixed(16), fixed(8), fixed(8), fixed(12)}),
    tag(70, "acs_topc_set_stem_mixer_data", ToPc, "%b%d%p", Owner, {fixed(2048)}),
    tag(71, "acs_topc_set_score_panel_data", ToPc, "%b%d%b%s%p", Owner, {countedOrEmpty(3, 2)}),
    tag(72, "acs_topc_generic_command", ToPc, "%b%d%d%d%p", Owner, {countedOrEmpty(3)}),
    tag(73, "acs_topc_AdvancedAutoCommand", ToPc, "%b%d%p%p%p%p%p", Owner, {fixed(3), fixed(3), fixed(3), fixed(12), fixed(12)}),
};

// Checks one entry at compile time: the format starts with %b, every p item has a size rule,
// and every count comes from an earlier integer field.
constexpr bool layoutIsSound(const AutomationTag& t) {
    // A tag without a layout is acceptable as long as it has no block sizes either; sizes without
    // a format would have nothing to apply to.
    if (t.format == nullptr) return t.blockCount == 0;
    // Holds one letter per format item, so that an index here is the same field index the size
    // rules use. "%b%d%p" becomes b, d, p, and the block is item 2 with its count in item 1.
    char items[32] = {};
    std::size_t count = 0;
    // Set by a percent sign and cleared by the next other character, so a letter counts as an item
    // just when it directly follows a percent sign.
    bool armed = false;
    for (const char* c = t.format; *c != '\0'; ++c) {
        if (*c == '%') {
            armed = true;
            continue;
        }
        if (armed && (*c == 'b' || *c == 's' || *c == 'd' || *c == 'f' || *c == 'D' || *c == 'p')) {
            // The limit is 32 items. A longer format is reported as broken, because dropping the
            // extra items would leave them unchecked.
            if (count == sizeof items) return false;
            items[count++] = *c;
        }
        armed = false;
    }
    // The first item is the tag number itself. decode() and measure() read it as a single byte
    // before they know the layout, so a format that starts with anything else could not be matched
    // to its row.
    if (count == 0 || items[0] != 'b') return false;
    std::size_t block = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i] != 'p') continue;
        // Too few sizes: this %p has no rule left. The opposite case, sizes left over after the
        // last %p, is caught by the comparison at the end.
        if (block >= t.blockCount) return false;
        const TagBlockSize& rule = t.blocks[block++];
        // A fixed size depends on no other field, so the tests below concern counted blocks alone.
        if (rule.kind == TagBlockSize::Kind::Counted) {
            // The count has to be known before the block starts, because the block's end is found
            // from it. For a block at item 2 the count may be field 0 or 1; field 2 would be the
            // block itself.
            if (rule.countField >= i) return false;
            const char source = items[rule.countField];
            // A count must be one of the integer items b, s or d. An f, a D or another block
            // cannot give a length.
            if (source != 'b' && source != 's' && source != 'd') return false;
        }
    }
    // True when each size rule was used by a %p. A row with three sizes and two %p items ends with
    // block at 2 and fails here.
    return block == t.blockCount;
}

constexpr bool catalogueIsSound() {
    // The extra 1 is the row numbered 255. Checking the size first also means that the loop's
    // split between Record and Replay rows rests on correct counts.
    if (std::size(kTags) != kRecordCount + kReplayCount + 1) return false;
    for (std::size_t i = 0; i < std::size(kTags); ++i) {
        const AutomationTag& t = kTags[i];
        const bool record = i < kRecordCount;
        // Turns a table position into the number that must stand there: index 154 expects Record
        // 154, index 155 expects Replay 0, index 280 expects Replay 125, and the last index
        // expects 255.
        const std::size_t expected = record ? i : (i < kRecordCount + kReplayCount ? i - kRecordCount : 255);
        // The number and direction tests are what allow find() to index without searching. A row
        // that is swapped, doubled or left out puts a later number out of step and fails here.
        if (t.number != expected || t.direction != (record ? Record : Replay) || !layoutIsSound(t)) return false;
    }
    if (std::size(kPcTags) != kFromPcCount + kToPcCount) return false;
    for (std::size_t i = 0; i < std::size(kPcTags); ++i) {
        const AutomationTag& t = kPcTags[i];
        const bool fromPc = i < kFromPcCount;
        // The same test for the PC link, which has no extra row: position 138 expects FromPc 138
        // and position 139 expects ToPc 0.
        if (t.number != (fromPc ? i : i - kFromPcCount) || t.direction != (fromPc ? FromPc : ToPc) ||
            !layoutIsSound(t))
            return false;
    }
    // The short layout is in neither table, so the loops do not reach it and it needs its own
    // check.
    return layoutIsSound(kConfigInfoShort);
}

// Evaluated by the compiler, so a broken table cannot be built and no check is needed at start-up.
// It covers the tables alone: the tag enums used by get() are declared elsewhere, and their values
// must be kept equal to the row numbers by hand.
static_assert(catalogueIsSound(), "the automation tag catalogue is out of order or has a broken layout");

// Reports a message that cannot be sent as an exception, since its arguments come from this
// program and not from the wire. For a tag without a layout the text reads "automation tag RECORD
// 22 (autom_save): the tag has no defined layout". It never returns, and encode() relies on that
// to stop at the failed step.
[[noreturn]] void refuseToSend(const AutomationTag& t, const std::string& why) {
    throw std::invalid_argument(std::string("automation tag ") + tagDirectionName(t.direction) + " " +
                                std::to_string(t.number) + " (" + std::string(t.name) + "): " + why);
}

}  // namespace

// The returned text is a string literal, so callers may keep the pointer. A value outside the enum
// gives "?" instead of null, which keeps the string building in the error messages valid.
const char* tagDirectionName(TagDirection direction) {
    switch (direction) {
        case Record: return "RECORD";
        case Replay: return "REPLAY";
        case FromPc: return "FROMPC";
        case ToPc: return "TOPC";
    }
    return "?";
}

// Gives the Record rows, then the Replay rows, then the row numbered 255. The short layout for
// console type 8 is not included. The view points at constant data and stays valid for the whole
// run.
std::span<const AutomationTag> AutomationTags::all() { return kTags; }

// Gives the FromPc rows followed by the ToPc rows. Numbers repeat between the two halves, so a
// reader of this view has to look at the direction as well as the number.
std::span<const AutomationTag> AutomationTags::pcTags() { return kPcTags; }

// Turns a direction and number into a row, or null when there is none. The range test comes before
// the indexing, so a number read straight from a message may be passed in, negative values
// included. The direction matters because numbers overlap: 1 is autom_start in Record, replay_mode
// in Replay, ACS_check_booted in FromPc and ACS_value in ToPc. The pointer refers to constant data
// and needs no release.
const AutomationTag* AutomationTags::find(TagDirection direction, int number) {
    if (direction == FromPc)
        return number >= 0 && number < static_cast<int>(kFromPcCount) ? &kPcTags[number] : nullptr;
    // ToPc rows lie behind the FromPc rows, so ToPc 14 is at index 139 + 14 = 153.
    if (direction == ToPc)
        return number >= 0 && number < static_cast<int>(kToPcCount) ? &kPcTags[kFromPcCount + number] : nullptr;
    if (direction == Record) return number >= 0 && number < static_cast<int>(kRecordCount) ? &kTags[number] : nullptr;
    // Reached for Replay, the one direction not handled above. Replay 4 is at index 155 + 4 = 159.
    if (number >= 0 && number < static_cast<int>(kReplayCount)) return &kTags[kRecordCount + number];
    // The connect request has a number far beyond the dense rows, so it cannot be indexed like
    // them and is matched by value to the last row. The numbers between the two, such as 126, are
    // unknown and give null.
    if (number == static_cast<int>(ReplayTag::connect_request)) return &kTags[kRecordCount + kReplayCount];
    return nullptr;
}

// The result of find() is dereferenced without a test, so the enum value must have a row. A number
// that arrived in a message should go through find(), which can answer null, instead of being cast
// to the enum.
const AutomationTag& AutomationTags::get(RecordTag tag) { return *find(Record, static_cast<int>(tag)); }

// Besides the dense tags this also serves ReplayTag::connect_request, through the special case in
// find().
const AutomationTag& AutomationTags::get(ReplayTag tag) { return *find(Replay, static_cast<int>(tag)); }

const AutomationTag& AutomationTags::get(FromPcTag tag) { return *find(FromPc, static_cast<int>(tag)); }

const AutomationTag& AutomationTags::get(TopcTag tag) { return *find(ToPc, static_cast<int>(tag)); }

// Chooses the layout of Record 109 by console type: type 8 gets the four-item form and other types
// the five-item row from the table. Both carry the same tag number, so the bytes alone do not say
// which was used and the two ends have to agree on the type.
const AutomationTag& AutomationTags::configInfo(int consoleType) {
    return consoleType == 8 ? kConfigInfoShort : get(RecordTag::autom_config_info);
}

// Lets callers write the arguments as a braced list. The span refers to the list's own storage,
// which lives until the call is over, and the common encode copies the arguments before using
// them.
ByteArray AutomationTags::encode(const AutomationTag& tag, std::initializer_list<TagArg> args) {
    return encode(tag, std::span<const TagArg>(args.begin(), args.size()));
}

// Packs the arguments behind the tag number and then reads the result back as a receiver would.
// The caller passes the fields after the tag and leaves the number out. A message is returned just
// when both steps succeed; otherwise std::invalid_argument names the tag and the reason, and
// nothing has been sent.
ByteArray AutomationTags::encode(const AutomationTag& tag, std::span<const TagArg> args) {
    // Must come first: without a layout the format is null and there is nothing to hand to pack().
    if (!tag.hasLayout()) refuseToSend(tag, "the tag has no defined layout");
    std::vector<TagArg> all;
    all.reserve(args.size() + 1);
    // The number goes in as item 0, which lines the arguments up with the format's leading %b and
    // with the field indexes in the size rules. Passing it in args as well would shift the fields
    // by one.
    all.emplace_back(tag.number);
    all.insert(all.end(), args.begin(), args.end());
    ByteArray bytes;
    try {
        // pack() sees the format and the arguments but not the size rules, so a count that
        // disagrees with its block is not judged here.
        bytes = TagMessage::pack(tag.format, all);
    } catch (const std::invalid_argument& e) {
        // Throws again with the tag's direction, number and name in front of the reason, which the
        // lower layer does not know. Other kinds of exception pass through unchanged.
        refuseToSend(tag, e.what());
    }
    // The automation and PC client links read their blocks in pieces (the streamed limit).
    const auto check =
        TagMessage::unpack(tag.format, bytes, tag.blockSizes(), kMaxStreamedTagBlockBytes);
    // This is where counts and blocks are compared. Record 79 has a count in units of 8 bytes, so
    // a count of 2 calls for a 16-byte block. Sending a different length would leave the receiver
    // reading later fields, or the next message, from the wrong place. The price is one extra
    // parse per message sent.
    if (!check) refuseToSend(tag, "a reader would refuse it: " + check.error().text);
    return bytes;
}

// Takes the layout from the table, so RecordTag::autom_config_info gets the five-item form. For
// console type 8, pass the row from configInfo() to the overload that takes a row.
ByteArray AutomationTags::encode(RecordTag tag, std::initializer_list<TagArg> args) { return encode(get(tag), args); }

ByteArray AutomationTags::encode(ReplayTag tag, std::initializer_list<TagArg> args) { return encode(get(tag), args); }

ByteArray AutomationTags::encode(FromPcTag tag, std::initializer_list<TagArg> args) { return encode(get(tag), args); }

ByteArray AutomationTags::encode(TopcTag tag, std::initializer_list<TagArg> args) { return encode(get(tag), args); }

// Reads a message whose tag the caller already expects. Problems in the bytes come back as a
// WireError and not as an exception, because they come from the other end. The checks run from the
// cheapest to the full parse, and the caller sets the largest block it will accept; if that is
// below the streamed limit used by encode(), a message that encode() passed can still be refused
// here.
WireResult<TagMessage> AutomationTags::decode(const AutomationTag& tag, std::span<const std::uint8_t> bytes,
                                              std::size_t maxBlockBytes) {
    // Has to precede the test of bytes[0], which an empty span does not have.
    if (bytes.empty()) return WireError{WireFault::TooShort, "no tag byte"};
    // Keeps one tag's bytes from being read with another tag's layout. With a row numbered 5 and a
    // first byte of 7, the text is "tag 7 where 5 was expected".
    if (bytes[0] != tag.number)
        return WireError{WireFault::UnknownType, "tag " + std::to_string(bytes[0]) + " where " +
                                                     std::to_string(tag.number) + " was expected"};
    // The tag is right but cannot be taken apart. NoLayout lets the caller tell this from a number
    // that is not in the catalogue, which is UnknownType.
    if (!tag.hasLayout())
        return WireError{WireFault::NoLayout, std::string(tagDirectionName(tag.direction)) + " tag " +
                                                  std::to_string(tag.number) + " (" + std::string(tag.name) +
                                                  ") has no defined layout"};
    return TagMessage::unpack(tag.format, bytes, tag.blockSizes(), maxBlockBytes);
}

// For a reader that does not know which message comes next: the first byte picks the row. The
// direction has to come from the link being read, since the bytes do not carry it.
WireResult<TagMessage> AutomationTags::decode(TagDirection direction, std::span<const std::uint8_t> bytes,
                                              std::size_t maxBlockBytes) {
    if (bytes.empty()) return WireError{WireFault::TooShort, "no tag byte"};
    const AutomationTag* tag = find(direction, bytes[0]);
    if (!tag)
        return WireError{WireFault::UnknownType,
                         std::string("unknown ") + tagDirectionName(direction) + " tag " + std::to_string(bytes[0])};
    // The row was found by this same first byte, so the number test in the other overload passes;
    // the layout test there still matters.
    return decode(*tag, bytes, maxBlockBytes);
}

// Works out from the first bytes of a stream how long a message is, before the whole of it has
// arrived. Messages carry no overall length, so the end follows from the format and from the
// counts already received. Call it again with a longer prefix while it answers NeedMore.
TagMeasure AutomationTags::measure(TagDirection direction, std::span<const std::uint8_t> prefix,
                                   std::size_t maxBlockBytes) {
    // With nothing received, one byte is enough to go on, since the tag number then selects the
    // layout. This is a normal state and not an error, unlike the empty input in decode().
    if (prefix.empty()) return {TagMeasure::State::NeedMore, 1, {}};
    const AutomationTag* tag = find(direction, prefix[0]);
    // An unknown number gives no layout and so no length. The reader cannot skip to the next
    // message, which is why the answer is Refused and not a request for more bytes.
    if (!tag)
        return {TagMeasure::State::Refused, 0,
                {WireFault::UnknownType,
                 std::string("unknown ") + tagDirectionName(direction) + " tag " + std::to_string(prefix[0])}};
    // A known tag without a layout ends the same way: its name can be reported, but its end cannot
    // be found.
    if (!tag->hasLayout())
        return {TagMeasure::State::Refused, 0,
                {WireFault::NoLayout, std::string(tagDirectionName(direction)) + " tag " +
                                          std::to_string(tag->number) + " (" + std::string(tag->name) +
                                          ") has no defined layout"}};
    // maxBlockBytes limits the block sizes that counts in the prefix may ask for, so a reader
    // should use the same limit here as in the decode that follows.
    return TagMessage::measure(tag->format, prefix, tag->blockSizes(), maxBlockBytes);
}

// Makes a line for logs, with direction, name, number and then the field values, beginning for
// example "RECORD autom_start (1)". It accepts messages that are not in the catalogue, so it can
// also be used on unexpected input.
std::string AutomationTags::describe(TagDirection direction, const TagMessage& message) {
    const AutomationTag* tag = find(direction, message.tag());
    // The row numbered 255 has an empty name, so it is shown as "connect". The test looks at the
    // number alone, so 255 is named this way in the other directions too, where it has no row.
    // Other unknown tags show "?".
    std::string name = tag && !tag->name.empty() ? std::string(tag->name) : (message.tag() == 255 ? "connect" : "?");
    std::string text = message.describe();
    // describe() starts with "tag N"; the catalogue's name takes its place.
    const auto bracket = text.find(" [");
    // Keeps the part from " [" onwards, which holds the values. When there is no bracket the
    // values are left out and the line ends after the number; the test is needed because substr()
    // throws when given npos as its start.
    return std::string(tagDirectionName(direction)) + " " + name + " (" + std::to_string(message.tag()) + ")" +
           (bracket == std::string::npos ? std::string() : text.substr(bracket));
}

}  // namespace korvane
