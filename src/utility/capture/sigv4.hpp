#pragma once
// Request signing for S3 (AWS Signature Version 4, header form): the
// canonical request, the string to sign, the derived key and the
// Authorization header. Pure functions, so that the published test vectors
// check them without a network.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kova_desktop::utility::capture::sigv4 {

struct Request {
    std::string method;
    std::string canonical_uri;  // the path as it goes on the wire, already encoded
    std::vector<std::pair<std::string, std::string>> query;    // names and values not yet encoded
    std::vector<std::pair<std::string, std::string>> headers;  // every header to sign
    std::string payload_hash;                                  // lowercase hex SHA-256 of the body
};

struct Scope {
    std::string_view access_key;
    std::string_view secret_key;
    std::string_view region;
    std::string_view service;
    std::string_view amz_date;  // "YYYYMMDDTHHMMSSZ"
};

// RFC 3986 encoding: unreserved characters stay, every other byte is %XX
// (upper-case hex); "/" stays when `keep_slash`.
std::string uri_encode(std::string_view text, bool keep_slash);
std::string sha256_hex(std::string_view bytes);
std::string hex_of(std::string_view bytes);

// The query as it is signed and as it goes on the wire: encoded pairs
// sorted by name, then value.
std::string canonical_query(const std::vector<std::pair<std::string, std::string>>& query);
std::string canonical_request(const Request& request);
std::string string_to_sign(const Request& request, const Scope& scope);
// The raw bytes of the signing key for the scope's date, region and service.
std::string signing_key(std::string_view secret_key, std::string_view date, std::string_view region,
                        std::string_view service);
std::string signature(const Request& request, const Scope& scope);
// "AWS4-HMAC-SHA256 Credential=…, SignedHeaders=…, Signature=…"
std::string authorization(const Request& request, const Scope& scope);

// "YYYYMMDDTHHMMSSZ" for now.
std::string amz_date_now();

}  // namespace kova_desktop::utility::capture::sigv4
