/*
 * Decides whether a download is a preview and keeps each accepted one until it finishes. `accept`
 * parses the link, checks its signature and age, spends its nonce, then makes a private folder for
 * the file inside the folder of this run; `finish` hands that entry over by address, and `reset`
 * drops everything. One mutex guards the used nonces, the pending previews, the run's folder and
 * the closing signal. Ownership does the cleaning up: a folder is removed when its PrivateFolder
 * object goes.
 */
#include "mail_pdf_preview/previews.hpp"

#include <sys/stat.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <charconv>


#include "mail_pdf_preview/preview_links.hpp"
#include "native/pdf_documents.hpp"

namespace kova_desktop::mail_pdf_preview {
namespace {

std::optional<Previews::Key> fresh_key() {
    Previews::Key key{};
    // RAND_bytes returns 1 only on success; any other result gives no key at all.
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
    return key;
}

// Carries leftover bits from byte to byte and writes a character for each six. 32 bytes are 256
// bits: 42 full characters and one for the last 4 bits, 43 in all.
std::string base64url(const unsigned char* bytes, std::size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        buffer = (buffer << 8) | bytes[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 0x3F]);
        }
    }
    // Fills the last character with zero bits on the right, the form decode_proof insists on.
    if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3F]);
    return out;
}

std::optional<std::array<unsigned char, 32>> decode_proof(std::string_view text) {
    if (text.size() != 43) return std::nullopt;
    std::array<unsigned char, 32> out{};
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t n = 0;
    for (char c : text) {
        int value = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
                    : c == '-' ? 62 : c == '_' ? 63 : -1;
        if (value < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (n == out.size()) return std::nullopt;
            out[n++] = static_cast<unsigned char>((buffer >> bits) & 0xFF);
        }
    }
    // The two bits left over must be zero in the one canonical form.
    if (n != out.size() || (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

// Must build the same text as the signing script: nonce N, time 5 and source /a give "N.5:/a".
std::array<unsigned char, 32> mac(const Previews::Key& key, std::string_view nonce, std::uint64_t issued,
                                  std::string_view source) {
    std::string message = std::string(nonce) + "." + std::to_string(issued) + ":" + std::string(source);
    std::array<unsigned char, 32> out{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), out.data(), &length);
    return out;
}

// The token's parts when they have the shape of a fresh, correctly signed click.
bool valid_click(const Previews::Key& key, std::string_view token, std::string_view source, std::uint64_t now,
                 std::string& nonce_out, std::uint64_t& issued_out) {
    // The last dot cuts off the proof and the first one ends the nonce, so "n.5.p" gives n, 5 and
    // p.
    auto last = token.rfind('.');
    if (last == std::string_view::npos) return false;
    std::string_view proof = token.substr(last + 1);
    std::string_view head = token.substr(0, last);
    auto first = head.find('.');
    if (first == std::string_view::npos) return false;
    std::string_view nonce = head.substr(0, first);
    std::string_view issued_text = head.substr(first + 1);
    std::uint64_t issued = 0;
    if (issued_text.empty()) return false;
    for (char c : issued_text)
        if (c < '0' || c > '9') return false;
    // The text is all digits by now, so this fails only on a number too large for 64 bits.
    auto [end, error] = std::from_chars(issued_text.data(), issued_text.data() + issued_text.size(), issued);
    if (error != std::errc() || end != issued_text.data() + issued_text.size()) return false;
    // `issued > now` is tested first, so the subtraction cannot wrap. With now at 200000, a click
    // issued at 80000 is exactly at the limit and passes; one from 79999 does not.
    if (issued > now || proof.size() != 43 || nonce.size() != 36 || now - issued > kClickLifetimeMs) return false;
    auto given = decode_proof(proof);
    if (!given) return false;
    auto expected = mac(key, nonce, issued, source);
    // Takes the same time wherever the bytes differ, so timing does not tell how much of a proof
    // was right.
    if (CRYPTO_memcmp(given->data(), expected.data(), expected.size()) != 0) return false;
    nonce_out = std::string(nonce);
    issued_out = issued;
    return true;
}

}  // namespace

Previews::Previews() {
    // Without a secure random source no click can be trusted: every preview
    // is then refused.
    if (auto key = fresh_key()) {
        key_ = *key;
        usable_ = true;
    }
}

std::string sign_click(const Previews::Key& key, std::string_view nonce, std::uint64_t issued, std::string_view source) {
    auto bytes = mac(key, nonce, issued, source);
    return base64url(bytes.data(), bytes.size());
}

Previews::Decision Previews::accept(std::string_view url, std::string_view proposed_name, std::uint64_t now,
                                    std::string_view service_origin, const std::filesystem::path& parent) {
    auto link = parse_preview_link(url, service_origin);
    if (!link) return {};
    // From here on a failure is a refusal; it no longer falls back to an ordinary download.
    Decision refused{Verdict::refuse, {}, link->source, kStaleClick};
    std::lock_guard lock(mutex_);
    std::string nonce;
    std::uint64_t issued = 0;
    if (!usable_ || !valid_click(key_, link->token, link->source, now, nonce, issued)) return refused;
    // A nonce is forgotten only when its click is too old for valid_click, so forgetting it does
    // not allow a second use. An entry dated after `now`, as when the clock was set back, counts
    // as age 0 and stays.
    std::erase_if(used_, [now](const auto& entry) {
        return (now > entry.second ? now - entry.second : 0) > kClickLifetimeMs;
    });
    // emplace inserts nothing for a known nonce, so a repeated link ends here.
    if (!used_.emplace(nonce, issued).second) return refused;

    // From here the nonce stays used, whatever happens.
    refused.message = kNotPrepared;
    // `finish` has only the address to go by, so an address can have one pending preview at a
    // time.
    if (pending_.find(url) != pending_.end()) return refused;
    if (!folder_) {
        auto made = PrivateFolder::create(parent, "kova-mail-pdfs-");
        if (!made) return refused;
        folder_ = std::move(*made);
    }
    // A folder for each preview keeps attachments of the same name apart.
    auto dir = PrivateFolder::create(folder_->path(), "preview-");
    if (!dir) return refused;
    auto file = (*dir)->path() / preview_file_name(proposed_name);
    // The entry owns the folder from here, so dropping the entry deletes the file too.
    pending_.emplace(std::string(url), PendingPreview{file, std::move(*dir)});
    return {Verdict::allow, file, link->source, {}};
}

std::optional<PendingPreview> Previews::finish(std::string_view url) {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(url);
    if (found == pending_.end()) return std::nullopt;
    // Moved out before the erase, so the folder outlives the map entry and now belongs to the
    // caller.
    PendingPreview entry = std::move(found->second);
    pending_.erase(found);
    return entry;
}

void Previews::reset() {
    std::lock_guard lock(mutex_);
    used_.clear();
    pending_.clear();
    folder_.reset();
    // Fired before it is replaced, so holders of the earlier signal are told and later callers of
    // `closing` get one that has not fired.
    closing_.trigger();
    closing_ = runtime::StopSignal();
}

runtime::StopSignal Previews::closing() {
    std::lock_guard lock(mutex_);
    return closing_;
}

bool is_previewable_pdf(const std::filesystem::path& file, native::PdfDocuments& pdfs) {
    struct stat facts {};
    if (::lstat(file.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
    // The lower bound comes first, so a negative size cannot become a huge unsigned one in the
    // cast.
    if (facts.st_size < 1 || static_cast<std::uintmax_t>(facts.st_size) > kLargestPdf) return false;
    return pdfs.opens_as_pdf(file);
}

}  // namespace kova_desktop::mail_pdf_preview
