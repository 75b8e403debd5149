/*
 * Serves the files of one folder over HTTP to a client under test, with faults set per file name.
 * The acceptor thread gives each accepted connection a thread of its own in serve, which reads one
 * request, records its path and answers from the fault maps and the disk. m_mutex guards the maps,
 * the request list, the open sockets and the flags, while m_changed signals holding, release and
 * stopping. The destructor relies on a fixed order: flag and sockets first, then the listener,
 * then the joins. publishManifest touches just the folder.
 */
#include "testkit/update/UpdateServer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

#include <openssl/evp.h>

#include <cstdio>

#include "platform/system/SuiteRoot.h"

namespace korvane::testkit {

namespace {

using namespace std::chrono_literals;

// Every wait of the double on the wire is in real time by nature (the client's own limits
// decide); this is only a stop for a client that never finishes its request.
constexpr std::chrono::milliseconds kRequestWait{60000};

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    // Zero is a valid digit, so a negative value marks a character that is not hexadecimal.
    return -1;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("cannot compute a SHA-256 digest");
    std::string hex;
    char digits[3];
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminating null fill the buffer; the padding keeps a byte of 10 as
        // "0a", so the digest has 64 characters.
        std::snprintf(digits, sizeof digits, "%02x", sum[i]);
        hex += digits;
    }
    return hex;
}

