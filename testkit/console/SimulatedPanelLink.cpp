/*
 * Plays the panels at the far end of one serial link. A thread of its own reads the bytes the
 * engine sends, decodes them into frames, lets the addressed panel take in each valid one and
 * sends the answer where one is due. What a panel has to say unasked waits in its event queue
 * until a poll fetches it, and CTS tells the engine that something is waiting. Injected faults
 * silence, garble or delay the answers on their way out. Tests call in from other threads, so
 * panels, faults, late replies and log are shared under m_mutex, while decoding and the line's
 * rate are handled on the link thread.
 */
#include "testkit/console/SimulatedPanelLink.h"

#include <algorithm>
#include <stdexcept>

#include "platform/system/Clock.h"
#include "platform/process/Thread.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/console/PanelFrame.h"

namespace korvane::testkit {

namespace {

// How long the link thread blocks on a quiet line before it looks again; nothing is due then,
// the bound only keeps the deadline arithmetic of the clock in range.
constexpr std::chrono::hours kQuietBlock{24};
// How long a late reply may wait for a port that does not read.
constexpr std::chrono::milliseconds kAnswerTimeout{1000};
constexpr std::uint8_t kDynamicsType = 3;
constexpr std::uint8_t kMasterMode = 1;
constexpr std::uint8_t kAesFireWireType = 11;
constexpr std::uint8_t kFireWireStatusType = 0x7B;
// The generic reply with which a Dynamics panel asks for no more Dynamics polls.
constexpr std::uint8_t kNoDynamicsPolls[] = {0x2C, 0x00, 0xAA, 0x55};

// Mode 1 is the master. A panel whose mode is neither 1 nor 2 to 5 is not named in a master's poll
// answer.
bool isSlaveMode(std::uint8_t mode) { return mode >= 2 && mode <= 5; }

constexpr std::uint8_t kChannelType = 1;
constexpr std::uint8_t kRevAuxType = 6;
constexpr std::uint8_t kMonitorType = 7;
constexpr std::uint8_t kMetersType = 4;
constexpr std::uint8_t kMetersCommand = 32;  // the DAW meters' levels
constexpr int kMonitorChannel = 255;
constexpr std::uint8_t kSnapshotType = 0x17;
constexpr std::uint8_t kSnapshotData = 0x77;
constexpr std::uint8_t kSingleRecall = 0x79;
// Stands for part 0 in the memory, though the answer repeats the 6 it was asked with.
constexpr int kSentChangedPart = 6;
constexpr int kDonePart = 7;
// What fits in a message of 64 bytes after the 4 header bytes and the channel, part type and
// length bytes.
constexpr std::size_t kSnapshotBytes = 57;

}  // namespace

SimulatedPanelLink::SimulatedPanelLink(const DeskLink& desk, int comNumber)
    : SimulatedPanelLink(desk, comNumber, Options{}) {}

SimulatedPanelLink::SimulatedPanelLink(const DeskLink& desk, int comNumber, Options options)
    : m_number(desk.number), m_baud(desk.baud), m_options(options), m_peer(comNumber), m_bootLoaders(desk) {
    LinkPorts::name(desk.number);  // range check
    for (const DeskPanel& panel : desk.panels) {
        m_panels.push_back(Panel{panel, desk.baudOf(panel), {}, {}, 0, {}, {}});
        if (panel.converter) m_panels.back().converter = std::make_unique<ConverterModel>(panel.address.id, *panel.converter);
        // What a panel holds at power-up: a few bytes per part that tell the panels apart.
        const PanelAddress self = panel.address;
        std::vector<std::pair<int, int>> parts;
        if (self.type == kChannelType || self.type == kRevAuxType) {
            for (int channel = 0; channel < (self.type == kChannelType ? 8 : 4); ++channel)
                for (int part : {0, 1}) parts.emplace_back(channel, part);
        } else if (self.type == kMonitorType) {
            for (int part = 0; part < 5; ++part) parts.emplace_back(kMonitorChannel, part);
        }
        for (const auto& [channel, part] : parts) {
            std::vector<std::uint8_t> data(part == 1 ? 12 : 8);
            // The values depend only on panel ID, channel, part and place, so each run starts with
            // the same memory. Panel 1, channel 2, part 1 begins with 37 + 22 + 5 + 0 + 1 = 65,
            // then 68. The mask keeps them within 0 to 127.
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<std::uint8_t>((self.id * 37 + channel * 11 + part * 5 + static_cast<int>(i) * 3 + 1) & 0x7F);
            m_panels.back().view.snapshot[{channel, part}] = std::move(data);
        }
    }
    // The rate at the start; later ones come in through takeLineEvents().
    m_lineBaud = m_peer.state().settings.baudRate;
    // Started last, because the thread uses the members set up above.
    m_thread = std::thread([this] { run(); });
}

SimulatedPanelLink::~SimulatedPanelLink() {
    // Set before the wake-up below, so that the woken wait finds it true and ends.
    m_stop = true;
    {
        // Any change of the peer's state wakes the link thread's wait; the lines stay as they are.
        std::lock_guard guard(m_mutex);
        m_peer.setLines(m_peer.state().lines);
    }
    // Joined with the lock released: the link thread may still need m_mutex to finish its round,
    // and holding it here would block both.
    m_thread.join();
}

// --- link thread ---------------------------------------------------------------------------

void SimulatedPanelLink::run() {
    platform::Thread::setCurrentName("Panels L" + std::to_string(m_number));
    std::vector<std::uint8_t> buffer(4096);
    while (!m_stop) {
        // Wakes for a stop, for bytes not yet consumed, or when the next late reply is due. The
        // deadline is worked out once before the wait; that is enough, because late replies are
        // queued on this same thread.
        const bool arrived = m_peer.waitUntil(
            [this](const SerialPeerState& state) { return m_stop || state.bytesReceived > m_consumed; },
            nextDueMs());
        if (m_stop) break;
        // Replies already due go out before the new bytes are handled, and so ahead of the answers
        // to them.
        sayLateReplies();
        if (!arrived) continue;
        for (;;) {
            const platform::SerialTransfer got = m_peer.read(buffer, Millis(0));
            if (got.count == 0) break;
            // After the data: every change of the line made before these bytes is known now.
            takeLineEvents();
            for (std::size_t i = 0; i < got.count; ++i) receive(buffer[i]);
        }
    }
}

std::uint64_t SimulatedPanelLink::nextDueMs() const {
    std::lock_guard guard(m_mutex);
    // The list is kept sorted by due time, so its front is the next deadline.
    if (!m_lateReplies.empty()) return m_lateReplies.front().first;
    return platform::Clock::instance().uptimeMs() + static_cast<std::uint64_t>(Millis(kQuietBlock).count());
}

// Sends all replies that are due in one write, in the order of their times. They pass through
// wire() like direct answers, so injected faults hit them too. The lock covers the write as well.
void SimulatedPanelLink::sayLateReplies() {
    std::lock_guard guard(m_mutex);
    const std::uint64_t now = platform::Clock::instance().uptimeMs();
    std::vector<PanelMessage> due;
    while (!m_lateReplies.empty() && m_lateReplies.front().first <= now) {
        due.push_back(std::move(m_lateReplies.front().second));
        m_lateReplies.pop_front();
    }
    if (due.empty()) return;
    const std::vector<std::uint8_t> bytes = wire(std::move(due));
    m_peer.write(bytes, kAnswerTimeout);
}

// Notes each change of the line together with the count of bytes received when it happened. The
// events are fetched ahead of the bytes still to be decoded, so receive() needs that position to
// apply a change at the right byte. An entry without a rate marks a connect or disconnect.
void SimulatedPanelLink::takeLineEvents() {
    while (const auto event = m_peer.nextEvent(Millis(0))) {
        switch (event->kind) {
            case SerialPeerEvent::Kind::Settings:
                m_changes.push_back({event->state.bytesReceived, event->state.settings.baudRate});
                break;
            case SerialPeerEvent::Kind::Connected:
            case SerialPeerEvent::Kind::Disconnected:
                m_changes.push_back({event->state.bytesReceived, std::nullopt});
                break;
            default:
                break;
        }
    }
}

void SimulatedPanelLink::receive(std::uint8_t byte) {
    // Applies the changes that came before this byte. A change at position 10 takes effect once
    // ten bytes are consumed, that is, just before the eleventh.
    while (!m_changes.empty() && m_changes.front().position <= m_consumed) {
        if (m_changes.front().baud) {
            m_lineBaud = *m_changes.front().baud;
        } else {
            // A frame cut off by a close is not finished by the next opener's bytes.
            m_decoder.reset();
        }
        m_changes.pop_front();
    }
    // Counted after the changes are applied, since until then m_consumed is the position of this
    // very byte.
    ++m_consumed;
    if (auto frame = m_decoder.push(byte)) {
        // The lock is taken only for a finished frame and held through answering and logging, so a
        // test sees a frame's log entry and its effects on the panel together.
        std::lock_guard guard(m_mutex);
        onFrame(std::move(*frame));
    }
}

// Takes in one decoded frame; the caller holds m_mutex. Damaged frames and frames for unknown
// panels are logged too, but touch no panel and get no answer.
void SimulatedPanelLink::onFrame(DecodedFrame frame) {
    ReceivedMessage received;
    received.index = m_nextIndex++;
    received.link = m_number;
    received.timeMs = platform::Clock::instance().uptimeMs();
    received.baud = m_lineBaud;
    received.status = frame.status;
    received.noiseBefore = frame.noiseBefore;
    received.restarts = frame.restarts;
    // Cut before the conversion, because the constructor of PanelMessage throws above 64 bytes.
    if (frame.message.size() > PanelMessage::kMaxSize) frame.message.resize(PanelMessage::kMaxSize);
    received.message = PanelMessage(std::move(frame.message));

    // A frame too short to name a panel addresses none.
    if (received.status == DecodedFrame::Status::Ok && received.message.size() >= PanelMessage::kHeaderSize) {
        // Counts each valid poll, also one for a panel that is not here or listens at another
        // rate.
        if (received.message.type() == PanelMessageType::Poll) ++m_polls;
        // A panel at another rate hears only noise; an addressed panel answers unless silenced.
        Panel* panel = find(received.message.panel());
        if (panel != nullptr && panel->baud == m_lineBaud) {
            // Done before the silence check below: a silenced panel has still taken the message
            // in.
            observe(*panel, received.message);
            if (panel->converter) panel->converter->observe(received.message);
        }
        // consumeSilence() must stay last, because it uses up a fault's count. This way a silence
        // is spent only on a message that would have been answered.
        if (panel != nullptr && panel->baud == m_lineBaud && wantsAnswer(received.message) &&
            !consumeSilence()) {
            std::vector<PanelMessage> frames = answer(*panel, received.message);
            const std::vector<std::uint8_t> bytes = wire(std::move(frames));
            // A panel that has said all drops CTS as it answers: the port hears both at once.
            const std::optional<bool> cts = ctsToSay();
            std::function<void(platform::ModemLines&)> lines;
            if (cts) lines = [on = *cts](platform::ModemLines& now) { now.cts = on; };
            // There may be nothing to send now, for instance when the boot loader's replies are
            // all late. A CTS change then has no answer to go with and is set alone.
            if (bytes.empty()) {
                if (cts) m_peer.setCts(*cts);
            } else {
                // Counts as answered only if the port took every byte; replies sent later do not
                // change the entry.
                received.answered = m_peer.answer(bytes, lines).count == bytes.size();
            }
        }
    }

    // Logged after the answer went out, so that `answered` is final when waitFor() sees the entry.
    m_log.push_back(std::move(received));
    while (m_log.size() > m_options.logLimit) m_log.pop_front();
    m_logged.notify_all();
}

// Records the message in the panel's view. Replies that some commands call for are only queued as
// events here and leave with a later poll. The caller holds m_mutex.
void SimulatedPanelLink::observe(Panel& panel, const PanelMessage& message) {
    PanelView& view = panel.view;
    const PanelAddress self = panel.desk.address;
    const auto& bytes = message.bytes();
    switch (message.type()) {
        case 0x03:  // lamp
            view.lamps[message.at(4)] = message.at(5);
            break;
        case 0x0B: {  // display text
            std::string text;
            for (std::size_t i = 4; i < bytes.size() && i < 36; ++i) text.push_back(static_cast<char>(bytes[i]));
            while (!text.empty() && text.back() == '\0') text.pop_back();
            view.display = text;
            break;
        }
        case 0x0C:  // DAW mode
            view.dawMode = message.at(4);
            break;
        case 0x02: {  // fader positions: [bits][kind][positions]
            const std::uint8_t bits = message.at(4);
            // A Channel/BP panel's small faders take kinds 0 and 1; every other kind moves the motor faders.
            auto& faders = self.type == 1 && message.at(5) <= 1 ? view.smallFaders : view.faders;
            std::size_t at = 6;
            // Only faders with a set bit have an entry, so `at` moves on for those alone: with
            // bits 0x05, fader 0 is in bytes 6 and 7 and fader 2 in bytes 8 and 9. If the message
            // ends early, the remaining faders keep their last position. The values are unsigned
            // here, unlike those of FaderPosition().
            for (int k = 0; k < 8; ++k) {
                if ((bits >> k & 1) == 0) continue;
                if (at + 1 >= bytes.size()) break;
                faders[static_cast<std::size_t>(k)] = message.at(at) | message.at(at + 1) << 8;
                at += 2;
            }
            break;
        }
        case 0x0E: {  // monitor command: [command][length][data]
            const std::size_t length = std::min<std::size_t>(message.at(5), bytes.size() > 6 ? bytes.size() - 6 : 0);
            view.monitorCommands[message.at(4)] =
                std::vector<std::uint8_t>(bytes.begin() + 6, bytes.begin() + 6 + static_cast<std::ptrdiff_t>(length));
            break;
        }
        case 0x0F:    // routing: [bits][entries]
        case 0x10:    // master functions
        case 0x12:    // EQ
        case 0x1B: {  // dynamics
            // The four updates share one packed layout and differ in entry size and target table.
            // Routing's values are the defaults; the tests below replace them for the others.
            std::size_t size = 4;
            auto* table = &view.routing;
            if (message.type() == 0x0F && self.type == 4) size = 2;
            if (message.type() == 0x10) {
                size = 2;
                table = &view.masterFunctions;
            } else if (message.type() == 0x12) {
                size = self.type == 13 ? 12 : 7;
                table = &view.eq;
            } else if (message.type() == 0x1B) {
                size = 10;
                table = &view.dynamics;
            }
            const std::uint8_t bits = message.at(4);
            std::size_t at = 5;
            for (int k = 0; k < 8; ++k) {
                if ((bits >> k & 1) == 0) continue;
                // An entry must fit whole. With bits 0x03 and 7-byte EQ entries, both strips need
                // 5 + 7 + 7 = 19 bytes; in a message of 15, strip 0 is stored and strip 1 keeps
                // its old entry.
                if (at + size > bytes.size()) break;
                (*table)[k] = std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                        bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
                at += size;
            }
            break;
        }
        case 0x1E: {  // button states: [button][bits][one byte per set bit]
            const std::uint8_t bits = message.at(5);
            std::size_t at = 6;
            for (int k = 0; k < 8; ++k) {
                if ((bits >> k & 1) == 0) continue;
                // A missing state byte reads as 0 and is stored as such, unlike the packed updates
                // above, which stop at the end of the message.
                view.buttonLamps[{message.at(4), k}] = message.at(at++);
            }
            break;
        }
        case 0x0D: {  // generic command: [command][length][data]
            const std::uint8_t command = message.at(4);
            const std::size_t length = std::min<std::size_t>(message.at(5), bytes.size() > 6 ? bytes.size() - 6 : 0);
            view.generic[command] = std::vector<std::uint8_t>(bytes.begin() + 6, bytes.begin() + 6 + static_cast<std::ptrdiff_t>(length));
            ++view.genericCount;
            const auto& data = view.generic[command];
            // The levels are not packed: strip k is at 1 + k whether or not the bits below it are
            // set. Nine bytes cover the bits and the first eight levels.
            if (command == kMetersCommand && self.type == kMetersType && data.size() >= 9) {
                for (int k = 0; k < 8; ++k)
                    if ((data[0] >> k & 1) != 0) view.meters[static_cast<std::size_t>(k)] = data[static_cast<std::size_t>(1 + k)];
            }
            // Only Channel/BP panels with ID 0 to 7 reply to the commands below; their strips make
            // up channels 0 to 63.
            if (self.type != 1 || self.id > 7) break;
            // The reply names the channel in place of the panel's ID: strip 3 of panel 2 speaks as
            // 2 * 8 + 3 = 19.
            const auto reply = [&](int channel, std::uint8_t code, std::vector<std::uint8_t> body) {
                panel.events.push_back(PanelMessage::genericReply(
                    PanelAddress{static_cast<std::uint8_t>(channel), self.type}, code, body));
            };
            if (command == 28) {  // start: each channel reports its routing hardware
                for (int k = 0; k < 8; ++k) reply(self.id * 8 + k, 28, {panel.routingBits, 0});
            } else if (command == 10 && !data.empty()) {  // options: each channel confirms them
                // The confirmation carries code 57, not the 10 of the command it answers.
                for (int k = 0; k < 8; ++k) reply(self.id * 8 + k, 57, {data[0]});
            } else if (command == 36 && data.size() >= 10) {  // insert order of the strips in the bit set
                for (int k = 0; k < 8; ++k) {
                    if ((data[0] >> k & 1) == 0) continue;
                    std::vector<std::uint8_t> order{0, 0};
                    // The eight order bytes are data bytes 2 to 9, hence the minimum of ten. Each
                    // strip in the set reports the same order, after two zero bytes.
                    order.insert(order.end(), data.begin() + 2, data.begin() + 10);
                    reply(self.id * 8 + k, 36, order);
                }
            }
            // Announces the replies just queued at once, so that the engine need not wait for its
            // next poll to learn of them.
            updateCts();
            break;
        }
        case kSnapshotType:
            onSnapshot(panel, message);
            break;
        default:
            break;
    }
}

// Gives the ID byte for a snapshot message from the panel; strip 5 of channel panel 2 becomes 2 *
// 8 + 5 = 21.
std::uint8_t SimulatedPanelLink::snapshotPath(PanelAddress self, int channel) {
    // A channel panel names the strip, a Rev/Aux panel its channel (the engine adds 64), the
    // monitor panel itself.
    if (self.type == kChannelType) return static_cast<std::uint8_t>(self.id * 8 + channel);
    if (self.type == kRevAuxType) return static_cast<std::uint8_t>(channel);
    return self.id;
}

// Handles both directions of the snapshot memory. A message with length 0 and no data asks for a
// part and gets [channel][part type][length][data]; any other is a write and gets [channel][part
// type][1][checksum]. The answer is queued as an event for a later poll.
void SimulatedPanelLink::onSnapshot(Panel& panel, const PanelMessage& message) {
    // Whatever the engine sends on the link lets the late answers out first.
    for (auto& [address, late] : m_lateAnswers) {
        // Each goes back to the panel that held it, which need not be the one addressed now.
        if (Panel* owner = find(address)) owner->events.push_back(std::move(late));
    }
    m_lateAnswers.clear();
    const auto& bytes = message.bytes();
    // Four header bytes, then channel, part type and length.
    if (bytes.size() < 7) return;
    const int channel = message.at(4);
    const int partType = message.at(5);
    if (partType == kDonePart) return;  // the end of a load: nothing to answer
    const int part = partType == kSentChangedPart ? 0 : partType;
    const PanelAddress self = panel.desk.address;
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(partType)};
    const std::size_t length = std::min<std::size_t>({message.at(6), bytes.size() - 7, kSnapshotBytes});
    // A part that was never stored is answered with length 0.
    if (bytes.size() == 7 && message.at(6) == 0) {
        const auto found = panel.view.snapshot.find({channel, part});
        const std::vector<std::uint8_t> stored = found == panel.view.snapshot.end() ? std::vector<std::uint8_t>{} : found->second;
        data.push_back(static_cast<std::uint8_t>(stored.size()));
        data.insert(data.end(), stored.begin(), stored.end());
    } else {
        std::vector<std::uint8_t> written(bytes.begin() + 7, bytes.begin() + 7 + static_cast<std::ptrdiff_t>(length));
        // The sum wraps at 256: 80, 90 and 01 (hex) add up to 111 and are answered as 11.
        std::uint8_t sum = 0;
        for (std::uint8_t b : written) sum = static_cast<std::uint8_t>(sum + b);
        // Only the reported sum is off by one; the data is stored as it came.
        if (consumeFault(PanelFault::Kind::WrongChecksum)) ++sum;
        panel.view.snapshot[{channel, part}] = std::move(written);
        data.push_back(1);
        data.push_back(sum);
    }
    PanelMessage answer = PanelMessage::make(kSnapshotData, PanelAddress{snapshotPath(self, channel), self.type}, data);
    // Tested after the write, so a part whose answer is withheld or late is in memory all the
    // same.
    if (consumeFault(PanelFault::Kind::NoSnapshotAnswer)) return;
    if (consumeFault(PanelFault::Kind::LateSnapshotAnswer)) {
        m_lateAnswers.emplace_back(self, std::move(answer));
        return;
    }
    panel.events.push_back(std::move(answer));
    updateCts();
}

