/*
 * Wraps a libcurl URL handle as a value type and adds form encoding for query text. parse and
 * resolve build a handle from text, the getters read its parts through part, and the methods that
 * derive another URL work on a duplicate, so the Url they are called on stays as it was. Query
 * parameters are split from the raw query first and decoded piece by piece afterwards.
 */
#include "connection/url.hpp"

#include <curl/curl.h>

namespace kova_desktop::connection {

// Sole owner of one CURLU. Copying is deleted because two owners would free the same handle twice.
struct Url::Handle {
    CURLU* url = nullptr;
    explicit Handle(CURLU* u) : url(u) {}
    ~Handle() {
        if (url) curl_url_cleanup(url);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

namespace {

struct CurlText {
    char* text = nullptr;
    ~CurlText() {
        if (text) curl_free(text);
    }
};

// libcurl allocates the text it returns, so CurlText frees it on each way out. A missing part and
// a failed read both come back as none.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    CurlText out;
    if (curl_url_get(url, which, &out.text, flags) != CURLUE_OK || !out.text) return std::nullopt;
    return std::string(out.text);
}

std::string describe(CURLUcode code) { return curl_url_strerror(code); }

}  // namespace

Url::Url(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Url::Url(const Url& other) : handle_(std::make_unique<Handle>(curl_url_dup(other.handle_->url))) {}
Url& Url::operator=(const Url& other) {
    if (this != &other) handle_ = std::make_unique<Handle>(curl_url_dup(other.handle_->url));
    return *this;
}
// A moved-from Url holds no handle: assign to it or destroy it, but do not read or copy it.
Url::Url(Url&&) noexcept = default;
Url& Url::operator=(Url&&) noexcept = default;
Url::~Url() = default;

Result<Url> Url::parse(std::string_view text) {
    auto handle = std::make_unique<Handle>(curl_url());
    if (!handle->url) return Error("Out of memory");
    // libcurl reads up to a zero byte, which a string_view need not have at its end.
    std::string owned(text);
    // Only absolute URLs with a scheme; no guessing, no implicit scheme.
    CURLUcode code = curl_url_set(handle->url, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) return Error(describe(code));
    return Url(std::move(handle));
}

std::string Url::text() const { return part(handle_->url, CURLUPART_URL).value_or(""); }
std::string Url::scheme() const { return part(handle_->url, CURLUPART_SCHEME).value_or(""); }
std::string Url::host() const { return part(handle_->url, CURLUPART_HOST).value_or(""); }
std::optional<std::string> Url::port() const { return part(handle_->url, CURLUPART_PORT); }
std::string Url::path() const { return part(handle_->url, CURLUPART_PATH).value_or("/"); }
std::optional<std::string> Url::query() const { return part(handle_->url, CURLUPART_QUERY); }

// Path, query and user name are left out, so two URLs that differ only there give the same text.
// Port 443 is dropped for https but kept for http.
std::string Url::origin() const {
    std::string s = scheme();
    std::string out = s + "://" + host();
    // The scheme's default port is never written, also when the URL spelled it out.
    if (auto p = port(); p && !((s == "https" && *p == "443") || (s == "http" && *p == "80"))) out += ":" + *p;
    return out;
}

bool Url::has_credentials() const {
    return part(handle_->url, CURLUPART_USER).has_value() || part(handle_->url, CURLUPART_PASSWORD).has_value();
}

std::optional<std::string> Url::user() const { return part(handle_->url, CURLUPART_USER); }
std::optional<std::string> Url::password() const { return part(handle_->url, CURLUPART_PASSWORD); }

Result<Url> Url::with_host(std::string_view host) const {
    Url copy(*this);
    const std::string owned(host);
    CURLUcode code = curl_url_set(copy.handle_->url, CURLUPART_HOST, owned.c_str(), 0);
    if (code != CURLUE_OK) return Error(describe(code));
    return copy;
}

Result<Url> Url::resolve(std::string_view reference) const {
    auto handle = std::make_unique<Handle>(curl_url_dup(handle_->url));
    if (!handle->url) return Error("Out of memory");
    std::string owned(reference);
    // Setting the URL on a handle that already holds one resolves a relative reference against it.
    // An absolute reference replaces the host as well, so callers that need the same origin must
    // compare it afterwards.
    CURLUcode code = curl_url_set(handle->url, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) return Error(describe(code));
    return Url(std::move(handle));
}

Url Url::with_query_parameter(std::string_view name, std::string_view value) const {
    Url copy(*this);
    std::string pair = form_encode(name) + "=" + form_encode(value);
    // The pair is already encoded, so libcurl is not asked to encode it again; it puts in the "&"
    // itself. The query "a=1" with q and "x y" becomes "a=1&q=x+y".
    curl_url_set(copy.handle_->url, CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY);
    return copy;
}

std::vector<std::pair<std::string, std::string>> Url::query_parameters() const {
    std::vector<std::pair<std::string, std::string>> out;
    auto q = query();
    if (!q) return out;
    std::string_view rest = *q;
    while (true) {
        auto amp = rest.find('&');
        std::string_view piece = rest.substr(0, amp);
        if (!piece.empty()) {
            // Splitting at the first "=" and decoding later keeps encoded marks inside the value:
            // "k=a%26b=c" gives k and "a&b=c". Order and repeated names are kept.
            auto eq = piece.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(form_decode(piece), "");
            else
                out.emplace_back(form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

std::string form_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up still give a table index of 0 to 15; the bytes C3 A9
    // become "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string form_decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && value(text[i + 1]) >= 0 &&
                   value(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the "/". A cut-off or non-hex escape goes to the last
            // branch, which keeps its "%" as text.
            out += static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kova_desktop::connection
