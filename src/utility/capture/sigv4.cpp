/*
 * Computes AWS Signature Version 4 for an HTTP request. authorization() is the outermost step: the
 * request is put into canonical form and hashed, the hash is bound to time, region and service in
 * string_to_sign, and the result is signed with a key derived from the secret. The functions share
 * no state, so the request and scope passed in must agree with what is really sent, down to the
 * same timestamp.
 */
#include "utility/capture/sigv4.hpp"

#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <ctime>
#include <map>

namespace kova_desktop::utility::capture::sigv4 {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Returns the 32 raw digest bytes, which may include zeros, so the result must be passed on with
// its length and not as a C string.
std::string hmac(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &size);
    return std::string(reinterpret_cast<const char*>(out), size);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Leading and trailing blanks dropped, inner runs of blanks made one.
std::string trimmed_value(std::string_view value) {
    std::string out;
    bool pending_space = false;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            // A blank is only noted here and written once another character follows, so "  a   b "
            // becomes "a b" with nothing trailing.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out += c;
    }
    return out;
}

// Lower-case names in order, each with its values joined by ",".
std::map<std::string, std::string> canonical_headers(const Request& request) {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : request.headers) {
        // A map gives the sorted names the signature needs. When a name repeats, even in other
        // letter case, values are appended in request order: "1" and "2" become "1,2".
        auto [it, fresh] = out.emplace(lower(name), trimmed_value(value));
        if (!fresh) it->second.append(",").append(trimmed_value(value));
    }
    return out;
}

std::string signed_header_names(const std::map<std::string, std::string>& headers) {
    std::string out;
    for (const auto& [name, _] : headers) out += (out.empty() ? "" : ";") + name;
    return out;
}

// The YYYYMMDD part in front of the "T".
std::string_view date_of(std::string_view amz_date) { return amz_date.substr(0, 8); }

std::string credential_scope(const Scope& scope) {
    return std::string(date_of(scope.amz_date)) + "/" + std::string(scope.region) + "/" + std::string(scope.service) +
           "/aws4_request";
}

}  // namespace

std::string uri_encode(std::string_view text, bool keep_slash) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, because a negative char would break the shift and index below. Each byte of a
    // UTF-8 character is encoded alone, so "é" becomes "%C3%A9"; a space becomes "%20", not "+".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~';
        if (unreserved || (keep_slash && c == '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kUpperHex[c >> 4];
            out += kUpperHex[c & 15];
        }
    }
    return out;
}

std::string hex_of(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return hex_of(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string canonical_query(const std::vector<std::pair<std::string, std::string>>& query) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(query.size());
    for (const auto& [name, value] : query) encoded.emplace_back(uri_encode(name, false), uri_encode(value, false));
    // Sorted after encoding because the order can differ: "|" comes after "a" as a raw byte, but
    // its encoded form "%7C" comes before it.
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) out += (out.empty() ? "" : "&") + name + "=" + value;
    return out;
}

// canonical_uri and payload_hash are taken as given, so the caller must already have encoded the
// path and hashed the body.
std::string canonical_request(const Request& request) {
    auto headers = canonical_headers(request);
    std::string out = request.method + "\n" + request.canonical_uri + "\n" + canonical_query(request.query) + "\n";
    for (const auto& [name, value] : headers) out += name + ":" + value + "\n";
    // Each header line already ends in a line break, so this extra one produces the blank line
    // that the format requires after the headers.
    out.append("\n").append(signed_header_names(headers)).append("\n").append(request.payload_hash);
    return out;
}

std::string string_to_sign(const Request& request, const Scope& scope) {
    return "AWS4-HMAC-SHA256\n" + std::string(scope.amz_date) + "\n" + credential_scope(scope) + "\n" +
           sha256_hex(canonical_request(request));
}

// Each HMAC output keys the next, in the fixed order date, region, service, terminator. The key is
// therefore valid for one day, region and service only.
std::string signing_key(std::string_view secret_key, std::string_view date, std::string_view region,
                        std::string_view service) {
    std::string key = hmac("AWS4" + std::string(secret_key), date);
    key = hmac(key, region);
    key = hmac(key, service);
    return hmac(key, "aws4_request");
}

std::string signature(const Request& request, const Scope& scope) {
    // The date comes from the same amz_date as the credential scope; a different day in either
    // would make the signature fail.
    std::string key = signing_key(scope.secret_key, date_of(scope.amz_date), scope.region, scope.service);
    return hex_of(hmac(key, string_to_sign(request, scope)));
}

std::string authorization(const Request& request, const Scope& scope) {
    return "AWS4-HMAC-SHA256 Credential=" + std::string(scope.access_key) + "/" + credential_scope(scope) +
           ", SignedHeaders=" + signed_header_names(canonical_headers(request)) +
           ", Signature=" + signature(request, scope);
}

// Call once per request and reuse the string for both header and scope, since a second call may
// fall in the next second.
std::string amz_date_now() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // Sixteen characters, eight for the date, "T", six for the time and "Z", plus the terminating
    // zero.
    char text[17];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace kova_desktop::utility::capture::sigv4
