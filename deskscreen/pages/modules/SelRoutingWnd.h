#pragma once
// The routing and channel-selection page (base of CLSSelRoutingWindow).

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CSelRoutingWnd : public CScreenPage {
public:
    // A type-5 record: one channel's routing selection.
    virtual void SetSelection(const RoutingSelectMessage& record) = 0;
    // A type-6 record: the routing values of all channels.
    virtual void SetRoutingTable(const RoutingMessage& record) = 0;
    // Event 7: the two link buttons.
    virtual void SetLinkMode(bool on) = 0;
    // Event 8: the channel's two flag bits.
    virtual void SetChannelFlags(int channel, int a, int b) = 0;
    virtual void SetNumberOfChannels(int channels) = 0;
};

}  // namespace korvane
