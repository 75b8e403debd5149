/*
 * Edits the two-row order of the module kinds and turns the operator's actions into console
 * events. A drop rewrites m_Rows and sends both rows, while a row's "all" button flips that row's
 * master flag and sends one switch event for each kind that needs it. Incoming path names go into
 * two per-channel tables that PathName reads back.
 */
#include "deskscreen/pages/modules/ORDWnd.h"

#include <algorithm>
#include <vector>

#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"

namespace korvane {

namespace {

// Stops at a zero byte, after 12 bytes or at the end of the data, so a full-length name needs no
// terminator and a short event gives a shorter or empty name.
std::string NameAt(std::span<const std::uint8_t> data, std::size_t at) {
    std::string name;
    for (std::size_t i = 0; i < CORDWnd::kNameBytes && at + i < data.size(); ++i) {
        if (data[at + i] == 0) break;
        name.push_back(static_cast<char>(data[at + i]));
    }
    return name;
}

}  // namespace

CORDWnd::CORDWnd(CPageSink& console) : m_ConsoleSocket(console) {}

CORDWnd::~CORDWnd() = default;

std::string CORDWnd::PathName(int path, int channel) const {
    if (channel < 0 || channel >= kChannels) return {};
    return path == 0 ? m_Path1Names[static_cast<std::size_t>(channel)] : m_Path2Names[static_cast<std::size_t>(channel)];
}

void CORDWnd::SetPathNames(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    const int first = data[0];
    for (int i = 0; i < 8; ++i) {
        const int channel = first + i;
        // An event for channels past the 76th names nothing there.
        if (channel >= kChannels) break;
        m_Path1Names[static_cast<std::size_t>(channel)] = NameAt(data, 1 + static_cast<std::size_t>(kNameBytes * i));
        // The second block starts at 97 because byte 0 is the first channel and eight 12-byte
        // names follow it.
        m_Path2Names[static_cast<std::size_t>(channel)] = NameAt(data, 97 + static_cast<std::size_t>(kNameBytes * i));
    }
}

int CORDWnd::SwitchEvent(int kind) {
    switch (kind) {
        case 1: return 12;
        case 2: return 11;
        case 3: return 20;
        case 4: return 21;
        default: return -1;
    }
}

bool CORDWnd::SendSwitch(int kind, bool state) {
    const int code = SwitchEvent(kind);
    if (code < 0) return false;
    const std::int32_t data = kind >= 3 ? (state ? 1 : 0) : 0;
    return m_ConsoleSocket.Send(EventMessage::withValue(code, data).encode().span());
}

bool CORDWnd::SendOrder() {
    // Bytes 0 and 1 stay zero; row 0 fills bytes 2-5 and row 1 bytes 6-9.
    std::array<std::uint8_t, 10> data{};
    for (int r = 0; r < kRows; ++r)
        for (int i = 0; i < kSlots; ++i) data[static_cast<std::size_t>(2 + 4 * r + i)] = m_Rows[r][i];
    return m_ConsoleSocket.Send(EventMessage::withBytes(kOrderEvent, data).encode().span());
}

int CORDWnd::RowAt(int y) {
    if (y >= 52 && y <= 91) return 0;
    if (y >= 110 && y <= 149) return 1;
    return -1;
}

void CORDWnd::Drop(int kind, int x, int y) {
    // A drop exactly on a slot edge moves one pixel right, so it sorts behind the item in that
    // slot.
    for (const int edge : {200, 290, 380, 470})
        if (x == edge) x = edge + 1;
    x = std::max(x, 1);
    const int target = RowAt(y);
    if (target >= 0 && kind >= 1 && kind <= kKinds) {
        // The kind leaves its row; the target row's items keep their slot edges.
        for (Row& row : m_Rows)
            for (std::uint8_t& slot : row)
                if (slot == kind) slot = 0;
        std::vector<std::uint8_t> kinds;
        std::vector<int> edges;
        // The gap left by the dragged kind must still be open here. With {1,2,3,0}, dropping kind
        // 1 at 300 compares it with edges 290 and 380 and gives {2,1,3,0}; packing first would
        // give {2,3,1,0}.
        for (int i = 0; i < kSlots; ++i) {
            if (m_Rows[target][i] == 0) continue;
            kinds.push_back(m_Rows[target][i]);
            edges.push_back(kFirstSlotX + kSlotStep * i);
        }
        edges.push_back(x);
        std::sort(edges.begin(), edges.end());
        // Where x stands among the edges (the last place when another edge equals it).
        const auto at = std::upper_bound(edges.begin(), edges.end(), x) - edges.begin() - 1;
        kinds.insert(kinds.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(kinds.size())),
                     static_cast<std::uint8_t>(kind));
        m_Rows[target].fill(0);
        for (std::size_t i = 0; i < kinds.size() && i < kSlots; ++i) m_Rows[target][i] = kinds[i];
    }
    for (Row& row : m_Rows) {
        Row packed{};
        std::size_t n = 0;
        for (const std::uint8_t slot : row)
            if (slot != 0) packed[n++] = slot;
        row = packed;
    }
    // The order goes out even when the drop hit neither row.
    SendOrder();
}

void CORDWnd::OnAllButton(int row) {
    if (row < 0 || row >= kRows) return;
    bool first = true;
    for (const std::uint8_t kind : m_Rows[static_cast<std::size_t>(row)]) {
        if (kind < 1 || kind > kKinds) continue;
        // The flag flips once, at the row's first valid kind, so an empty row keeps its flag.
        if (first) {
            m_MasterFlags[row] = !m_MasterFlags[row];
            first = false;
        }
        const bool master = m_MasterFlags[row];
        if (kind <= 2) {
            // Events for kinds 1 and 2 carry no state, so one is sent only if the kind differs
            // from the master flag. Kinds 3 and 4 carry the wanted state and need no such check.
            if (m_KindStates[kind - 1] != master) SendSwitch(kind, master);
        } else {
            SendSwitch(kind, master);
        }
    }
}

}  // namespace korvane
