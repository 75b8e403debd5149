/*
 * Runs one blocking GET through libcurl and sorts the way it ended into a Status. get() sets up a
 * fresh easy handle and a Transfer on its own stack; libcurl then calls OnOpenSocket, OnBody and
 * OnProgress from inside curl_easy_perform(). A callback can only tell libcurl to stop, so it
 * leaves the reason as a flag in the Transfer, and get() looks at those flags before the CURLcode.
 * Between calls only the user agent and libcurl's global set-up remain.
 */
#include "platform/net/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "platform/net/LoopbackGuard.h"

namespace korvane::platform {

namespace {

// A function-local static is initialised once even when several threads build their first client
// together. The constructor calls this, so the global set-up is not left to the first
// curl_easy_init().
void InitialiseCurlOnce() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// Handed to libcurl as the callbacks' user pointer. sink and cancel point at objects the caller of
// get() holds, which works because get() returns only after the transfer has ended.
struct Transfer {
    const HttpClient::Sink* sink = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    CURL* curl = nullptr;
    std::uint64_t bytes = 0;
    bool cancelled = false;
    bool notOk = false;
    bool enough = false;
    bool sinkFailed = false;
};

bool Cancelled(const Transfer& t) { return t.cancel != nullptr && t.cancel->load(); }

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // The status is checked before the sink sees anything, so the body of an error page never
    // reaches it. Returning less than length makes libcurl end the transfer with a write error.
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    if (code != 200) {
        t.notOk = true;
        return 0;
    }
    // libcurl may deliver more than one block at a time, so the data is cut here: 10000 bytes go
    // out as 4096, 4096 and 1808, with the cancel flag read before each.
    for (std::size_t at = 0; at < length; at += HttpClient::kBlockSize) {
        if (Cancelled(t)) {
            t.cancelled = true;
            return 0;
        }
        const std::size_t piece = std::min(HttpClient::kBlockSize, length - at);
        const HttpClient::Take take = (*t.sink)(std::span<const char>(data + at, piece));
        // Counted whatever the sink answers, so the block that ended or failed the transfer is
        // included.
        t.bytes += piece;
        if (take == HttpClient::Take::Enough) {
            t.enough = true;
            return 0;
        }
        if (take == HttpClient::Take::Fail) {
            t.sinkFailed = true;
            return 0;
        }
    }
    return length;
}

// Covers the stretches when no body arrives and OnBody is not called, such as a silent server. A
// non-zero return makes libcurl abort.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (Cancelled(t)) {
        t.cancelled = true;
        return 1;
    }
    return 0;
}

// Under the loopback guard, a connection to any other address is refused before it is made.
curl_socket_t OnOpenSocket(void*, curlsocktype, curl_sockaddr* address) {
    if (LoopbackGuard::active()) {
        // SocketAddress holds IPv4 only, so under the guard IPv6 is refused outright, ::1
        // included.
        if (address->family != AF_INET) return CURL_SOCKET_BAD;
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
        if (!LoopbackGuard::isLoopback(SocketAddress(ntohl(in->sin_addr.s_addr), ntohs(in->sin_port))))
            return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// A time-out is not in this list, so a connect that runs into the 30 s limit ends as Broken, not
// NotReached.
bool IsReachError(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return true;
        default:
            return false;
    }
}

}  // namespace

HttpClient::HttpClient(std::string userAgent) : m_userAgent(std::move(userAgent)) { InitialiseCurlOnce(); }

HttpClient::Result HttpClient::get(const std::string& url, const Sink& sink, const std::atomic<bool>* cancel) const {
    Result result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.error = "cannot make a transfer";
        return result;
    }
    Transfer t;
    t.sink = &sink;
    t.cancel = cancel;
    t.curl = curl.get();
    CURL* c = curl.get();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // libcurl does not copy the list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, m_userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its time-outs, since a signal concerns the whole
    // process and not just this thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // Together with the next option: under 1 byte per second for 60 s ends the transfer. The total
    // time has no limit, so a slow but steady download may run on.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kBlockSize));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (LoopbackGuard::active()) curl_easy_setopt(c, CURLOPT_PROXY, "");

    const CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    result.bytes = t.bytes;
    result.error = error[0] != '\0' ? error : curl_easy_strerror(code);
    // The flags come first because a stop from OnBody arrives here as a write error: a sink that
    // had Enough would otherwise end as Broken. A 200 whose body is cut short sets no flag and
    // gives a code other than CURLE_OK, so it falls through to Broken.
    if (t.cancelled) result.status = Status::Cancelled;
    else if (t.sinkFailed) result.status = Status::SinkFailed;
    else if (t.enough) result.status = Status::Ok;
    else if (t.notOk) result.status = Status::NotFound;
    else if (code == CURLE_OK) result.status = result.httpStatus == 200 ? Status::Ok : Status::NotFound;
    else if (code == CURLE_ABORTED_BY_CALLBACK) result.status = Status::Cancelled;
    else if (result.httpStatus == 0 && IsReachError(code)) result.status = Status::NotReached;
    else if (result.httpStatus != 0 && result.httpStatus != 200) result.status = Status::NotFound;
    else result.status = Status::Broken;
    // After Enough the text still tells of the write error, although the transfer counts as a
    // success.
    if (result.status == Status::Ok) result.error.clear();
    return result;
}

// The result is a single path segment: '/' is 0x2F and becomes "%2F". '%' is escaped as well, so
// an already escaped "%20" turns into "%2520".
std::string HttpClient::EscapeName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : name) {
        // char may be signed; without the cast a byte such as 0xC3 could be negative and index in
        // front of kHex.
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace korvane::platform
