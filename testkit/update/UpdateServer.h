#pragma once
// The maker's update server as SuiteUpdater meets it: plain HTTP on 127.0.0.1 at the suite port
// of kBasePort, serving the files of one folder as "/ftp/Korvane/<name>" (status 200 with the
// whole file, 404 for anything else), and the faults a real server and its network make: a body
// held after some bytes until the test lets it go (a slow download), a body cut short (the
// connection closed before the length it announced), and a redirect to another name. It keeps
// every path asked for, decoded.

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/TcpServer.h"
#include "testkit/update/SigningKey.h"

namespace korvane::testkit {

class UpdateServer {
public:
    // The port the double listens on before the suite's port offset; no program of the suite
    // opens it.
    static constexpr int kBasePort = 8021;
    static constexpr const char* kFolderPath = "/ftp/Korvane/";

    // Serves folder; throws std::runtime_error when the port cannot be had.
    explicit UpdateServer(std::filesystem::path folder);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // "http://127.0.0.1:<port>": the value of the suite's "UpdateBaseAddress" that reaches it.
    std::string address() const;
    const std::filesystem::path& folder() const { return m_folder; }

    // Sends the first `bytes` of the file, then holds the rest until release() (or the end of the
    // double, or the client's closing).
    void holdAfter(const std::string& name, std::size_t bytes);
    void release();
    // True once a held body has sent its first bytes and waits.
    bool waitUntilHolding(std::chrono::milliseconds within);
    // Announces the file's whole length but closes the connection after `bytes`.
    void cutShortAfter(const std::string& name, std::size_t bytes);
    // Answers "name" with 302 to "target" in the same folder.
    void redirect(const std::string& name, const std::string& target);

    // The publisher's signed manifest of a release, as the publisher puts it beside the release's
    // files: "KorvaneRelease.manifest" naming the release, the installer's file name and the
    // SHA-256 digests of that file and of the release notes (kNotesName; an empty text when the
    // folder has none) as the folder holds them now, and its signature
    // "KorvaneRelease.manifest.sig" by publisher. The manifest's text as written.
    std::string publishManifest(const std::string& release, const std::string& installer,
                                const SigningKey& publisher) const;
    static constexpr const char* kManifestName = "KorvaneRelease.manifest";
    static constexpr const char* kNotesName = "Korvane Build Notes.TXT";

    // Serves every file whole again.
    void clearFaults();

    // Every path asked for, decoded ("/ftp/Korvane/Korvane Build Notes.TXT"), in order.
    std::vector<std::string> requests() const;

private:
    void acceptLoop();
    void serve(std::unique_ptr<platform::TcpSocket> socket);

    std::filesystem::path m_folder;
    platform::TcpServer m_server;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::size_t> m_holds;
    std::map<std::string, std::size_t> m_cuts;
    std::map<std::string, std::string> m_redirects;
    std::vector<std::string> m_requests;
    bool m_released = false;
    bool m_holding = false;
    bool m_stopping = false;
    std::vector<platform::TcpSocket*> m_open;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}  // namespace korvane::testkit
