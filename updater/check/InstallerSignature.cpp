/*
 * Decides whether a file's bytes carry an Ed25519 signature that matches a PEM public key. Verify
 * checks the key, then the signature's length, then maps the file and hands it whole to OpenSSL;
 * the first check that fails picks the verdict. PublisherKey supplies the key from the settings,
 * and Describe puts a verdict into words.
 */
#include "updater/check/InstallerSignature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/system/LinuxSettings.h"
#include "platform/system/UniqueFd.h"

namespace korvane {

namespace {

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPointer ReadKey(const std::string& pem) {
    // The BIO reads pem in place without copying it, so pem has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio) return KeyPointer(nullptr, &EVP_PKEY_free);
    return KeyPointer(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
}

// The installer's bytes, mapped (Ed25519 signs a message whole, in one pass).
class MappedFile {
public:
    // Failures do not throw: each leaves ok() false, which the caller has to ask before using the
    // bytes.
    explicit MappedFile(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        platform::UniqueFd owner(fd);
        struct stat info {};
        // A folder can also be opened for reading, so anything but a regular file is turned away
        // here.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
        m_size = static_cast<std::size_t>(info.st_size);
        m_ok = true;
        // mmap refuses a length of zero, so an empty file stays unmapped but still counts as
        // readable.
        if (m_size == 0) return;
        void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            m_ok = false;
            return;
        }
        m_data = data;
    }
    ~MappedFile() {
        if (m_data != nullptr) ::munmap(m_data, m_size);
    }
    // A copy would unmap the same memory twice.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return m_ok; }
    const unsigned char* data() const {
        // Gives an empty file a valid address to go with its size of 0, so OpenSSL is not handed a
        // null pointer.
        static const unsigned char kNothing = 0;
        return m_data != nullptr ? static_cast<const unsigned char*>(m_data) : &kNothing;
    }
    std::size_t size() const { return m_size; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_ok = false;
};

}  // namespace

std::optional<std::string> InstallerSignature::PublisherKey() { return platform::LinuxSettings::read(kKeyValueName); }

InstallerSignature::Verdict InstallerSignature::Verify(const std::filesystem::path& installer,
                                                       std::span<const char> signature,
                                                       const std::optional<std::string>& publicKeyPem) {
    if (!publicKeyPem || publicKeyPem->empty()) return Verdict::NoKey;
    const KeyPointer key = ReadKey(*publicKeyPem);
    // A PEM text may hold a sound key of another kind, such as RSA, which is refused too.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return Verdict::BadKey;
    if (signature.size() != kSignatureLength) return Verdict::BadSignature;
    const MappedFile file(installer);
    if (!file.ok()) return Verdict::CannotRead;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing, and OpenSSL expects null here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Verdict::BadKey;
    const int verdict =
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         file.data(), file.size());
    // The call gives 1 for a match, 0 for a mismatch and possibly a negative number for an error,
    // so only exactly 1 may count as verified.
    return verdict == 1 ? Verdict::Verified : Verdict::BadSignature;
}

const char* InstallerSignature::Describe(Verdict verdict) {
    switch (verdict) {
        case Verdict::Verified: return "verified";
        // The setting's name is spelled out here and has to change together with kKeyValueName.
        case Verdict::NoKey: return "no publisher key is set (HKLM Software\\ZETVELK\\Korvane\\Linux \"UpdatePublisherKey\")";
        case Verdict::BadKey: return "the publisher key setting holds no Ed25519 public key";
        case Verdict::BadSignature: return "the signature is not the publisher's";
        case Verdict::CannotRead: return "the installer cannot be read";
    }
    return "unknown";
}

}  // namespace korvane