// Uses up one count of the first fault of the kind, in the order of injection, and tells whether
// there was one. A fault with count 2 gives true twice and is gone after the second. The caller
// holds m_mutex.
bool SimulatedPanelLink::consumeFault(PanelFault::Kind kind) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->fault.kind != kind) continue;
        // The test comes before the decrement, so a fault that lasts until cleared is not counted
        // down.
        if (it->left != PanelFault::kUntilCleared && --it->left == 0) m_faults.erase(it);
        return true;
    }
    return false;
}

void SimulatedPanelLink::setSnapshotPart(PanelAddress address, int channel, int part, std::vector<std::uint8_t> data) {
    std::lock_guard lock(m_mutex);
    Panel* panel = find(address);
    if (panel == nullptr) throw std::invalid_argument("no panel " + address.toString() + " on this link");
    // A longer part could not be sent back when asked for: 3 + 57 bytes is just the 60 that
    // PanelMessage::make() accepts.
    if (data.size() > kSnapshotBytes) throw std::invalid_argument("a snapshot part holds at most 57 bytes");
    // Nothing is queued, so the engine learns of the new data only when it asks for the part.
    panel->view.snapshot[{channel, part}] = std::move(data);
}

// Acts as if the operator had turned a pot: the stored part 1 follows and a single-recall event is
// queued.
void SimulatedPanelLink::turnPot(PanelAddress address, int channel, int pot, std::uint8_t value) {
    std::lock_guard lock(m_mutex);
    Panel* panel = find(address);
    if (panel == nullptr) throw std::invalid_argument("no panel " + address.toString() + " on this link");
    auto& pots = panel->view.snapshot[{channel, 1}];
    // A pot outside the stored part leaves the memory as it is, yet the event below is still
    // queued.
    if (pot >= 0 && static_cast<std::size_t>(pot) < pots.size()) pots[static_cast<std::size_t>(pot)] = value;
    const std::uint8_t data[] = {1, static_cast<std::uint8_t>(pot), value};
    panel->events.push_back(PanelMessage::make(kSingleRecall, PanelAddress{snapshotPath(address, channel), address.type}, data));
    updateCts();
}

