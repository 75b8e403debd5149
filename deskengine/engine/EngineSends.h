#pragma once
// What the engine sends to the other programs: DeskScreen's records on the screen link, MixEngine's
// tags on the automation write link and the four-byte records of the two preamplifier links. It
// owns those three sockets and the tag sender; each part that sends is given it when it is made.
//
// The engine opens the sockets as it starts the companion programs and hands them over; the Close
// calls let them go when the engine ends, after which every send here finds no link and drops
// what it is given.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "common/wire/ByteArray.h"

namespace korvane {

class CAutomationTagSender;
class CGenericCommunicationsDevice;
class CGenericCommunicationsDeviceError;
class CSocketComms;

class CEngineSends {
public:
    // What a failed tag write tells the automation link, which decides whether MixEngine went.
    using TagLinkError = std::function<void(const CGenericCommunicationsDeviceError&)>;

    // The three links as the engine opened them.
    struct Sockets {
        std::unique_ptr<CSocketComms> screen;
        std::unique_ptr<CSocketComms> preampLink;
        std::unique_ptr<CSocketComms> preampHui;
    };

    // automationLink: whether automation is enabled (without, MixEngine's tags are dropped).
    // greeted and writeLink go to the tag sender, whose writer gives MixEngine tagTime at most.
    CEngineSends(Sockets sockets, bool automationLink, const std::atomic<bool>& greeted,
                 CGenericCommunicationsDevice* writeLink, std::chrono::milliseconds tagTime,
                 TagLinkError onTagLinkError);
    ~CEngineSends();
    CEngineSends(const CEngineSends&) = delete;
    CEngineSends& operator=(const CEngineSends&) = delete;

    // The links, null after Close.
    CSocketComms* ScreenSocket() const { return m_pScreen.get(); }
    CSocketComms* PreampLinkSocket() const { return m_pPreampLink.get(); }
    CSocketComms* PreampHuiSocket() const { return m_pPreampHui.get(); }
    CAutomationTagSender& TagSender() { return *m_pTagSender; }

    // One record for DeskScreen; false when the link is gone, not connected or refuses it.
    bool SendToScreen(std::span<const std::uint8_t> bytes);
    // A tag message for MixEngine (dropped without an automation link; a failing link is logged
    // and reported).
    void SendMixEngineTag(const ByteArray& message);
    // Ends the loop pass's hold on the tags for MixEngine, which sends what waits.
    void ReleaseMixEngineTags();
    // Each sends the low bytes of its four arguments as one 4-byte frame; false when the link
    // does not exist or has no peer.
    bool SendPreampLinkRecord(int a, int b, int c, int d);
    bool SendPreampHuiRecord(int a, int b, int c, int d);

    // Stop and free the preamplifier links, and the screen link (the engine lets its links go in
    // its own order, so the two come apart).
    void ClosePreampLinks();
    void CloseScreenLink();

private:
    bool m_bAutomationLink;
    TagLinkError m_OnTagLinkError;
    std::unique_ptr<CSocketComms> m_pScreen;
    std::unique_ptr<CSocketComms> m_pPreampLink;
    std::unique_ptr<CSocketComms> m_pPreampHui;
    std::unique_ptr<CAutomationTagSender> m_pTagSender;
};

}  // namespace korvane
