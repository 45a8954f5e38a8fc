/*
 * Runs HTTP exchanges on libcurl, with a new easy and multi handle for each. Both send and stream
 * check the header fields, then give run an Exchange that points to a StreamHandler; run sets the
 * options and drives the transfer on the calling thread. Meanwhile on_header and on_body fill the
 * Exchange and call the handler. Afterwards the Exchange tells whether a head arrived or a
 * callback refused, and the Outcome holds libcurl's code and the stop flag.
 */
#include "connection/http_client.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "connection/header_fields.hpp"
#include "core/build_settings.hpp"

namespace kova_desktop::connection {
namespace {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// The static makes curl_global_init run once even when several threads call, and keeps its code,
// so later builds see the same failure. The client's constructor is private, so build gets here
// before run makes a handle.
CURLcode global_init() {
    static CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Also drops the line end at the back, so the blank line that closes a head becomes empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// One exchange in progress: what the libcurl callbacks write into.
struct Exchange {
    CURL* easy = nullptr;
    StreamHandler* handler = nullptr;
    std::vector<HttpHeader> headers;
    long status = 0;
    bool head_done = false;
    bool refused = false;

    // Sets head_done before asking on_head, so the handler is asked once and a refused head still
    // counts as arrived. Without an on_head, as in send, the head is accepted.
    bool finish_head() {
        head_done = true;
        if (handler && handler->on_head && !handler->on_head(status, headers)) {
            refused = true;
            return false;
        }
        return true;
    }
};

// libcurl calls this for each header line. Returning fewer bytes than it was given makes libcurl
// end the transfer with a write error; that is how a refusal gets through.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response head (after 1xx answers, only the final one counts).
        ex->headers.clear();
        long code = 0;
        curl_easy_getinfo(ex->easy, CURLINFO_RESPONSE_CODE, &code);
        ex->status = code;
        return size * count;
    }
    // The blank line ends a head. A 1xx status does not finish it, so on_head is not called and
    // the next status line clears the collected fields.
    if (trim(line).empty()) {
        long code = 0;
        curl_easy_getinfo(ex->easy, CURLINFO_RESPONSE_CODE, &code);
        ex->status = code;
        if (code >= 200 && !ex->head_done && !ex->finish_head()) return 0;
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
        ex->headers.push_back({std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
    return size * count;
}

// Finishes the head first if that has not happened yet, so on_data does not run before on_head.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    if (!ex->head_done && !ex->finish_head()) return 0;
    if (ex->handler && ex->handler->on_data && !ex->handler->on_data(std::string_view(data, size * count))) {
        ex->refused = true;
        return 0;
    }
    return size * count;
}

struct Outcome {
    CURLcode code = CURLE_OK;
    bool stopped = false;
};

Outcome run(const HttpRequest& request, const HttpClientOptions& options, Exchange& ex) {
    Outcome outcome;
    Easy easy(curl_easy_init());
    Multi multi(curl_multi_init());
    if (!easy || !multi) {
        outcome.code = CURLE_FAILED_INIT;
        return outcome;
    }
    ex.easy = easy.get();
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A redirect is handed to the caller as an ordinary 3xx answer.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // any_web_scheme takes precedence over plain_http.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, options.any_web_scheme ? "http,https" : options.plain_http ? "http" : "https");
    // libcurl reads 0 as no time limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.limit.count()));
    if (options.connect_limit)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_limit->count()));
    // An empty proxy string switches proxies off, including those named in environment variables;
    // leaving the option unset would let them apply.
    if (options.no_proxy) curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    auto ca = test_ca_file();
    if (ca) curl_easy_setopt(h, CURLOPT_CAINFO, ca->c_str());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);

    // libcurl does not copy this list or the header list below, so both must live until the
    // transfer is over.
    List pinned;
    if (options.pin) {
        // The form is host:port:address,address. Host h, port 443 and addresses a and b give
        // "h:443:a,b".
        std::string entry = options.pin->host + ":" + std::to_string(options.pin->port) + ":";
        for (std::size_t i = 0; i < options.pin->addresses.size(); ++i)
            entry += (i ? "," : "") + options.pin->addresses[i];
        pinned.reset(curl_slist_append(nullptr, entry.c_str()));
        curl_easy_setopt(h, CURLOPT_RESOLVE, pinned.get());
        // Each request makes its own connection to the checked addresses.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    }

    List list;
    auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (next) {
            // On success libcurl returns the head of the same list. Without release, reset would
            // free the list that it is about to hold.
            list.release();
            list.reset(next);
        }
    };
    for (const auto& header : request.headers) append(header.name + ": " + header.value);
    // A name with nothing after the colon tells libcurl to leave out a header it would add itself.
    append("Expect:");  // no 100-continue round trip
    if (options.length_announced_only) {
        curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        append("Connection: close");
    }
    // A request that carries a body by its method but has none says so:
    // without a length a server may wait for a body or refuse the request.
    if (!request.body && (request.method == "POST" || request.method == "PUT" || request.method == "PATCH"))
        append("Content-Length: 0");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

