/*
 * Hashes the bytes with OpenSSL in one call and writes each digest byte as two digits, high half
 * first, so 0x0A becomes "0a" and 32 bytes become 64 characters.
 */
#include "utility/text/sha256_hex.hpp"

#include <openssl/sha.h>

namespace kova_desktop::utility {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * SHA256_DIGEST_LENGTH);
    for (unsigned char byte : digest) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

}  // namespace kova_desktop::utility
