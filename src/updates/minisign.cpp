/*
 * Decides whether a package carries a valid minisign signature from the given public key.
 * verify_minisign unpacks the key and signature files, matches their key ids, checks the signature
 * over the package or its digest, then checks the second signature that covers the trusted
 * comment, and reads the version from that comment last. PackageDigest can compute the digest
 * beforehand, with any number of add calls followed by a single finish.
 */
#include "updates/minisign.hpp"

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>

#include "core/base64.hpp"

namespace kova_desktop::updates {
namespace {

// OpenSSL objects must be released through their own free functions, so unique_ptr needs these
// deleters instead of plain delete.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Splits at line feeds and drops one carriage return before each. A final line feed adds no empty
// line, so "a\nb\n" gives two lines, which matters for the exact line counts in verify_minisign.
// The views refer into the caller's text.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::string> decode_text(std::string_view base64) {
    auto bytes = decode_base64_strict(base64);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool ed25519_verify(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, 64> signature) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    // Ed25519 does its own hashing, so no digest is named, and OpenSSL takes the message in one
    // call. The verify call can also return zero or a negative value, hence the comparison with 1.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}


// The trusted comment's fields are separated by tabs or blanks; exactly one
// of them may name a version.
bool names_version(std::string_view comment, std::string_view version) {
    std::optional<std::string_view> named;
    while (!comment.empty()) {
        auto end = comment.find_first_of(" \t");
        auto field = comment.substr(0, end);
        if (field.starts_with("version:")) {
            if (named) return false;
            named = field.substr(8);
        }
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end + 1);
    }
    return named && *named == version;
}

// Failures of form, key id, signature or version share this one message; a bad public key gets its
// own.
Error refused() { return Error("The update package's signature is not valid."); }

}  // namespace

PackageDigest::PackageDigest() : context_(EVP_MD_CTX_new()) {
    // A failed set-up is remembered in failed_ instead of thrown, and the later calls then stop
    // before touching the context.
    failed_ = !context_ || EVP_DigestInit_ex(context_, EVP_blake2b512(), nullptr) != 1;
}

PackageDigest::~PackageDigest() { EVP_MD_CTX_free(context_); }

// Failure is sticky, so a caller may ignore the result here and learn of it from finish. Empty
// pieces leave the digest as it is.
bool PackageDigest::add(std::span<const std::uint8_t> piece) {
    if (!failed_ && !piece.empty()) failed_ = EVP_DigestUpdate(context_, piece.data(), piece.size()) != 1;
    return !failed_;
}

std::optional<Blake2b512Digest> PackageDigest::finish() {
    Blake2b512Digest digest{};
    unsigned int size = 0;
    if (failed_ || EVP_DigestFinal_ex(context_, digest.data(), &size) != 1 || size != digest.size()) {
        failed_ = true;
        return std::nullopt;
    }
    failed_ = true;  // a context is finished once
    return digest;
}

Status verify_minisign(std::span<const std::uint8_t> package, std::string_view public_key,
                       std::string_view signature, std::optional<std::string_view> version,
                       const std::optional<Blake2b512Digest>& prehash) {
    auto key_file = decode_text(public_key);
    if (!key_file) return Error("The updater's public key is not valid.");
    auto key_lines = lines_of(*key_file);
    if (key_lines.size() != 2 || !key_lines[0].starts_with("untrusted comment:"))
        return Error("The updater's public key is not valid.");
    auto key_bytes = decode_base64_strict(key_lines[1]);
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key itself.
    if (!key_bytes || key_bytes->size() != 42 || (*key_bytes)[0] != 'E' || (*key_bytes)[1] != 'd')
        return Error("The updater's public key is not valid.");

    auto sig_file = decode_text(signature);
    if (!sig_file) return refused();
    auto sig_lines = lines_of(*sig_file);
    if (sig_lines.size() != 4 || !sig_lines[0].starts_with("untrusted comment:") ||
        !sig_lines[2].starts_with("trusted comment: "))
        return refused();
    auto sig_bytes = decode_base64_strict(sig_lines[1]);
    auto global_sig = decode_base64_strict(sig_lines[3]);
    // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; with the
    // exact sizes checked, the fixed offsets below stay in bounds.
    if (!sig_bytes || sig_bytes->size() != 74 || !global_sig || global_sig->size() != 64) return refused();

    // Same key id, or this signature was made with another key.
    if (!std::equal(sig_bytes->begin() + 2, sig_bytes->begin() + 10, key_bytes->begin() + 2)) return refused();

    const bool prehashed = (*sig_bytes)[0] == 'E' && (*sig_bytes)[1] == 'D';
    const bool legacy = (*sig_bytes)[0] == 'E' && (*sig_bytes)[1] == 'd';
    if (!prehashed && !legacy) return refused();

    std::span<const std::uint8_t, 32> key(key_bytes->data() + 10, 32);
    std::span<const std::uint8_t, 64> file_sig(sig_bytes->data() + 10, 64);

    // Declared outside the branch because `message` may become a view of it and is still read
    // afterwards.
    std::optional<Blake2b512Digest> digest;
    std::span<const std::uint8_t> message = package;
    if (prehashed) {
        digest = prehash;
        if (!digest) {
            PackageDigest whole;
            whole.add(package);
            digest = whole.finish();
        }
        if (!digest) return refused();
        message = *digest;
    }
    if (!ed25519_verify(key, message, file_sig)) return refused();

    // The second signature covers the 64 signature bytes followed by the comment without its
    // 17-character prefix, which ties the comment to this very signature.
    std::string_view comment = sig_lines[2].substr(17);
    std::vector<std::uint8_t> global_message(file_sig.begin(), file_sig.end());
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    if (!ed25519_verify(key, global_message, std::span<const std::uint8_t, 64>(global_sig->data(), 64)))
        return refused();
    // Comes last because the comment proves nothing until the second signature has been verified.
    if (version && !names_version(comment, *version)) return refused();
    return {};
}

}  // namespace kova_desktop::updates
