/*
 * Packs the found panels into a fixed-length desk message and reads them back. encode writes the
 * type, the count at byte 4 and the entries from byte 8. decode checks the frame, then the count,
 * then each entry in turn, and stops at the first value out of range, so the caller gets either
 * the whole list or an error.
 */
#include "common/wire/PanelListMessage.h"

#include <stdexcept>

#include "common/wire/ByteReader.h"
#include "common/wire/DeskFrame.h"

namespace korvane {

std::string PanelEntry::describe() const {
    return "panel " + std::to_string(panelId()) + " type " + std::to_string(panelType()) + " on link " +
           std::to_string(link) + " [" + hexBytes(reply) + "]";
}

ByteArray PanelListMessage::encode() const {
    if (panels.size() > kMaxPanels)
        throw std::invalid_argument("PanelListMessage: " + std::to_string(panels.size()) + " panels, at most 96");
    ByteArray out(kLength);
    out.putU8(0, kType);
    out.putI32(4, static_cast<std::int32_t>(panels.size()));
    for (std::size_t i = 0; i < panels.size(); ++i) {
        // The last possible entry, 95, starts at 8 + 12 * 95 = 1148 and ends at 1160, exactly the
        // message's length.
        const std::size_t offset = 8 + PanelEntry::kBytes * i;
        out.putBytes(offset, panels[i].reply);
        out.putI32(offset + 8, panels[i].link);
    }
    return out;
}

WireResult<PanelListMessage> PanelListMessage::decode(std::span<const std::uint8_t> bytes) {
    constexpr const char* name = "PanelListMessage";
    if (auto error = checkDeskFrame(bytes, kType, kLength, name)) return *error;
    const ByteReader reader(bytes);
    // Dereferenced without a test of its own, so the frame check has to come first.
    const std::int32_t count = *reader.i32At(4);
    // Checked before the count sizes the reserve below: a negative one would turn into a huge
    // size_t.
    if (count < 0 || count > static_cast<std::int32_t>(kMaxPanels))
        return deskFieldOutOfRange(name, "panel count", count, "0..96");
    PanelListMessage m;
    m.panels.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const std::size_t offset = 8 + PanelEntry::kBytes * i;
        PanelEntry entry;
        const auto reply = *reader.bytesAt(offset, entry.reply.size());
        std::copy(reply.begin(), reply.end(), entry.reply.begin());
        entry.link = *reader.i32At(offset + 8);
        const std::string which = "entry " + std::to_string(i) + " ";
        // The link is signed and needs both bounds; the ID and type below are unsigned bytes and
        // need only the upper one.
        if (entry.link < 0 || entry.link >= PanelEntry::kLinks)
            return deskFieldOutOfRange(name, which + "link", entry.link, "0..14");
        if (entry.panelId() >= PanelEntry::kPanelIds)
            return deskFieldOutOfRange(name, which + "panel ID", entry.panelId(), "0..11");
        if (entry.panelType() >= PanelEntry::kPanelTypes)
            return deskFieldOutOfRange(name, which + "panel type", entry.panelType(), "0..14");
        m.panels.push_back(entry);
    }
    return m;
}

std::string PanelListMessage::describe() const {
    std::string text = "PanelListMessage{" + std::to_string(panels.size()) + " panels";
    // Spells out four panels at most; a list of six ends in "; ..." after the fourth.
    for (std::size_t i = 0; i < panels.size() && i < 4; ++i) text += (i == 0 ? ": " : "; ") + panels[i].describe();
    if (panels.size() > 4) text += "; ...";
    return text + "}";
}

}  // namespace korvane
