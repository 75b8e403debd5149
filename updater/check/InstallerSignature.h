#pragma once
// Whether an installer comes from the publisher: its detached Ed25519 signature (the 64 bytes
// of the installer's name + ".sig" on the server) checked against the publisher's public key,
// which the machine's owner sets as PEM text in HKLM "Software\ZETVELK\Korvane\Linux"
// "UpdatePublisherKey". The digests beside the installer only show that the download is whole:
// they come from the same server, so whoever changes the one changes the other. Only a key the
// machine already trusts proves the publisher.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

class InstallerSignature {
public:
    static constexpr std::string_view kSuffix = ".sig";
    static constexpr std::string_view kKeyValueName = "UpdatePublisherKey";
    static constexpr std::size_t kSignatureLength = 64;

    enum class Verdict {
        Verified,
        NoKey,         // no publisher key is set: nothing can be trusted
        BadKey,        // the setting holds no Ed25519 public key
        BadSignature,  // not 64 bytes, or not the publisher's signature of these bytes
        CannotRead,    // the installer cannot be read
    };

    // The key from the machine's settings; nullopt when none is set.
    static std::optional<std::string> PublisherKey();

    static Verdict Verify(const std::filesystem::path& installer, std::span<const char> signature,
                          const std::optional<std::string>& publicKeyPem);
    static const char* Describe(Verdict verdict);
};

}  // namespace korvane
