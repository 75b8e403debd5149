#include "mixengine/engine/PcSender.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace korvane {

namespace {

constexpr TopcTagInfo kTopc[] = {
    {0, "ACS_result", "%b%d%b"},
    {1, "ACS_value", "%b%d%s"},
    {2, "ACS_time", "%b%d%d%b"},
    {3, "ACS_last_touched_control", "%b%d%d%b%b%b"},
    {4, "ACS_mix_path", "%b%d%d%p%d%d%d%d"},
    {5, "ACS_mix_stats", "%b%d%d%d%d%b%p"},
    {6, "ACS_glide_times", "%b%d%d%d"},
    {7, "ACS_path_route", "%b%d%d%d%p"},
    {8, "ACS_offedit_events", nullptr},
    {9, "ACS_offedit_ok", nullptr},
    {10, "ACS_safety_nets", "%b%d%d%d%b"},
    {11, "ACS_clock_tick", nullptr},
    {12, "ACS_shutdown_ok", "%b%d"},
    {13, "ACS_solvenna_key", "%b%d%d%b%d"},
    {14, "ACS_auto_data", "%b%d%d%d%d%d%d%p"},
    {15, "ACS_recalc_rp", nullptr},
    {16, "ACS_has_booted", "%b%b%b%b"},
    {17, "ACS_operating_styles", "%b%d%b"},
    {18, "ACS_ctrl_val", "%b%d%s%b%b%s"},
    {19, "ACS_ctrl_values", "%b%d%p"},
    {20, "ACS_cards_present", "%b%d%d%p%d%p%d%p%d%p%b"},
    {21, "ACS_io_routing", "%b%d%d%p"},
    {22, "ACS_io_route", "%b%d%s%b%d%b%b"},
    {23, "ACS_output_debug", "%b%d%d%d%p"},
    {24, "ACS_desk_snapshot", "%b%d%d%p%p%p%p"},
    {25, "ACS_snapshot_scope", "%b%d%p"},
    {26, "ACS_ctrl_mode_change", "%b%d%d%d%p"},
    {27, "ACS_rte_mode_change", "%b%d%d%d%p"},
    {28, "ACS_fast_save_data", "%b%d%d%d%d"},
    {29, "ACS_block_transfer", "%b%d%b"},
    {30, "ACS_meterdes_n_meters", "%b%d%b"},
    {31, "ACS_current_partitions", "%b%d%p%p%d"},
    {32, "ACS_layer_access", "%b%d%d%d%d"},
    {33, "ACS_snapshot_create", "%b%d%d"},
    {34, "ACS_snapshot_stats_are", "%b%d%d%d"},
    {35, "ACS_snapshot_ok", "%b%d%d"},
    {36, "ACS_send_snapshot_path_map", "%b%d%p"},
    {37, "ACS_snapshot_mode", "%b%d%d"},
    {38, "ACS_stem_contents", "%b%d%p"},
    {39, "ACS_path_in_part", "%b%d%d%p"},
    {40, "ACS_fmdi_mode", "%b%d%b"},
    {41, "ACS_cycle_from", nullptr},
    {42, "ACS_cycle_to", nullptr},
    {43, "ACS_locate_to", nullptr},
    {44, "ACS_function_key", "%b%d%d%d%p"},
    {45, "ACS_process_data", nullptr},
    {46, "ACS_calib_data", "%b%d%d%d%p"},
    {47, "ACS_i_will_survive", "%b"},
    {48, "ACS_MCS_update", nullptr},
    {49, "ACS_automation_run_ok", "%b%d%b"},
    {50, "ACS_channel_map", "%b%d%p"},
    {51, "ACS_channel_map_update", "%b%d%d%d%s"},
    {52, "ACS_gang_map_sent_ok", "%b%d"},
    {53, "ACS_single_gang_data", "%b%d%s%s%p"},
    {54, "ACS_v_desk_setup", "%b%d%d%d%p"},
    {55, "ACS_send_this_snapshot", "%b%d%d%d%p"},
    {56, "ACS_tq_diagnostic_state", "%b%d%b"},
    {57, "ACS_rack_types", "%b%d%d%p%b"},
    {58, "ACS_complete_recallK7_data", "%b%d%b%p"},
    {59, "ACS_single_recallK7_data", "%b%d%b%b%s"},
    {60, "ACS_solo_button_recallK7", "%b%d%b"},
    {61, "acs_fader_direct_data", "%b%d%p%p%p"},
    {62, "acs_console_trim_selected", "%b%d%s%s%b"},
    {63, "acs_console_trim_all_selected", "%b%d%d%p"},
    {64, "acs_full_mic_line_parms", "%b%d%p"},
    {65, "acs_mic_line_parms", "%b%d%s%p"},
    {66, "acs_flash_up_response", "%b%d%d%d%d"},
    {67, "acs_surroundK7_response", "%b%d%d%d"},
    {68, "acs_set_surround_config", "%b%d%p%p%p"},
    {69, "acs_set_fader_alloc_and_LS_out", "%b%d%p%p%p%p%p"},
    {70, "acs_topc_set_stem_mixer_data", "%b%d%p"},
    {71, "acs_topc_set_score_panel_data", "%b%d%b%s%p"},
    {72, "acs_topc_generic_command", "%b%d%d%d%p"},
    {73, "acs_topc_AdvancedAutoCommand", "%b%d%p%p%p%p%p"},
};

constexpr bool TableInOrder() {
    if (std::size(kTopc) != CPcSender::kTagCount) return false;
    for (std::size_t i = 0; i < std::size(kTopc); ++i)
        if (kTopc[i].number != i) return false;
    return true;
}
static_assert(TableInOrder(), "the TOPC table is out of order");

// The large-table sender's view of this sender.
class TableClient : public PcTableClient {
public:
    TableClient(CPcSender& sender, std::int32_t handle) : m_Sender(sender), m_nHandle(handle) {}
    std::int32_t Handle() const override { return m_nHandle; }
    bool Connected() const override { return m_Sender.HasClient(); }
    void SendAutoData(std::int32_t handle, std::int32_t kind, std::int32_t length, std::int32_t part,
                      std::int32_t parts, std::int32_t partLength, std::span<const std::uint8_t> bytes) override {
        m_Sender.Send(TopcTag::ACS_auto_data, {handle, kind, length, part, parts, partLength, bytes});
    }

private:
    CPcSender& m_Sender;
    std::int32_t m_nHandle;
};

}  // namespace

