#pragma once
// The sending half of a DAW bridge port's reports: the port's report queue holds entries
// [code][n][n data bytes]; each code has a route (the packet form and where it goes, and in
// which order), and the sender turns each entry into a BridgePacket from the port by that route.

#include <cstdint>
#include <functional>
#include <span>

namespace korvane {

class CReportSender {
public:
    enum class Form { None, Key, Pair, Text };
    // Where the packet of an entry goes, and in which order.
    struct Route {
        Form form = Form::None;
        bool toEngine = false;
        bool toScreen = false;
        bool screenFirst = false;
        bool operator==(const Route&) const = default;
    };
    enum class Destination { Engine, Screen };
    using Sink = std::function<void(Destination, std::span<const std::uint8_t>)>;
    using RouteOf = std::function<Route(std::uint8_t code)>;

    // Sends every whole entry of queue as port's packets; an entry without a route, or with too
    // few bytes for its form, is passed over. A text keeps at most BridgePacket's 99 characters,
    // and a zero in it shows as a blank. Returns how many packets went.
    static int Send(std::span<const std::uint8_t> queue, std::uint8_t port, const RouteOf& routeOf, const Sink& sink);
};

}  // namespace korvane
