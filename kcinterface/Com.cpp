/*
 * Passes static calls on to the one connection the process holds, with a single mutex around the
 * shared state. The setters for commands, parameters and knobs each build a frame body and hand it
 * to Send, while getData and hasData look at the blocks the connection has queued. The desk usage
 * and the arrival signal are only stored here and given to a connection when connect creates it,
 * so they belong before that call.
 */
#include "kcinterface/Com.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kcinterface/ComConnection.h"
#include "kcinterface/PluginFrame.h"

namespace KCP {

namespace {

struct State {
    std::mutex lock;
    std::unique_ptr<ComConnection> connection;
    // Connections asked to end whose threads may still be at work (a name lookup ends only by
    // itself): each is destroyed once its thread has ended, and the rest at the process's end.
    std::vector<std::unique_ptr<ComConnection>> ending;
    DeskUsage usage;
    std::shared_ptr<korvane::platform::WakeSignal> arrival;
};

State& Shared() {
    static State state;
    return state;
}

// Under the lock: the connection held is asked to end, without waiting for its thread, and the
// connections whose threads have ended are destroyed.
void RetireConnection(State& s) {
    if (s.connection) {
        s.connection->RequestStop();
        // The move leaves the held pointer null, so isConnected and Send answer false at once, and
        // blocks still queued in the old connection can no longer be fetched.
        s.ending.push_back(std::move(s.connection));
    }
    // Destroying a connection joins its thread. Taking only ended ones keeps that join from
    // holding the lock while a name lookup runs.
    std::erase_if(s.ending, [](const std::unique_ptr<ComConnection>& c) { return c->HasEnded(); });
}

bool Send(const PluginFrame::Writer& w) {
    State& s = Shared();
    std::lock_guard lock(s.lock);
    return s.connection && s.connection->Send(w.Body());
}

}  // namespace

void com::connect(const char* address) {
    State& s = Shared();
    std::lock_guard lock(s.lock);
    RetireConnection(s);
    if (address == nullptr) return;
    // Looks at no more than 32 bytes, even if no zero ends the text. A length of 32 means no zero
    // was found and is refused, so 31 characters is the longest address. A refused or null address
    // still leaves the old connection dropped.
    const std::string text(address, strnlen(address, 32));
    if (text.size() >= 32) return;
    s.connection = std::make_unique<ComConnection>(text, kHostPort, s.usage, s.arrival);
}

void com::disconnect() {
    State& s = Shared();
    std::lock_guard lock(s.lock);
    RetireConnection(s);
}

bool com::isConnected() {
    State& s = Shared();
    std::lock_guard lock(s.lock);
    return s.connection && s.connection->IsConnected();
}

void com::setDeskUsage(const DeskUsage& usage) {
    State& s = Shared();
    std::lock_guard lock(s.lock);
    s.usage = usage;
}

// Takes one block a call and leaves the pointer as it was on false. One arrival signal can stand
// for several blocks, so a woken caller should repeat the call until it returns false.
bool com::getData(std::shared_ptr<CommsBlock>& block) {
    State& s = Shared();
    std::lock_guard lock(s.lock);
    if (!s.connection) return false;
    auto bytes = s.connection->TakeBlock();
    if (!bytes) return false;
    block = std::make_shared<CommsBlock>(std::move(*bytes));
    return true;
}

bool com::hasData() {
    State& s = Shared();
    std::lock_guard lock(s.lock);
    return s.connection && s.connection->HasBlock();
}

bool com::setKorCommand(kCommands command, int channel, DataQ& data) {
    PluginFrame::Writer w(PluginFrame::kCommandData);
    w.I32(command).I32(channel).Bytes(data.Bytes());
    return Send(w);
}

bool com::setKorCommand(kCommands command, int channel, int value) {
    PluginFrame::Writer w(PluginFrame::kCommandValue);
    w.I32(command).I32(channel).I32(value);
    return Send(w);
}

bool com::setParameter(int channel, KorControls parameter, float value) {
    PluginFrame::Writer w(PluginFrame::kParameter);
    w.I32(channel).I32(parameter).F32(value);
    return Send(w);
}

bool com::setParameterTouch(int channel, KorControls parameter, bool touched) {
    PluginFrame::Writer w(PluginFrame::kParameterTouch);
    w.I32(channel).I32(parameter).U8(touched ? 1 : 0);
    return Send(w);
}

bool com::setKnobMoves(int channel, unsigned char control, int value) {
    PluginFrame::Writer w(PluginFrame::kKnobMove);
    w.I32(channel).U8(control).I32(value);
    return Send(w);
}

// A connection already made keeps the signal it was given; the new one serves from the next
// connect on.
void com::setArrivalSignal(std::shared_ptr<korvane::platform::WakeSignal> signal) {
    State& s = Shared();
    std::lock_guard lock(s.lock);
    s.arrival = std::move(signal);
}

}  // namespace KCP
