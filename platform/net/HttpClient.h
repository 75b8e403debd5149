#pragma once
// The suite's HTTP client (over libcurl): one GET at a time, the body handed to a sink block by
// block. Only an answer of status 200 delivers a body; redirects are followed (http and https
// only, at most 10); nothing is taken from a cache on the way (the request asks for a fresh
// copy); https peers are verified against the system's certificate store. Every transfer has
// limits: 30 s to connect and at most 60 s without a byte while it runs, so none hangs. While the
// suite is held to loopback (LoopbackGuard), no proxy is used and any other address is refused.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::platform {

class HttpClient {
public:
    // The most bytes a sink is handed at once.
    static constexpr std::size_t kBlockSize = 4096;

    enum class Status {
        Ok,          // status 200 and the whole body (or as much as the sink wanted)
        NotReached,  // the server could not be reached or not trusted (name, connection, TLS)
        NotFound,    // the server answered with a status other than 200
        Broken,      // the transfer broke off (a body cut short, a time-out, a bad answer)
        Cancelled,   // the cancel flag was seen set
        SinkFailed,  // the sink refused a block
    };
    // What a sink answers for a block: go on, stop here with success, or stop with failure.
    enum class Take { More, Enough, Fail };
    using Sink = std::function<Take(std::span<const char> block)>;

    struct Result {
        Status status = Status::Broken;
        long httpStatus = 0;   // the last answer's status, 0 when none came
        std::uint64_t bytes = 0;  // body bytes handed to the sink
        std::string error;     // what went wrong, for the log
    };

    explicit HttpClient(std::string userAgent);

    // GETs url. A cancel flag, when given, is read before every block and at least once a second
    // while the transfer waits.
    Result get(const std::string& url, const Sink& sink, const std::atomic<bool>* cancel = nullptr) const;

    // A file name as it goes into a URL: every byte but letters, digits and "-._~" percent-escaped
    // ("Korvane Build Notes.TXT" -> "Korvane%20Build%20Notes.TXT").
    static std::string EscapeName(std::string_view name);

private:
    std::string m_userAgent;
};

}  // namespace korvane::platform
