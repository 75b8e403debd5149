#pragma once
// A publisher's Ed25519 key pair made for one test: its public half as the PEM text the
// machine's "UpdatePublisherKey" holds, and detached signatures of files as the publisher
// puts them beside an installer (the 64 bytes of name + ".sig").

#include <filesystem>
#include <memory>
#include <string>

namespace korvane::testkit {

class SigningKey {
public:
    SigningKey();  // a new key pair; throws std::runtime_error when none can be made
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    std::string publicKeyPem() const;
    std::string sign(const std::string& bytes) const;
    // Writes file + ".sig" beside it with the signature of the file's bytes.
    void signFile(const std::filesystem::path& file) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

}  // namespace korvane::testkit
