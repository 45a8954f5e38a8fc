/*
 * Answers page requests from the embedded front end and fits the content-security policy to each
 * HTML page. answer_page_request turns the address into a table path, tries a few candidates, and
 * picks the type from the bytes found. For an HTML entry with a configured policy,
 * rewrite_page_policy puts fresh nonces into the page and adds the same nonces, together with the
 * hashes, to the parsed policy. Page and policy therefore belong together: a page sent with the
 * policy of another answer would have its nonces refused.
 */
#include "assets/page_scheme.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "assets/content_type.hpp"

namespace kova_desktop::assets {
namespace {

// One policy entry: "img-src 'self' data:" has the name img-src and two sources. Order is kept
// through parsing and joining.
struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

// Splits at semicolons and then at white space. A piece without a word, such as the one after a
// trailing semicolon, yields no directive.
std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> out;
    std::size_t start = 0;
    while (start <= policy.size()) {
        auto end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        std::istringstream words{std::string(policy.substr(start, end - start))};
        Directive directive;
        std::string word;
        if (words >> directive.name) {
            while (words >> word) directive.sources.push_back(word);
            out.push_back(std::move(directive));
        }
        start = end + 1;
    }
    return out;
}

std::string join_policy(const std::vector<Directive>& directives) {
    std::string out;
    for (const auto& directive : directives) {
        if (!out.empty()) out += "; ";
        out += directive.name;
        for (const auto& source : directive.sources) out += " " + source;
    }
    return out;
}

// Replaces each placeholder from the start by a fresh nonce and returns the
// nonces in order of occurrence.
std::vector<std::string> replace_tokens(std::string& page, std::string_view token) {
    // Each occurrence gets its own nonce, and the search resumes behind the inserted text, so a
    // replacement is not scanned again.
    std::vector<std::string> nonces;
    std::size_t at = 0;
    while ((at = page.find(token, at)) != std::string::npos) {
        nonces.push_back(fresh_nonce());
        page.replace(at, token.size(), nonces.back());
        at += nonces.back().size();
    }
    return nonces;
}

void extend_directive(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& nonces,
                      const std::vector<std::string>& sources) {
    // With nothing to add, the policy stays as configured; in particular no new directive is
    // created.
    if (nonces.empty() && sources.empty()) return;
    Directive* directive = nullptr;
    for (auto& d : directives)
        if (d.name == name) directive = &d;
    // The pointer is taken after push_back, since growing the vector may move its elements.
    if (!directive) {
        directives.push_back(Directive{std::string(name), {}});
        directive = &directives.back();
    }
    // A newly created directive replaces the default-src fallback for its kind, so without 'self'
    // the application's own files would no longer be admitted by it.
    bool has_self = false;
    for (const auto& s : directive->sources) has_self = has_self || s == "'self'";
    if (!has_self) directive->sources.push_back("'self'");
    for (const auto& nonce : nonces) directive->sources.push_back("'nonce-" + nonce + "'");
    for (const auto& source : sources) directive->sources.push_back(source);
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop adds up
// partial reads and retries on EINTR.
std::string fresh_nonce() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no secure random source: nothing safe to answer with
        }
        filled += static_cast<std::size_t>(got);
    }
    return std::to_string(value);
}

RewrittenPage rewrite_page_policy(std::string page, std::string_view policy, const std::vector<CspHash>& hashes,
                                  const PagePolicy& settings) {
    auto directives = parse_policy(policy);
    std::vector<std::string> script_sources, style_sources;
    // Sorts the hashes by kind; those of a kind whose directive may not change are then left
    // unused.
    for (const auto& hash : hashes)
        (hash.kind == CspHash::Kind::script ? script_sources : style_sources).push_back(hash.source);
    // When a directive may not change, its placeholders stay in the page too, because
    // replace_tokens runs only as part of the extension.
    if (settings.may_change_script_src)
        extend_directive(directives, "script-src", replace_tokens(page, kScriptNonceToken), script_sources);
    if (settings.may_change_style_src)
        extend_directive(directives, "style-src", replace_tokens(page, kStyleNonceToken), style_sources);
    return RewrittenPage{std::move(page), join_policy(directives)};
}

SchemeResponse answer_page_request(const AssetProvider& assets, const PagePolicy& policy,
                                   const SchemeRequest& request) {
    // The query is cut off before decoding, so an encoded "%3F" remains part of the name.
    // "/settings/" becomes "settings", and "/" becomes "index.html".
    std::string_view path = uri_path(request.uri);
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string name = percent_decode_lossy(path);
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (name.empty()) name = "index.html";

    std::string found_path;
    std::optional<std::string> bytes;
    // For "settings" this tries "/settings", "/settings.html", "/settings/index.html" and finally
    // "/index.html", so an unknown path gets the entry page with status 200.
    for (const auto& candidate : {"/" + name, "/" + name + ".html", "/" + name + "/index.html", std::string("/index.html")}) {
        bytes = assets.lookup_asset(candidate);
        if (bytes) {
            found_path = candidate;
            break;
        }
    }

    SchemeResponse response;
    if (!bytes) {
        response.status = 500;
        response.headers.emplace_back("Content-Type", "text/plain");
        response.body = "The front end has no entry page.";
        return response;
    }

    // Must run before the page is moved into the rewrite below, as it reads the bytes.
    std::string type = content_type(name, *bytes);
    std::optional<std::string> answer_policy;
    // Judged by the entry found, not the name asked for: "settings" has no suffix but may have led
    // to an HTML page. The page hashes are looked up by that same path.
    if (ends_with(found_path, ".html") && policy.content_security_policy) {
        auto rewritten =
            rewrite_page_policy(std::move(*bytes), *policy.content_security_policy, assets.page_hashes(found_path), policy);
        bytes = std::move(rewritten.page);
        answer_policy = std::move(rewritten.policy);
    }

    response.status = 200;
    response.headers.emplace_back("Content-Type", std::move(type));
    if (answer_policy) response.headers.emplace_back("Content-Security-Policy", std::move(*answer_policy));
    if (auto origin = find_header(request.headers, "Origin"); origin && *origin == kPageOrigin)
        response.headers.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
    response.body = std::move(*bytes);
    return response;
}

}  // namespace kova_desktop::assets
