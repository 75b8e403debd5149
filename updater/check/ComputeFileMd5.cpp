/*
 * Digests a file block by block, or bytes in memory in one call, with OpenSSL and writes the sum
 * as hexadecimal text. The file functions show a failure only by leaving digest unchanged, so a
 * caller has to pass an empty string to notice it.
 */
#include "updater/check/ComputeFileMd5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace korvane {

namespace {

std::string HexOf(const unsigned char* sum, unsigned int length) {
    std::string text;
    // Two digits and the closing zero; %02x keeps a leading zero, so byte 10 becomes "0a".
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", sum[i]);
        text += hex;
    }
    return text;
}

void ComputeFileDigest(const std::filesystem::path& path, const EVP_MD* kind, std::string& digest) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), kind, nullptr) != 1) return;
    char block[1024];
    // A short last read fails but still delivers bytes, which gcount tells: a file of 1500 bytes
    // comes as 1024 and then 476.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        if (EVP_DigestUpdate(context.get(), block, static_cast<std::size_t>(in.gcount())) != 1) return;
        if (in.eof()) break;
    }
    // A read error ends the loop as the file's end does; without this test the digest of a partial
    // file would be returned.
    if (in.bad()) return;
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), sum, &length) != 1) return;
    digest = HexOf(sum, length);
}

}  // namespace

void ComputeFileMd5(const std::filesystem::path& path, std::string& digest) { ComputeFileDigest(path, EVP_md5(), digest); }

void ComputeFileSha256(const std::filesystem::path& path, std::string& digest) {
    ComputeFileDigest(path, EVP_sha256(), digest);
}

std::string ComputeSha256(std::string_view bytes) {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr) != 1) return {};
    return HexOf(sum, length);
}

}  // namespace korvane
