/*
 * Finds the update server in the machine's settings and fetches its files over HTTP, into memory
 * or onto disk. Both transfers hand the client a sink, whose return value for each block asks for
 * more, ends the transfer as satisfied or fails it. The caller passes the address from BaseAddress
 * to the constructor, which does not check it again.
 */
#include "updater/check/UpdateTransfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/base/EventLogEntry.h"
#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/system/UniqueFd.h"

namespace korvane {

std::optional<std::string> UpdateTransfer::BaseAddress() {
    std::string address;
    CLocalMachineRegistryObject().ReadString(SuiteRegistryKey, kBaseAddressValueName, address, "");
    while (address.ends_with('/')) address.pop_back();
    if (!address.starts_with("http://") && !address.starts_with("https://")) return std::nullopt;
    if (address.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    return address;
}

UpdateTransfer::UpdateTransfer(std::string baseAddress) : m_Base(std::move(baseAddress)), m_Client(std::string(kUserAgent)) {}

std::string UpdateTransfer::UrlOf(std::string_view name) const {
    return m_Base + std::string(kFolder) + platform::HttpClient::EscapeName(name);
}

UpdateTransfer::Status UpdateTransfer::Read(std::string_view name, std::size_t limit, std::string& text) const {
    text.clear();
    const auto sink = [&](std::span<const char> block) {
        // The text never grows past limit, so this cannot wrap. With limit 4096 and 4000 bytes
        // held, a block of 200 adds 96 and ends the read.
        const std::size_t room = limit - text.size();
        text.append(block.data(), std::min(room, block.size()));
        return text.size() >= limit ? platform::HttpClient::Take::Enough : platform::HttpClient::Take::More;
    };
    // The sink can stop a transfer only once a block has arrived, so a limit of zero is answered
    // without a request.
    if (limit == 0) return Status::Ok;
    return m_Client.get(UrlOf(name), sink).status;
}

UpdateTransfer::Status UpdateTransfer::DownloadToFile(std::string_view name, const std::filesystem::path& target,
                                                      const std::atomic<bool>& cancel, const Progress& progress,
                                                      std::uint64_t limit) const {
    ::unlink(target.c_str());
    // O_EXCL makes the open fail if anything reappeared at the path after the unlink, a link
    // included.
    platform::UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) return Status::SinkFailed;
    std::uint64_t total = 0;
    bool tooLong = false;
    const auto sink = [&](std::span<const char> block) {
        // Written as a subtraction because total never exceeds limit, while a sum could wrap. With
        // limit 64 and total 60, a block of 4 fits and one of 5 is refused before any of it is
        // written.
        if (block.size() > limit - total) {
            tooLong = true;
            return platform::HttpClient::Take::Fail;
        }
        std::size_t written = 0;
        // write may take only part of a block, so the loop goes on from where it stopped.
        while (written < block.size()) {
            const ssize_t n = ::write(file.get(), block.data() + written, block.size() - written);
            if (n <= 0) return platform::HttpClient::Take::Fail;
            written += static_cast<std::size_t>(n);
        }
        total += block.size();
        if (progress) progress(total);
        return platform::HttpClient::Take::More;
    };
    const Status status = m_Client.get(UrlOf(name), sink, &cancel).status;
    // A failed write ends the transfer with Fail too, so only this flag tells a body past the
    // limit apart.
    if (tooLong) {
        file.reset();
        ::unlink(target.c_str());
        CEventLogEntry().LogWarning(fmt::format("The update file {} passed {} bytes: the download was stopped", name, limit));
    }
    return status;
}

}  // namespace korvane