const TopcTagInfo& CPcSender::Info(TopcTag tag) { return kTopc[static_cast<std::size_t>(tag)]; }

ByteArray CPcSender::Pack(TopcTag tag, std::initializer_list<TagArg> args) {
    return Pack(tag, std::span<const TagArg>(args.begin(), args.size()));
}

ByteArray CPcSender::Pack(TopcTag tag, std::span<const TagArg> args) {
    const TopcTagInfo& info = Info(tag);
    if (info.format == nullptr)
        throw std::invalid_argument("TOPC tag " + std::string(info.name) + " has no layout and is never sent");
    std::vector<TagArg> all;
    all.reserve(args.size() + 1);
    all.emplace_back(info.number);
    all.insert(all.end(), args.begin(), args.end());
    return TagMessage::pack(info.format, all);
}

void CPcSender::SetSink(Sink sink) {
    std::lock_guard lock(m_Lock);
    m_Sink = std::move(sink);
}

bool CPcSender::HasClient() const {
    std::lock_guard lock(m_Lock);
    return static_cast<bool>(m_Sink);
}

bool CPcSender::Deliver(const ByteArray& message) {
    std::lock_guard lock(m_Lock);
    if (!m_Sink) {
        ++m_nDropped;
        return false;
    }
    m_Sink(message.span());
    ++m_nSent;
    return true;
}

bool CPcSender::Send(TopcTag tag, std::initializer_list<TagArg> args) { return Deliver(Pack(tag, args)); }

bool CPcSender::Send(TopcTag tag, std::span<const TagArg> args) { return Deliver(Pack(tag, args)); }

bool CPcSender::SendShutdownOk(std::int32_t handle) { return Send(TopcTag::ACS_shutdown_ok, {handle}); }

bool CPcSender::SendTime(std::int32_t handle, std::int32_t frame, bool running) {
    return Send(TopcTag::ACS_time, {handle, frame, std::uint8_t{running ? std::uint8_t{1} : std::uint8_t{0}}});
}

bool CPcSender::SendMixStats(std::int32_t handle, std::int32_t length, std::int32_t free, std::int32_t capacity,
                             std::uint8_t running, std::span<const std::uint8_t> pathStats) {
    return Send(TopcTag::ACS_mix_stats, {handle, length, free, capacity, running, pathStats});
}

bool CPcSender::SendSafetyNets(std::int32_t handle, std::int32_t punchIn, std::int32_t punchOut, bool on) {
    return Send(TopcTag::ACS_safety_nets, {handle, punchIn, punchOut, std::uint8_t{on ? std::uint8_t{1} : std::uint8_t{0}}});
}

bool CPcSender::SendBlockTransfer(std::int32_t handle, std::uint8_t value) {
    return Send(TopcTag::ACS_block_transfer, {handle, value});
}

bool CPcSender::SendAutomationRunOk(std::int32_t handle, std::uint8_t state) {
    return Send(TopcTag::ACS_automation_run_ok, {handle, state});
}

bool CPcSender::SendGangMapSentOk(std::int32_t handle) { return Send(TopcTag::ACS_gang_map_sent_ok, {handle}); }

CLargeTableSender::Result CPcSender::SendLargeTable(std::int32_t handle, std::span<const std::uint8_t> data,
                                                    std::int32_t kind, std::int32_t recordSize,
                                                    CSharedBlockBuffer* buffer) {
    TableClient client(*this, handle);
    return CLargeTableSender(client, buffer).SendLargeTable(data, kind, recordSize);
}

}  // namespace korvane