// Returns a copy made under the lock, which later messages do not change.
PanelView SimulatedPanelLink::view(PanelAddress address) const {
    std::lock_guard lock(m_mutex);
    const Panel* panel = find(address);
    if (panel == nullptr) throw std::invalid_argument("no panel " + address.toString() + " on this link");
    return panel->view;
}

void SimulatedPanelLink::setRoutingBits(PanelAddress address, std::uint8_t bits) {
    std::lock_guard lock(m_mutex);
    Panel* panel = find(address);
    if (panel == nullptr) throw std::invalid_argument("no panel " + address.toString() + " on this link");
    // Read when command 28 arrives; replies queued before keep the old bits.
    panel->routingBits = bits;
}

void SimulatedPanelLink::setFireWireStatus(PanelAddress address, const FireWireStatus& status) {
    std::lock_guard lock(m_mutex);
    Panel* panel = find(address);
    if (panel == nullptr) throw std::invalid_argument("no panel " + address.toString() + " on this link");
    if (address.type != kAesFireWireType) throw std::invalid_argument(address.toString() + " is no AES/FireWire panel");
    // Stays set once sent, so the status is repeated in later poll answers until it is replaced.
    panel->fireWireStatus = status;
}

// Null for an unknown panel as well as for one without a converter card. The link keeps ownership.
ConverterModel* SimulatedPanelLink::converter(PanelAddress address) {
    std::lock_guard lock(m_mutex);
    Panel* panel = find(address);
    return panel != nullptr ? panel->converter.get() : nullptr;
}

