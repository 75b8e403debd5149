#pragma once
// The console link through the PCI link card. The card and its driver are not part of the
// suite, and this computer has no driver for it: Open fails with a link error and an entry in
// the event log. What the adaptor does with a card (the buffered reads, the write retries, the
// control codes) is kept behind the driver operations below, which on this computer report
// that there is no card.

#include <cstdint>
#include <optional>
#include <span>

#include "common/devices/GenericLinkAdaptor.h"

namespace korvane {

class CVornLinkAdaptor : public CGenericLinkAdaptor {
public:
    // The card driver's control codes.
    static constexpr std::uint32_t kLinkControl0Code = 0x9C402000;
    static constexpr std::uint32_t kLinkControl1Code = 0x9C402004;
    static constexpr std::uint32_t kLinkControl2Code = 0x9C402008;
    static constexpr std::uint32_t kBytesWaitingCode = 0x9C40200C;
    static constexpr std::uint32_t kStartLinkCode = 0x9C402018;
    static constexpr std::uint32_t kSetTimeoutCode = 0x9C402030;
    static constexpr std::uint32_t kStartLinkValue = 20;

    static constexpr std::uint32_t kReceiveBufferSize = 8192;
    static constexpr int kDefaultReadTimeoutMs = 3000;
    static constexpr int kWriteAttempts = 20;
    static constexpr std::uint32_t kWriteRetryPauseMs = 100;

    CVornLinkAdaptor();
    ~CVornLinkAdaptor() override;

    // Opens card cardIndex (its driver numbers cards from 1) and starts its link. Without a
    // driver: GenericLinkError, the adaptor stays closed.
    void Open(int cardIndex) override;
    void Close() override;
    // Exactly length bytes; ReadTimeout when the card has nothing for the read time-out or a
    // card read fails, LinkReadAborted after Abort().
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override;
    // The whole block, tried kWriteAttempts times kWriteRetryPauseMs apart; then WriteTimeout.
    void Write(const void* data, int length) override;
    int BytesAvailable() override;
    int GetHandle() override { return m_hDevice; }
    // Seconds, -1 for no limit; also sets the card's own time-out.
    void SetTimeout(int seconds) override;
    void LinkControl0() override;
    void LinkControl1() override;
    void LinkControl2() override;

    int GetReadTimeout() const { return m_nReadTimeout; }

protected:
    // The card's driver. This computer has none: OpenDriver gives nullopt and the others
    // report failure. A handle is what OpenDriver returned.
    virtual std::optional<int> OpenDriver(int deviceNumber);
    virtual void CloseDriver(int handle);
    virtual bool DriverControl(std::uint32_t code, std::span<const std::uint8_t> input,
                               std::span<std::uint8_t> output);
    // The bytes read, or nullopt when the read failed.
    virtual std::optional<std::uint32_t> DriverRead(std::uint8_t* buffer, std::uint32_t length);
    virtual bool DriverWrite(const std::uint8_t* data, std::uint32_t length);
    virtual void DriverCancel();

    bool WriteToDevice(const std::uint8_t* data, std::uint32_t length) override;

private:
    void Control(std::uint32_t code, std::span<const std::uint8_t> input);
    void RequireHandle();
    // Waits until the card holds something; ReadTimeout or LinkReadAborted otherwise.
    std::uint32_t WaitForCardData();

    int m_nReadTimeout = kDefaultReadTimeoutMs;
};

}  // namespace korvane
