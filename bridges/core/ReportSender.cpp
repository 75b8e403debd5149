/*
 * Walks a run of length-prefixed entries, asks routeOf how an entry's code travels, builds the
 * packet in that form and passes it to the sink once per destination. Nothing is kept between
 * calls.
 */
#include "bridges/core/ReportSender.h"

#include <algorithm>
#include <string>

#include "common/wire/BridgePacket.h"

namespace korvane {

int CReportSender::Send(std::span<const std::uint8_t> queue, std::uint8_t port, const RouteOf& routeOf,
                        const Sink& sink) {
    int sent = 0;
    for (std::size_t at = 0; at + 2 <= queue.size();) {
        const std::uint8_t code = queue[at];
        const std::size_t length = queue[at + 1];
        // The clamp keeps the span inside the queue when the length byte claims more than is left.
        const std::span<const std::uint8_t> data = queue.subspan(at + 2, std::min(length, queue.size() - at - 2));
        // Moved on before the switch, because its continue statements jump straight to the next
        // entry: {10, 1, 5, 22, 2, 1, 0} puts at on 3, then on 7.
        at += 2 + length;
        const Route route = routeOf(code);
        ByteArray packet;
        switch (route.form) {
            case Form::None: continue;
            case Form::Key:
                if (data.empty()) continue;
                packet = BridgePacket::key(port, code, data[0]);
                break;
            case Form::Pair:
                if (data.size() < 2) continue;
                packet = BridgePacket::pair(port, code, data[0], data[1]);
                break;
            case Form::Text: {
                // A zero from the DAW would end the text early on the console: it shows as a blank.
                std::string text(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                  data.size(), BridgePacket::kMaxTextCharacters)));
                std::replace(text.begin(), text.end(), '\0', ' ');
                packet = BridgePacket::text(port, code, text);
                break;
            }
        }
        const auto send = [&](Destination to) {
            sink(to, packet.span());
            // Counts sink calls, not entries: one entry routed to both places adds two.
            ++sent;
        };
        // The two screen lines exclude each other, so the screen gets the packet once, either
        // before or after the engine.
        if (route.screenFirst && route.toScreen) send(Destination::Screen);
        if (route.toEngine) send(Destination::Engine);
        if (!route.screenFirst && route.toScreen) send(Destination::Screen);
    }
    return sent;
}

}  // namespace korvane