// Decides which messages get a reply at once. Among the generic commands that is only the
// first-boot question; others can at most queue events.
bool SimulatedPanelLink::wantsAnswer(const PanelMessage& message) {
    switch (message.type()) {
        case PanelMessageType::ReadId:
        case PanelMessageType::Poll:
            return true;
        case PanelMessageType::GenericCommand:
            return message.at(4) == kFirstBootCommand;
        default:
            return BootLoaderModel::isFirmwareMessage(message);
    }
}

// Collects the frames of an immediate answer, in sending order. It changes state on the way: a
// poll empties the event queue and the boot loaders' late replies are put aside. The caller holds
// m_mutex.
std::vector<PanelMessage> SimulatedPanelLink::answer(Panel& panel, const PanelMessage& message) {
    const DeskPanel& desk = panel.desk;
    const PanelAddress self = desk.address;
    std::vector<PanelMessage> frames;
    switch (message.type()) {
        case PanelMessageType::ReadId:
            frames.push_back(
                PanelMessage::readIdReply(self, desk.mode, desk.presentBits, desk.masterBitmap, desk.slaveBits));
            break;
        case PanelMessageType::GenericCommand: {
            const std::uint8_t firstBoot = panel.desk.firstBoot ? 1 : 0;
            frames.push_back(PanelMessage::genericReply(self, kFirstBootCommand, std::span(&firstBoot, 1)));
            // Only the first question after power-up is answered "first boot".
            panel.desk.firstBoot = false;
            break;
        }
        case PanelMessageType::Poll:
            // The master's own events come first; only with none of its own does it speak for a
            // slave.
            if (panel.events.empty() && desk.mode == kMasterMode) {
                // A master with nothing of its own names the slave of its type that has
                // something to say.
                for (const Panel& other : m_panels) {
                    if (isSlaveMode(other.desk.mode) && other.desk.address.type == self.type && !other.events.empty()) {
                        frames.push_back(PanelMessage::pollAnswer(self, other.desk.mode));
                        // The hint goes out alone, without an end of stream. The slave's events
                        // stay in its queue until the slave itself is polled.
                        return frames;
                    }
                }
            }
            // A converter card's poll is its status request: the status comes first.
            if (panel.converter) {
                auto statuses = panel.converter->answerPoll();
                // Returns before the events are touched, so they stay queued for a later poll.
                if (!statuses) return frames;  // a silent card says nothing at all
                frames = std::move(*statuses);
            }
            if (self.type == kAesFireWireType && panel.fireWireStatus)
                frames.push_back(PanelMessage::make(kFireWireStatusType, self, *panel.fireWireStatus));
            if (self.type == kDynamicsType && !desk.dynamicsPoll) {
                frames.push_back(PanelMessage::make(PanelMessageType::GenericReply, self, kNoDynamicsPolls));
            }
            // Events leave the queue here, before wire() applies the faults; one garbled on the
            // way is not sent again.
            for (PanelMessage& event : panel.events) frames.push_back(std::move(event));
            panel.events.clear();
            // Closes the answer; a panel with nothing to report sends just this frame.
            frames.push_back(PanelMessage::endOfStream(self));
            break;
        default:
            // The boot loaders: each late reply waits for its time, the others go out at once.
            for (BootLoaderModel::Reply& reply : m_bootLoaders.handle(message)) {
                if (reply.delayMs == 0) {
                    frames.push_back(std::move(reply.message));
                    continue;
                }
                const std::uint64_t due = platform::Clock::instance().uptimeMs() + reply.delayMs;
                // Delays differ, so appending would break the order nextDueMs() relies on. A reply
                // queued at 1000 with 500 ms is due at 1500; one queued at 1050 with 100 ms is due
                // at 1150 and goes in front. Equal times keep the order of arrival.
                const auto at = std::ranges::upper_bound(m_lateReplies, due, {}, [](const auto& late) { return late.first; });
                m_lateReplies.insert(at, {due, std::move(reply.message)});
            }
            break;
    }
    return frames;
}

