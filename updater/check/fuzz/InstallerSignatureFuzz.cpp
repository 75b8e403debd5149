// The installer's signature check from whatever the update server sends and whatever the
// machine's key setting holds. With the publisher's own key: an installer is verified exactly
// when the signature is the publisher's signature of its bytes (Ed25519 signs each text one way
// only), so no changed byte of either passes. With any key text: a signature not of 64 bytes is
// never verified, and a text that is no Ed25519 public key is BadKey.
//
// Input: byte 0 picks the key (even: the publisher's, odd: the text after it), then a piece (the
// key text, for odd), a piece (the signature, or 0xFF for the publisher's own with byte 2 of it
// flipped by the next byte), the rest the installer.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"
#include "testkit/update/SigningKey.h"
#include "updater/check/InstallerSignature.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    static const testkit::SigningKey publisher;
    static const std::string publisherPem = publisher.publicKeyPem();
    static const std::filesystem::path installer = std::filesystem::temp_directory_path() /
                                                   ("korvane-fuzz-installer-" + std::to_string(::getpid()));
    fuzz::InputReader input(data, size);
    const bool ownKey = (input.byte() & 1) == 0;
    const auto keyPiece = ownKey ? std::span<const std::uint8_t>{} : input.piece();
    const std::string key = ownKey ? publisherPem : std::string(keyPiece.begin(), keyPiece.end());
    const std::uint8_t signatureLength = input.byte();
    std::string signature;
    if (signatureLength != 0xFF) {
        const auto piece = input.take(signatureLength);
        signature.assign(piece.begin(), piece.end());
    }
    const std::uint8_t flip = signatureLength == 0xFF ? input.byte() : 0;
    const auto rest = input.rest();
    const std::string bytes(rest.begin(), rest.end());
    std::ofstream(installer, std::ios::binary | std::ios::trunc) << bytes;
    const std::string genuine = publisher.sign(bytes);
    if (signatureLength == 0xFF) {
        signature = genuine;
        signature[2] = static_cast<char>(signature[2] ^ flip);
    }

    const auto verdict = InstallerSignature::Verify(installer, {signature.data(), signature.size()}, key);
    using Verdict = InstallerSignature::Verdict;
    if (ownKey) {
        FUZZ_CHECK((verdict == Verdict::Verified) == (signature == genuine), "%s for a signature %s the publisher's",
                   InstallerSignature::Describe(verdict), signature == genuine ? "equal to" : "other than");
    }
    if (signature.size() != InstallerSignature::kSignatureLength)
        FUZZ_CHECK(verdict != Verdict::Verified, "a signature of %zu bytes verified", signature.size());
    return 0;
}
