/*
 * Runs a question-and-answer protocol with the preamplifier units and turns their answers into
 * status records, while sending queued commands in between. A poll pass asks one unit, updates its
 * presence count, reads levels or settings as the reply code directs, and then picks the unit for
 * the next pass. Commands travel from the queue through DrainCommands to SendCommand, which drops
 * those for units whose presence count is 0, so a unit must have answered a poll before it can be
 * commanded. The port lock keeps a whole exchange or command together on the line.
 */
#include "bridges/preamp/PreampSerialLink.h"

#include <numeric>

#include "bridges/preamp/PreampCommandFrame.h"
#include "common/base/FastSingleLock.h"
#include "platform/process/Thread.h"
#include "platform/system/Clock.h"

namespace korvane {

CPreampSerialLink::CPreampSerialLink(CPreampRecordSink& records, std::unique_ptr<CPreampLine> line, bool startThreads)
    : m_Records(records), m_pLine(std::move(line)) {
    if (!startThreads) return;
    m_bDispatchRunning = true;
    m_DispatchThread = std::thread([this] { DispatchThread(); });
    // Set before the thread starts, because PollThread leaves its loop as soon as it reads false.
    m_bPollRun = true;
    m_PollThread = std::thread([this] { PollThread(); });
}

CPreampSerialLink::~CPreampSerialLink() {
    // The flag is cleared before the wake, so a poll thread sleeping without a line or in a pause
    // finds it false when it looks again. The exchange also skips the wait when no poll thread was
    // started, as nothing would then set m_PollStopped.
    if (m_bPollRun.exchange(false)) {
        m_PollWake.set();
        m_PollStopped.wait(platform::kForever);
    }
    if (m_PollThread.joinable()) m_PollThread.join();
    if (m_bDispatchRunning) {
        m_DispatchStop.set();
        m_DispatchStopped.wait(platform::kForever);
    }
    if (m_DispatchThread.joinable()) m_DispatchThread.join();
}

void CPreampSerialLink::EnqueueCommand(const std::array<std::uint8_t, 4>& command) {
    {
        std::lock_guard lock(m_QueueLock);
        if (!m_CommandOverflow.Admit(m_Commands.size())) return;
        m_Commands.push_back(command);
    }
    // One wake may stand for several commands, which is enough because DrainCommands goes on until
    // the queue is empty. It is set after the queue lock is released, so the woken thread does not
    // run straight into it.
    m_DataEvent.set();
}

void CPreampSerialLink::DrainCommands() {
    // The queue is locked only to take a command: the frames go, and the line drains, on the
    // dispatch thread with the queue free, so the console link that fills it never waits.
    for (;;) {
        std::array<std::uint8_t, 4> command{};
        {
            std::lock_guard lock(m_QueueLock);
            if (m_Commands.empty()) return;
            command = m_Commands.front();
            m_Commands.pop_front();
        }
        SendCommand(command[0], command[1], command[2], command[3]);
    }
}

void CPreampSerialLink::DispatchThread() {
    platform::Thread::setCurrentName("PreampDispatch");
    std::array<platform::Event*, 2> events{&m_DispatchStop, &m_DataEvent};
    for (;;) {
        const auto which = platform::Event::waitAny(events, platform::kForever);
        // Index 0 is the stop event. It is looked at only between drains, so a drain under way
        // empties the queue first.
        if (!which || *which == 0) break;
        DrainCommands();
    }
    m_bDispatchRunning = false;
    m_DispatchStopped.set();
}

void CPreampSerialLink::SendCommand(std::uint8_t unit, std::uint8_t code, std::uint8_t channel, std::uint8_t value) {
    // The range check must come before the presence count is indexed. The pause command passes
    // through here too, so it needs a unit that is present.
    if (!m_pLine || unit >= kUnits || m_PresenceCount[unit] == 0) return;
    CFastSingleLock lock(m_PortLock);
    if (!m_pLine->ArmTransmitEmpty()) return;
    if (code == kPauseCommand) {
        m_bPollPaused = value != 0;
        // The wake follows the cleared flag; the other way round, the poll thread could still see
        // the pause and go back to sleep.
        if (!m_bPollPaused) m_PollWake.set();
        return;
    }
    const auto frame = PreampCommandFrame::Command(unit, code, channel, value);
    if (!frame) return;
    for (const std::uint8_t byte : *frame) m_pLine->Write(std::span(&byte, 1));
    m_pLine->WaitTransmitEmpty();
    // Slept with the port lock held, so neither a poll nor another command can follow the frame
    // within the pause.
    platform::sleepMs(kCommandPauseMs);
}

void CPreampSerialLink::PollThread() {
    platform::Thread::setCurrentName("PreampPoll");
    m_Poll = PollState{};
    while (m_bPollRun) {
        // Without a line nothing can ever be polled, and a paused poll waits for its resume:
        // the thread sleeps until either changes rather than passing idle every few ms.
        if (!m_pLine || m_bPollPaused) {
            // A wake only makes the loop test its conditions again, so one left over from an
            // earlier resume does no more than cost a turn.
            m_PollWake.wait(platform::kForever);
            continue;
        }
        PollPass();
    }
    m_PollStopped.set();
}

std::size_t CPreampSerialLink::ReadUpTo(std::span<std::uint8_t> buffer) {
    // Each read returns what waits or the first bytes within the line's wait, so a unit that
    // stops halfway costs one wait, not one per byte.
    std::size_t got = 0;
    while (got < buffer.size()) {
        const std::size_t count = m_pLine->Read(buffer.subspan(got));
        if (count == 0) break;
        got += count;
    }
    return got;
}

std::optional<std::uint8_t> CPreampSerialLink::ReadByte() {
    std::uint8_t byte = 0;
    if (m_pLine->Read(std::span(&byte, 1)) == 0) return std::nullopt;
    return byte;
}

void CPreampSerialLink::SendRecord(const PreampStatusRecord& record) {
    const ByteArray bytes = record.encode();
    m_Records.SendRecord(CPreampRecordSink::To::Screen, bytes);
    if (record.kind != PreampStatusRecord::Meters) m_Records.SendRecord(CPreampRecordSink::To::Engine, bytes);
}

void CPreampSerialLink::PollPass() {
    if (!m_pLine || m_bPollPaused) {
        platform::sleepMs(kPassPauseMs);
        return;
    }
    {
        CFastSingleLock lock(m_PortLock);
        // Late bytes of an earlier answer would otherwise be read as this unit's address byte.
        m_pLine->Purge();
        // A line that cannot take the poll skips the pass; the same unit is polled next.
        if (m_pLine->ArmTransmitEmpty()) ExchangeWithCurrentUnit();
    }
    // Slept after the port lock is released, which gives the dispatch thread its chance to take
    // the line.
    platform::sleepMs(kPassPauseMs);
}

void CPreampSerialLink::ExchangeWithCurrentUnit() {
    {
        const int unit = m_nCurrentUnit;
        for (const std::uint8_t byte : PreampCommandFrame::Poll(unit)) m_pLine->Write(std::span(&byte, 1));
        m_pLine->WaitTransmitEmpty();
        platform::sleepMs(kAnswerPauseMs);
        const auto address = ReadByte();
        // An answer with another unit's address counts as a miss, just like silence.
        if (!address || *address != PreampCommandFrame::Address(unit)) {
            NoAnswer(unit);
        } else {
            Answered(unit);
        }
        // Comes last because the choice depends on the presence counts and the announced count
        // this exchange may have changed.
        ChooseNextUnit();
    }
}

void CPreampSerialLink::NoAnswer(int unit) {
    auto& count = m_PresenceCount[static_cast<std::size_t>(unit)];
    if (!m_Poll.announced[static_cast<std::size_t>(unit)]) {
        count = 0;
        return;
    }
    if (count == 0) return;
    // An announced unit starts at 10, so nine misses in a row leave 1 and the tenth reaches 0 and
    // reports the loss. An answer in between puts the count back to 10.
    if (--count != 0) return;
    --m_Poll.announcedCount;
    m_Poll.announced[static_cast<std::size_t>(unit)] = false;
    SendRecord(PreampStatusRecord::presence(static_cast<std::uint8_t>(unit), false));
}

void CPreampSerialLink::Answered(int unit) {
    const auto index = static_cast<std::size_t>(unit);
    // A code byte that does not come counts as a code of no meaning.
    const std::uint8_t code = ReadByte().value_or(0);
    if (m_PresenceCount[index] != kPresent) {
        // A unit that merely missed some polls, say with its count down to 6, is still announced
        // and gets no second presence record.
        if (m_PresenceCount[index] == 0 || !m_Poll.announced[index]) {
            ++m_Poll.announcedCount;
            m_Poll.announced[index] = true;
            m_Poll.settingsWanted[index] = true;
            SendRecord(PreampStatusRecord::presence(static_cast<std::uint8_t>(unit), true));
        }
    }
    m_PresenceCount[index] = kPresent;
    switch (code) {
        case PreampCommandFrame::kLevelsReply:
            ReadLevels(unit);
            // Asked on each levels reply until a block with a matching checksum has arrived since
            // the unit was announced.
            if (m_Poll.settingsWanted[index]) FetchSettings(unit);
            break;
        case PreampCommandFrame::kChangedReply:
        case PreampCommandFrame::kStartedReply:
            FetchSettings(unit);
            break;
        default:
            break;
    }
}

void CPreampSerialLink::ReadLevels(int unit) {
    std::array<std::uint8_t, 5> reply{};
    // A short reply or a wrong checksum is dropped and leaves the last levels as they were, so the
    // next good reply is still compared with the last good one.
    if (ReadUpTo(reply) != reply.size()) return;
    const std::array<std::uint8_t, 4> levels{reply[0], reply[1], reply[2], reply[3]};
    if (PreampCommandFrame::Checksum(levels) != reply[4]) return;
    auto& last = m_LastLevels[static_cast<std::size_t>(unit)];
    // Unchanged levels send no record. The stored levels start at 0, so a first reply of four
    // zeros sends none either.
    if (levels == last) return;
    last = levels;
    SendRecord(PreampStatusRecord::meters(static_cast<std::uint8_t>(unit), levels, reply[4]));
}

void CPreampSerialLink::FetchSettings(int unit) {
    if (!m_pLine->ArmTransmitEmpty()) return;
    for (const std::uint8_t byte : PreampCommandFrame::SettingsRequest(unit)) m_pLine->Write(std::span(&byte, 1));
    m_pLine->WaitTransmitEmpty();
    platform::sleepMs(kAnswerPauseMs);
    const auto address = ReadByte();
    if (!address || *address != PreampCommandFrame::Address(unit)) return;

    // The block is found by its four separators at p + 1, p + 4, p + 7 and p + 10, whatever
    // came before it; the search reads at most kBlockSearchLimit bytes.
    std::vector<std::uint8_t> buffer;
    std::optional<std::size_t> start;
    while (!start && buffer.size() < kBlockSearchLimit) {
        const auto byte = ReadByte();
        if (!byte) break;
        buffer.push_back(*byte);
        if (buffer.size() >= 11) {
            // The window is the latest 11 bytes and moves on by one with each byte read. After
            // three stray bytes the block is found when the buffer holds 14, with p = 3.
            const std::size_t p = buffer.size() - 11;
            const auto separator = [&](std::size_t at) { return buffer[p + at] == PreampCommandFrame::kSeparator; };
            if (separator(1) && separator(4) && separator(7) && separator(10)) start = p;
        }
    }
    bool reported = false;
    if (start) {
        std::array<std::uint8_t, PreampSettingsBlock::kBytes> block{};
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(*start), buffer.end(), block.begin());
        // The match ends at the last byte read, so the copy filled exactly 0-10 and the rest comes
        // from the line. A byte that does not come is taken as 0 and the checksum decides.
        for (std::size_t i = 11; i < block.size(); ++i) block[i] = ReadByte().value_or(0);
        if (PreampSettingsBlock::checksum(std::span(block).first(18)) == block[18]) {
            m_Poll.settingsWanted[static_cast<std::size_t>(unit)] = false;
            PreampStatusRecord record;
            record.unit = static_cast<std::uint8_t>(unit);
            record.kind = PreampStatusRecord::Settings;
            std::copy(block.begin(), block.end(), record.data.begin());
            SendRecord(record);
            reported = true;
        }
    }
    // The settings stay wanted: the unit's next levels answer asks again.
    if (!reported) m_pLine->Purge();
}

void CPreampSerialLink::ChooseNextUnit() {
    const int present = m_Poll.announcedCount;
    // With units 2 and 5 present and the cursor at 7, the counter runs 0, 1, 2 and the polls go 8,
    // 2, 5, then 9, 2, 5. With none present it stays 0 and every pass is a discovery step.
    m_Poll.cycleCounter = m_Poll.cycleCounter + 1 <= present ? m_Poll.cycleCounter + 1 : 0;
    if (present > 0 && m_Poll.cycleCounter != 0) {
        int unit = m_nCurrentUnit;
        // 16 steps already come back to the starting unit, which is how a lone present unit is
        // chosen again. The bound ends the search even if no count is above 0.
        for (int step = 0; step < kMaxForwardSteps; ++step) {
            unit = (unit + 1) % kUnits;
            if (m_PresenceCount[static_cast<std::size_t>(unit)] != 0) break;
        }
        m_nCurrentUnit = unit;
        return;
    }
    m_Poll.discoveryCursor = (m_Poll.discoveryCursor + 1) % kUnits;
    m_nCurrentUnit = m_Poll.discoveryCursor;
}

}  // namespace korvane