// Called before answer(), so a silenced poll leaves the panel's events queued for the next one.
bool SimulatedPanelLink::consumeSilence() {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->fault.kind != PanelFault::Kind::Silence) continue;
        if (it->left != PanelFault::kUntilCleared && --it->left == 0) m_faults.erase(it);
        return true;
    }
    return false;
}

// Applies the active faults to each frame and encodes the result into one run of bytes. Counts are
// spent per frame, not per answer: a WrongLength with count 1 hits only the first frame of a poll
// answer. The caller holds m_mutex.
std::vector<std::uint8_t> SimulatedPanelLink::wire(std::vector<PanelMessage> frames) {
    std::vector<std::uint8_t> out;
    for (PanelMessage& frame : frames) {
        std::vector<std::uint8_t>& bytes = frame.bytes();
        bool startInside = false;
        for (ActiveFault& active : m_faults) {
            const PanelFault& fault = active.fault;
            // Snapshot faults and silences are spent where answers are made or withheld, so the
            // `continue` here skips the countdown below.
            if (fault.isSnapshotFault()) continue;
            switch (fault.kind) {
                case PanelFault::Kind::Silence:
                    continue;
                case PanelFault::Kind::GarbageBeforeStart:
                    out.insert(out.end(), fault.garbage.begin(), fault.garbage.end());
                    break;
                case PanelFault::Kind::StartInsideFrame:
                    // Only noted here, because the half frame is cut after all faults have changed
                    // the bytes and must carry the same changes.
                    startInside = true;
                    break;
                case PanelFault::Kind::WrongLength:
                    if (!bytes.empty()) bytes[0] = static_cast<std::uint8_t>(bytes[0] + fault.lengthError);
                    break;
                case PanelFault::Kind::WrongPanel:
                    if (bytes.size() >= PanelMessage::kHeaderSize) {
                        bytes[2] = fault.impostor.id;
                        bytes[3] = fault.impostor.type;
                    }
                    break;
                default:
                    continue;
            }
            if (active.left != PanelFault::kUntilCleared) --active.left;
        }
        // Removed after the loop, since erasing inside it would invalidate the iteration, and
        // before the next frame, so that a spent fault does not hit that one.
        std::erase_if(m_faults, [](const ActiveFault& active) { return active.left == 0; });
        if (startInside) {
            // The first half of the frame, then the whole frame from a new start byte.
            out.push_back(PanelFrame::kStart);
            // Of a nine-byte message the first four bytes go out here; the complete frame then
            // follows without an end byte between them.
            PanelFrame::appendEscaped(out, std::span(bytes).first(std::max<std::size_t>(1, bytes.size() / 2)));
        }
        const std::vector<std::uint8_t> encoded = PanelFrame::encode(bytes);
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    return out;
}

// Gives the CTS state to set, or nothing if it is unchanged or the port is not ready for it. It
// records the value as said, so the caller must pass it on. One line serves all panels: it is on
// while at least one has events.
std::optional<bool> SimulatedPanelLink::ctsToSay() {
    if (!LinkPorts::ctsReady(m_number)) return std::nullopt;
    const bool waiting = std::ranges::any_of(m_panels, [](const Panel& panel) { return !panel.events.empty(); });
    if (waiting == m_cts) return std::nullopt;
    m_cts = waiting;
    return waiting;
}

// For changes of the queues that have no answer to travel with. The caller holds m_mutex.
void SimulatedPanelLink::updateCts() {
    if (const std::optional<bool> cts = ctsToSay()) m_peer.setCts(*cts);
}

// Matches both bytes exactly, so a wildcard address finds no panel unless one is set up under it.
// The caller holds m_mutex, and null means no such panel.
SimulatedPanelLink::Panel* SimulatedPanelLink::find(PanelAddress address) {
    for (Panel& panel : m_panels) {
        if (panel.desk.address == address) return &panel;
    }
    return nullptr;
}

const SimulatedPanelLink::Panel* SimulatedPanelLink::find(PanelAddress address) const {
    for (const Panel& panel : m_panels) {
        if (panel.desk.address == address) return &panel;
    }
    return nullptr;
}

// --- tests' side ---------------------------------------------------------------------------

std::vector<PanelAddress> SimulatedPanelLink::panels() const {
    std::lock_guard guard(m_mutex);
    std::vector<PanelAddress> addresses;
    for (const Panel& panel : m_panels) addresses.push_back(panel.desk.address);
    return addresses;
}

bool SimulatedPanelLink::hasPanel(PanelAddress panel) const {
    std::lock_guard guard(m_mutex);
    return find(panel) != nullptr;
}

// The message goes out unchanged with the panel's next full poll answer, and CTS announces it now.
// Its header may name another address than the panel, as a strip's button does.
void SimulatedPanelLink::queueEvent(PanelAddress address, const PanelMessage& message) {
    std::lock_guard guard(m_mutex);
    Panel* panel = find(address);
    if (panel == nullptr) {
        throw std::invalid_argument("no panel " + address.toString() + " on link " + std::to_string(m_number));
    }
    panel->events.push_back(message);
    updateCts();
}

std::size_t SimulatedPanelLink::pendingEvents(PanelAddress address) const {
    std::lock_guard guard(m_mutex);
    const Panel* panel = find(address);
    // An unknown panel gives 0, the same as one with an empty queue.
    return panel != nullptr ? panel->events.size() : 0;
}

void SimulatedPanelLink::setPanelBaud(PanelAddress address, std::uint32_t baud) {
    std::lock_guard guard(m_mutex);
    Panel* panel = find(address);
    if (panel == nullptr) {
        throw std::invalid_argument("no panel " + address.toString() + " on link " + std::to_string(m_number));
    }
    // Changes the rate the panel listens at, not that of the line. Frames at another rate are
    // still logged, but the panel neither takes them in nor answers.
    panel->baud = baud;
}

void SimulatedPanelLink::injectFault(const PanelFault& fault) {
    // A count of 0 must not enter the list: the countdowns decrement before they compare with 0
    // and would step past it.
    if (fault.count == 0) return;
    std::lock_guard guard(m_mutex);
    m_faults.push_back({fault, fault.count});
}

void SimulatedPanelLink::clearFaults() {
    std::lock_guard guard(m_mutex);
    m_faults.clear();
}

std::vector<ReceivedMessage> SimulatedPanelLink::received() const {
    std::lock_guard guard(m_mutex);
    return {m_log.begin(), m_log.end()};
}

// Counts every frame logged so far, including those the log has since dropped. Taken before an
// action and passed to waitFor() as `from`, it limits the search to frames that come after.
std::size_t SimulatedPanelLink::receivedCount() const {
    std::lock_guard guard(m_mutex);
    return m_nextIndex;
}

std::uint64_t SimulatedPanelLink::pollsReceived() const {
    std::lock_guard guard(m_mutex);
    return m_polls;
}

// Looks through the log from index `from` on, then waits for further frames until one matches or
// the time is up, which gives an empty result. `pred` runs with m_mutex held, so it must not call
// the link's own methods.
std::optional<ReceivedMessage> SimulatedPanelLink::waitFor(const std::function<bool(const ReceivedMessage&)>& pred,
                                                           Millis timeout, std::size_t from) const {
    std::unique_lock lock(m_mutex);
    std::optional<ReceivedMessage> found;
    std::size_t next = from;  // the frames below it have been looked at
    platform::Clock::instance().waitFor(m_logged, lock, timeout, [&] {
        if (m_log.empty()) return false;
        const std::size_t first = m_log.front().index;
        // Turns an index into a place in the log, whose oldest entries may be gone: with 40 at the
        // front, index 42 is at place 2. If `next` is already dropped, the search starts at the
        // front.
        for (std::size_t i = next > first ? next - first : 0; i < m_log.size(); ++i) {
            if (pred(m_log[i])) {
                found = m_log[i];
                return true;
            }
        }
        // The maximum keeps a `from` that lies ahead: with 50 asked and 45 frames logged, it stays
        // 50.
        next = std::max(next, m_nextIndex);
        return false;
    });
    return found;
}

}  // namespace korvane::testkit
