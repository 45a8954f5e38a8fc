/*
 * Makes the random key and digest for a browser sign-in, checks the answers that come back, and
 * builds the client and requests that carry the exchange. The functions share no state: the text
 * make_verifier returns is what challenge_for hashes. A failed check gives an Error or false and
 * never a repaired value.
 */
#include "login/sign_in.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "connection/service_origin.hpp"

namespace kova_desktop::login {
namespace {

std::string hex(const unsigned char* bytes, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half goes first and a small byte keeps its leading zero: 0x0a becomes "0a", so
        // 32 bytes give exactly 64 digits.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

Result<std::string> make_verifier() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("Could not make a sign-in key");
    return hex(bytes, sizeof bytes);
}

std::string challenge_for(std::string_view verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &size, EVP_sha256(), nullptr);
    // SHA-256 fills only the first 32 bytes of the buffer; the rest is uninitialised and must stay
    // out of the text.
    return hex(digest, size);
}

Result<connection::Url> parse_sign_in_response(std::string_view text, std::string_view expected_path) {
    auto url = connection::Url::parse(text);
    if (!url) return std::move(url).error();
    if (!connection::is_workspace_origin(*url) || url->path() != expected_path) return Error("Invalid sign-in response");
    return url;
}

bool sign_in_url_names_port(const connection::Url& sign_in_url, int port) {
    const std::string wanted = std::to_string(port);
    // The comparison is on text, so "08080" does not match 8080. A "port" with another value does
    // not end the search: port=1&port=8080 still matches 8080.
    for (const auto& [name, value] : sign_in_url.query_parameters())
        if (name == "port" && value == wanted) return true;
    return false;
}

bool is_sign_in_code(std::string_view code) {
    if (code.size() != 6) return false;
    for (char c : code)
        if (c < '0' || c > '9') return false;
    return true;
}

Result<std::string> session_cookie_from(const std::optional<std::string>& first_set_cookie) {
    if (!first_set_cookie) return Error("Missing native session");
    for (unsigned char c : *first_set_cookie)
        if (!(c == ' ' || c == '\t' || (c >= 0x21 && c <= 0x7e))) return Error("Missing native session");
    // Checked as a view and copied once: GCC 12 mistakes the move of a
    // checked short string for an overflow.
    const std::string_view whole = *first_set_cookie;
    // Without attributes find returns npos and substr keeps the whole value.
    const std::string_view pair = whole.substr(0, whole.find(';'));
    const std::string_view name = kSessionCookieName;
    // The length test must come first, as it keeps pair[name.size()] in range. The '=' test
    // refuses a longer name with the same start. The limit covers the whole pair: 19 characters of
    // name and the '=' leave 4076 for the value.
    if (pair.size() <= name.size() || pair.compare(0, name.size(), name) != 0 || pair[name.size()] != '=' || pair.size() > kCookiePairLimit ||
        pair.find_first_of("\r\n") != std::string_view::npos)
        return Error("Invalid native session");
    return std::string(pair);
}

Result<connection::HttpClient> sign_in_client() { return connection::HttpClient::build({std::chrono::seconds(20)}); }

connection::HttpRequest sign_in_request(std::string_view path, std::string json_body) {
    connection::HttpRequest request;
    request.method = "POST";
    request.url = connection::service_origin() + std::string(path);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(json_body);
    return request;
}

}  // namespace kova_desktop::login
