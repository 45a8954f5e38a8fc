#pragma once
// Absolute URLs: parsing, the parts that origin and path checks compare,
// relative resolution and form-encoded query parameters. libcurl's URL
// parser underneath, so every HTTP request sees URLs the same way.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::connection {

class Url {
public:
    // Parses an absolute URL; failures carry the parser's own description.
    static Result<Url> parse(std::string_view text);

    Url(const Url& other);
    Url& operator=(const Url& other);
    Url(Url&&) noexcept;
    Url& operator=(Url&&) noexcept;
    ~Url();

    std::string text() const;
    std::string scheme() const;
    std::string host() const;
    // The port as written, none for the scheme's default.
    std::optional<std::string> port() const;
    std::string path() const;
    // The raw query without "?", none when there is no query.
    std::optional<std::string> query() const;
    // scheme "://" host [":" port], the default port left out.
    std::string origin() const;
    // Whether the URL carries a user name or a password.
    bool has_credentials() const;
    // The user name and password as written, none when absent.
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;

    // The same URL with another host text.
    Result<Url> with_host(std::string_view host) const;

    // Resolves a relative reference ("/api/x?y=1") against this URL.
    Result<Url> resolve(std::string_view reference) const;

    // Appends name=value (form-encoded) after any existing query parameters.
    Url with_query_parameter(std::string_view name, std::string_view value) const;

    // The query's parameters decoded as a form ("+" is a blank, %XX a byte).
    std::vector<std::pair<std::string, std::string>> query_parameters() const;

private:
    struct Handle;
    explicit Url(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// Form encoding of one name or value (application/x-www-form-urlencoded).
std::string form_encode(std::string_view text);
std::string form_decode(std::string_view text);

}  // namespace kova_desktop::connection
