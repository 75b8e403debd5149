/*
 * Makes an Ed25519 key pair in memory with OpenSSL and signs with it. The constructor generates
 * the pair, publicKeyPem exports the public half, and signFile hands a file's bytes to sign. The
 * OpenSSL handle is owned by the private Key struct, which keeps OpenSSL out of the header.
 */
#include "testkit/update/SigningKey.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace korvane::testkit {

struct SigningKey::Key {
    EVP_PKEY* pkey = nullptr;
    // Also runs when the constructor throws, since m_key is built by then; EVP_PKEY_free accepts
    // null.
    ~Key() { EVP_PKEY_free(pkey); }
};

SigningKey::SigningKey() : m_key(std::make_unique<Key>()) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool made = context != nullptr && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &m_key->pkey) == 1;
    EVP_PKEY_CTX_free(context);
    if (!made) throw std::runtime_error("cannot make an Ed25519 key");
}

// Defaulted here because unique_ptr needs the complete Key to delete it.
SigningKey::~SigningKey() = default;

std::string SigningKey::publicKeyPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, m_key->pkey);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO and has no terminating null, so it is copied by length before
    // BIO_free.
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string SigningKey::sign(const std::string& bytes) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // No digest is named: Ed25519 does its own hashing and takes the whole message in one call.
    const bool signedOk =
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key->pkey) == 1 &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signedOk) throw std::runtime_error("cannot sign");
    signature.resize(length);
    return signature;
}

void SigningKey::signFile(const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(file.string() + ".sig", std::ios::binary) << sign(bytes);
}

}  // namespace korvane::testkit