    if (request.method == "GET" && !request.body) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        // Tells libcurl to expect no body; with only the method word changed it would wait for
        // one.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        // Replaces just the method word. A GET with a body comes here too, since setting the body
        // below would otherwise turn the request into a POST.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        // The size must be set before the copy: libcurl copies that many bytes, while without it
        // the body would end at its first NUL.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body->c_str());
    }

    runtime::StopSignal* stop = ex.handler ? ex.handler->stop : nullptr;
    std::uint64_t wake_id = 0;
    curl_multi_add_handle(multi.get(), h);
    if (stop) {
        CURLM* m = multi.get();
        // curl_multi_wakeup may be called from another thread, so a stop cuts the poll below
        // short.
        wake_id = stop->on_stop([m] { curl_multi_wakeup(m); });
    }
    int running = 1;
    while (true) {
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            outcome.code = CURLE_FAILED_INIT;
            break;
        }
        // Tested before the stop signal, so a transfer that has just finished keeps its result
        // even if the stop fires at the same moment.
        if (!running) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
                if (msg->msg == CURLMSG_DONE) outcome.code = msg->data.result;
            }
            break;
        }
        if (stop && stop->triggered()) {
            outcome.stopped = true;
            break;
        }
        // Waits for network activity, a wakeup or 100 ms, whichever comes first.
        curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
        if (stop && stop->triggered()) {
            outcome.stopped = true;
            break;
        }
    }
    // The callback holds the raw multi handle, so it has to be withdrawn before that handle is
    // cleaned up on return.
    if (stop) stop->forget(wake_id);
    curl_multi_remove_handle(multi.get(), h);
    return outcome;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

std::optional<std::string> test_ca_file() {
#if defined(KOVA_TEST_HOOKS)
    // Test builds only: the fake workspace service's CA, made at test time.
    if (const char* path = std::getenv("KOVA_TEST_CA_FILE"); path && *path) return std::string(path);
#endif
    return std::nullopt;
}

Result<HttpClient> HttpClient::build(HttpClientOptions options) {
    CURLcode code = global_init();
    if (code != CURLE_OK) return Error(curl_easy_strerror(code));
    return HttpClient(options);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    if (auto problem = header_fields_problem(request.headers)) return Error(*problem);
    HttpResponse response;
    StreamHandler collect;
    collect.on_data = [&](std::string_view chunk) {
        // The body never exceeds the limit, so the subtraction cannot wrap. With 8 bytes left, a
        // piece of 8 is kept and a piece of 9 ends the transfer.
        if (chunk.size() > kMaxAnswerBytes - response.body.size()) {
            response.body_too_large = true;
            return false;  // ends the transfer here, before the piece is kept
        }
        response.body.append(chunk);
        return true;
    };
    Exchange ex;
    ex.handler = &collect;
    Outcome outcome = run(request, options_, ex);
    // Once a head has arrived, a failure goes into body_error and the status and headers are still
    // returned.
    if (!ex.head_done) {
        if (outcome.code == CURLE_OK) return Error("Empty reply from server");
        return Error(curl_easy_strerror(outcome.code));
    }
    response.status = ex.status;
    response.headers = std::move(ex.headers);
    if (response.body_too_large)
        response.body_error = kAnswerTooLarge;
    else if (outcome.code != CURLE_OK)
        response.body_error = curl_easy_strerror(outcome.code);
    return response;
}

StreamResult HttpClient::stream(const HttpRequest& request, StreamHandler& handler) const {
    // Nothing has been sent at this point, so the problem is reported as no_answer with status 0.
    if (auto problem = header_fields_problem(request.headers)) return {StreamEnd::no_answer, 0, *problem};
    Exchange ex;
    ex.handler = &handler;
    Outcome outcome = run(request, options_, ex);
    StreamResult result;
    result.status = ex.status;
    // The order matters. A stop leaves the code at CURLE_OK, so it would pass for a complete or
    // empty answer; a refusal shows up as a write error, so it would pass for a failed body.
    if (outcome.stopped) {
        result.end = StreamEnd::stopped;
    } else if (ex.refused) {
        result.end = StreamEnd::refused;
    } else if (!ex.head_done) {
        result.end = StreamEnd::no_answer;
        result.failure = outcome.code == CURLE_OK ? "Empty reply from server" : curl_easy_strerror(outcome.code);
    } else if (outcome.code != CURLE_OK) {
        result.end = StreamEnd::body_failed;
        result.failure = curl_easy_strerror(outcome.code);
    }
    return result;
}

}  // namespace kova_desktop::connection
