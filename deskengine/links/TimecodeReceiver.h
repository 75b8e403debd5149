#pragma once
// DeskEngine's timecode input. It follows one of two sources, chosen by the source mode
// ("TimecodeLockedMode": 0 serial LTC, 1 MIDI timecode): the LTC reader box on a serial port
// (run only where the legacy automation is installed) or MIDI timecode on the network MIDI's
// multicast group (channel "HuiMidiChanMTC"; -1 opens no socket). It decides whether timecode
// runs, stands, jumps or goes back, works out the frame rate, steps the quarter-frame
// interpolator it derives from, and posts "TimecodeMessage" to DeskScreen's main window and
// "TimeCodeDifferentMessage" on a rate change.
//
// The serial reader, the MIDI timecode socket, the drop-out watch, the automation tag reader and
// the main loop all enter it: its state is guarded by one lock, and its posts go out after the
// lock is let go.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/base/FastCriticalSection.h"
#include "common/timecode/TCode.h"
#include "deskengine/links/MtcInterpolator.h"
#include "deskengine/links/MtcSocket.h"
#include "deskengine/links/SerialTimecodeReply.h"

namespace korvane {

class CSerialTimecodeReader;

class CTimecodeReceiver : public CMtcInterpolator, private CMtcSocket::Sink {
public:
    enum State : std::int32_t { Stopped = 0, Running = 1, JumpedAhead = 2, WentBack = 3 };

    struct Options {
        // Whether the serial reader runs; by default where the legacy automation is installed.
        std::optional<bool> serialReader;
        // Whether the MIDI timecode socket is opened (on the channel of the settings).
        bool mtcSocket = true;
        // Whether the drop-out watch runs.
        bool dropoutWatch = true;
    };

    CTimecodeReceiver();
    explicit CTimecodeReceiver(const Options& options);
    ~CTimecodeReceiver() override;

    // Non-zero selects serial LTC, zero MIDI timecode; stored as "TimecodeLockedMode".
    void SetLockedMode(std::int32_t ltc);
    // The source mode: 0 serial LTC, 1 MIDI timecode.
    std::int32_t GetLockedMode() const;
    // The automation engine's frame rate (a TimecodeRate code).
    void SetRate(std::int32_t rateCode);
    // Following switched on or off by the automation engine; off stops a running receiver.
    void SetFollow(bool follow);
    bool GetFollow() const;
    void SetStartThreshold(std::int32_t count);
    void SetStallLimit(std::int32_t count);

    // The current position's units (CTCode::GetValue), its frames, and whether timecode runs.
    std::uint32_t GetPosition() const;
    std::int32_t GetCurrentFrames() const;
    bool IsRunning() const;
    std::int32_t GetState() const;
    std::int32_t GetRateIndex() const;
    std::int32_t GetRateCode() const;

    // The main loop's view: its frame period, one quarter frame of the current rate (8.33 ms at
    // 30 fps: the loop steps automation once per quarter frame, free-running or following timecode
    // alike), whether timecode runs, the step, and the position in frames.
    double GetFramePeriodMs() const { return GetQuarterFramePeriodMs(); }
    bool IsMtcActive() const { return IsRunning(); }
    bool StepInterpolator() { return Step(); }

    // A reply of the LTC reader box (the serial reader's thread).
    void OnSerialReply(const SerialTimecodeReply& reply);
    // A MIDI timecode position (the socket's thread).
    void OnMtc(int quarterFrame, int hours, int minutes, int seconds, int frames, int rateIndex) override;
    // One check of the drop-out watch.
    void CheckDropout();

    std::uint32_t GetTimecodeMessage() const { return m_nTimecodeMessage; }
    std::uint32_t GetTimecodeDifferentMessage() const { return m_nTimecodeDifferentMessage; }
    const CMtcSocket& GetSocket() const { return *m_pSocket; }
    CSerialTimecodeReader* GetSerialReader() const { return m_pReader.get(); }

protected:
    bool IsTimecodeRunning() const override { return IsRunning(); }

private:
    struct Post {
        bool rateChange = false;
        std::int32_t rateIndex = 0;
        std::uint64_t wParam = 0;
        std::int64_t lParam = 0;
    };
    using Posts = std::vector<Post>;

    void OnSerialTimecode(const SerialTimecodeReply& reply, Posts& posts);
    void Start(Posts& posts);
    void Stop(Posts& posts);
    void Notify(Posts& posts);
    void OnFrameRateChanged(Posts& posts);
    void SendPosts(const Posts& posts);
    void DropoutThread();

    mutable CFastCriticalSection m_StateLock;
    std::int32_t m_nSourceMode = 0;
    bool m_bFollow = false;
    std::int32_t m_nRateIndex = 0;
    CTCode m_Current;
    CTCode m_Incoming;
    std::int32_t m_nRateCode = TimecodeRate30;
    std::int32_t m_nStartCount = 0;
    std::int32_t m_nStallCount = 0;
    std::int32_t m_nJumpLimit = 10;
    std::int32_t m_nStartThreshold = 6;
    std::int32_t m_nStallLimit = 20;
    bool m_bRunning = false;
    std::int32_t m_nState = Stopped;
    std::uint8_t m_nLtcStatus = 0;
    std::int32_t m_nRateVotes = 0;
    std::int32_t m_nRefusals = 0;
    std::int32_t m_nLastStatus = -1;
    std::int32_t m_nLastFrames = -1;
    std::optional<std::uint64_t> m_qwLastReplyMs;
    // The position and running state DeskScreen was last told of; none until a post reaches it.
    std::optional<std::int32_t> m_nPostedFrames;
    bool m_bPostedRunning = false;
    std::int32_t m_nDropoutFrames = -1;
    std::uint32_t m_nTimecodeMessage = 0;
    std::uint32_t m_nTimecodeDifferentMessage = 0;
    std::optional<std::uint32_t> m_hFrontWindow;
    std::uint64_t m_qwFrontLookupMs = 0;

    std::unique_ptr<CSerialTimecodeReader> m_pReader;
    std::unique_ptr<CMtcSocket> m_pSocket;
    std::mutex m_DropoutLock;
    std::condition_variable m_DropoutSignal;
    bool m_bDropoutStop = false;
    std::thread m_DropoutThread;
};

}  // namespace korvane