// Turns "Build%20Notes" into "Build Notes". A percent sign without two hexadecimal digits after
// it, such as "%G1" or a final "%2", is kept as it stands.
std::string Decode(std::string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 && HexValue(path[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

bool Send(platform::TcpSocket& socket, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return socket.write(std::span<const std::uint8_t>(bytes, text.size()), platform::TcpSocket::kForever).ok();
}

}  // namespace

UpdateServer::UpdateServer(std::filesystem::path folder) : m_folder(std::move(folder)) {
    // Listening comes before the thread starts: a constructor that throws runs no destructor, and
    // nothing would join the thread.
    if (m_server.listen(kBasePort) != platform::TcpServer::ListenStatus::Listening)
        throw std::runtime_error("the update server's port is taken");
    m_port = platform::SuiteRoot::port(kBasePort);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

UpdateServer::~UpdateServer() {
    {
        // serve adds its socket under this same lock or sees m_stopping and leaves, so no
        // connection slips past the closing.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (platform::TcpSocket* socket : m_open) socket->close();
    }
    // Wakes bodies that are being held, which would otherwise block the joins below.
    m_changed.notify_all();
    m_server.abort();
    m_server.close();
    // The acceptor is the one thread that adds to m_connections, so once it has ended the list can
    // be walked without the lock.
    m_acceptor.join();
    for (std::thread& connection : m_connections) connection.join();
}

std::string UpdateServer::address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void UpdateServer::holdAfter(const std::string& name, std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_holds[name] = bytes;
    // An earlier release() stays in force until a new hold is set. The flag is shared by all
    // names.
    m_released = false;
}

void UpdateServer::release() {
    {
        std::lock_guard lock(m_mutex);
        // Remembered as a flag, so a release that comes before the body reaches its hold is not
        // lost.
        m_released = true;
    }
    m_changed.notify_all();
}

bool UpdateServer::waitUntilHolding(std::chrono::milliseconds within) {
    std::unique_lock lock(m_mutex);
    // The condition is tested first, so a body already holding gives true at once; running out of
    // time gives false.
    return m_changed.wait_for(lock, within, [this] { return m_holding; });
}

void UpdateServer::cutShortAfter(const std::string& name, std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_cuts[name] = bytes;
}

void UpdateServer::redirect(const std::string& name, const std::string& target) {
    std::lock_guard lock(m_mutex);
    m_redirects[name] = target;
}

// Acts on requests that have not yet read their faults; a body already held still needs release().
void UpdateServer::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_holds.clear();
    m_cuts.clear();
    m_redirects.clear();
}

std::vector<std::string> UpdateServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void UpdateServer::acceptLoop() {
    for (;;) {
        auto accepted = m_server.accept(platform::TcpServer::kForever);
        if (accepted.status != platform::TcpServer::AcceptStatus::Accepted) {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
            // A failed accept ends the loop just when the double is stopping; otherwise it is
            // tried again.
            continue;
        }
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        // Added under the lock that m_stopping was checked with, so no thread joins the list once
        // stopping has begun.
        m_connections.emplace_back([this, socket = std::move(accepted.socket)]() mutable { serve(std::move(socket)); });
    }
}

void UpdateServer::serve(std::unique_ptr<platform::TcpSocket> socket) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_open.push_back(socket.get());
    }
    // Removes the socket on every way out of serve. It is destroyed before the socket itself, so
    // m_open holds no dangling pointer for the destructor to close.
    struct Forget {
        UpdateServer& server;
        platform::TcpSocket* socket;
        ~Forget() {
            std::lock_guard lock(server.m_mutex);
            std::erase(server.m_open, socket);
        }
    } forget{*this, socket.get()};

    // One request per connection: the head up to its blank line.
    std::string head;
    std::uint8_t buffer[1024];
    // The whole head is searched after each read, as the blank line may be split between two
    // reads. The size limit ends a head that never finishes.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        const auto got = socket->read(buffer, kRequestWait);
        if (!got.ok()) return;
        head.append(reinterpret_cast<const char*>(buffer), got.bytes);
    }
    const std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    // For "GET /ftp/Korvane/a.exe HTTP/1.1" the spaces are at 3 and 22, which leaves the 18
    // characters between them. A line without two spaces gives an empty target and ends in 404 if
    // it is a GET.
    const std::string target =
        first == std::string::npos || second == std::string::npos ? "" : line.substr(first + 1, second - first - 1);
    const std::string path = Decode(target);
    {
        std::lock_guard lock(m_mutex);
        // Recorded before any check, so refused methods and missing files show up in requests()
        // too.
        m_requests.push_back(path);
    }
    const std::string prefix = kFolderPath;
    const std::string name = path.starts_with(prefix) ? path.substr(prefix.size()) : "";
    // Tested on the decoded name, so "%2F" counts as a slash; names with a slash, "." and ".." get
    // 404.
    const bool plainName = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";

    std::string redirectTo;
    std::optional<std::size_t> hold;
    std::optional<std::size_t> cut;
    {
        // The faults are copied out so that the lock is not held while sending, and later changes
        // do not affect this answer.
        std::lock_guard lock(m_mutex);
        if (auto it = m_redirects.find(name); it != m_redirects.end()) redirectTo = it->second;
        if (auto it = m_holds.find(name); it != m_holds.end()) hold = it->second;
        if (auto it = m_cuts.find(name); it != m_cuts.end()) cut = it->second;
    }
    if (!line.starts_with("GET ")) {
        Send(*socket, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    if (!redirectTo.empty()) {
        Send(*socket, "HTTP/1.1 302 Found\r\nLocation: " + prefix + redirectTo +
                          "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved");
        return;
    }
    const std::filesystem::path file = m_folder / name;
    std::error_code error;
    if (!plainName || !std::filesystem::is_regular_file(file, error)) {
        Send(*socket, "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
                      "Connection: close\r\n\r\nnot found");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    // Read whole before the header goes out, so the announced length matches the bytes at hand
    // even if the file is rewritten meanwhile.
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!Send(*socket, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n"))
        return;
    std::string_view rest(body);
    // A cut wins over a hold on the same name. With 1000 bytes and a cut at 300, the header
    // announces 1000 and the connection ends after 300.
    if (cut) {
        Send(*socket, rest.substr(0, std::min(*cut, rest.size())));
        return;
    }
    if (hold) {
        // A hold beyond the end sends the whole body and still waits for release(); a hold at 0
        // stops right after the header.
        const std::size_t before = std::min(*hold, rest.size());
        if (!Send(*socket, rest.substr(0, before))) return;
        rest.remove_prefix(before);
        std::unique_lock lock(m_mutex);
        // Set once the first bytes are written, so a test woken by waitUntilHolding knows they
        // have gone out.
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released || m_stopping; });
        m_holding = false;
        if (m_stopping) return;
    }
    Send(*socket, rest);
}

// The installer and the notes must be in the folder before this call, as their digests are taken
// now. A file that cannot be opened counts as empty.
std::string UpdateServer::publishManifest(const std::string& release, const std::string& installer,
                                          const SigningKey& publisher) const {
    const auto contentOf = [this](const std::string& name) {
        std::ifstream in(m_folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string text = "Release: " + release + "\nInstaller: " + installer + "\nSHA256: " +
                             Sha256Hex(contentOf(installer)) + "\nNotes: " + Sha256Hex(contentOf(kNotesName)) + "\n";
    // The temporary stream closes at the end of this statement, so signFile reads the complete
    // text.
    std::ofstream(m_folder / kManifestName, std::ios::binary | std::ios::trunc) << text;
    publisher.signFile(m_folder / kManifestName);
    return text;
}

}  // namespace korvane::testkit
