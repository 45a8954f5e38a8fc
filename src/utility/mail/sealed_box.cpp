/*
 * Encrypts and authenticates a byte string with AES-256-GCM through OpenSSL. Sealed data is laid
 * out as nonce, ciphertext, tag, and opening splits it by the same fixed sizes, so both functions
 * must change together. Failures come back as an empty optional without a reason.
 */
#include "utility/mail/sealed_box.hpp"

#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kova_desktop::utility::mail {
namespace {

// Lets the early returns below release the context without extra code.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

}  // namespace

std::optional<std::vector<std::uint8_t>> seal(const SealKey& key, std::string_view plaintext) {
    std::vector<std::uint8_t> out(kNonceBytes + plaintext.size() + kTagBytes);
    // A new random nonce for each call matters because GCM must not repeat one under the same key,
    // and the key here may be used for many seals.
    if (RAND_bytes(out.data(), static_cast<int>(kNonceBytes)) != 1) return std::nullopt;
    Cipher ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    int written = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data()) != 1) return std::nullopt;
    // GCM adds no padding, so the ciphertext is as long as the plaintext and the tag's place is
    // known beforehand. Empty input skips the update and leaves written at 0.
    if (!plaintext.empty() &&
        EVP_EncryptUpdate(ctx.get(), out.data() + kNonceBytes, &written,
                          reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceBytes + written, &tail) != 1) return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            out.data() + kNonceBytes + plaintext.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<std::string> open_sealed(const SealKey& key, std::span<const std::uint8_t> sealed) {
    // Without this check the unsigned subtraction below would wrap to a huge length. Exactly nonce
    // plus tag is allowed and means an empty plaintext.
    if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
    const std::size_t length = sealed.size() - kNonceBytes - kTagBytes;
    Cipher ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) != 1) return std::nullopt;
    std::string plain(length, '\0');
    int written = 0;
    if (length > 0 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                          sealed.data() + kNonceBytes, static_cast<int>(length)) != 1)
        return std::nullopt;
    std::uint8_t tag[kTagBytes];
    std::copy(sealed.end() - static_cast<std::ptrdiff_t>(kTagBytes), sealed.end(), tag);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag) != 1)
        return std::nullopt;
    int tail = 0;
    // The tag is compared here, after the text has been deciphered, so plain must not be used
    // unless this succeeds. A wrong key or an altered byte ends here.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &tail) != 1)
        return std::nullopt;
    return plain;
}

}  // namespace kova_desktop::utility::mail
