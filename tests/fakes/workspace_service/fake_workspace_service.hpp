#pragma once
// A scripted stand-in for the workspace service: HTTPS on 127.0.0.1 with a
// certificate from a CA made when the fake starts (openssl), answers scripted
// per method and path, and a record of every request.
//
//   testing::FakeWorkspaceService service;
//   service.on("GET", "/api/desktop-ai/workspaces", testing::FakeReply::json(200, R"([{"id":"a"}])"));
//   service.export_environment();   // KOVA_TEST_SERVICE_ORIGIN, KOVA_TEST_CA_FILE
//   … run the code under test (in-process or kova-invoke with service.environment()) …
//   service.requests();              // method, path, Cookie, Origin, raw body
//
// Server-sent events: FakeReply::chunks holds the pieces, sent with
// `chunk_delay` between them as chunked transfer; `hold_open` keeps the
// connection open after the last piece. `head_delay` delays the status line
// (a server that does not answer). Every wait ends at once when the fake
// stops, so tests never sit out a long delay. `filler_bytes` appends a
// generated tail (a huge or endless answer) that is never held in memory.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kova_desktop::testing {

struct FakeReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> chunks;  // the body, in pieces
    bool chunked = false;             // chunked transfer instead of a Content-Length
    std::chrono::milliseconds head_delay{0};
    std::chrono::milliseconds chunk_delay{0};  // before each piece after the first
    std::chrono::milliseconds hold_open{0};    // after the last piece
    // After the pieces, this many bytes of `filler`, made as they are sent;
    // kEndless (chunked only) sends until the client goes away.
    static constexpr std::uint64_t kEndless = UINT64_MAX;
    std::uint64_t filler_bytes = 0;
    char filler = ' ';
    // The head goes out announcing a body, then the connection closes: a
    // connection dropped before the answer was read.
    bool drop_connection = false;

    static FakeReply json(int status, std::string body);
    static FakeReply text(int status, std::string body, std::string content_type = "text/plain");
    // text/event-stream in the given pieces, chunked.
    static FakeReply events(std::vector<std::string> pieces, std::chrono::milliseconds delay = {});
    FakeReply& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path with "?" and query when there is one
    std::string cookie;  // empty when absent
    std::string origin;  // empty when absent
    std::string content_type;
    std::string body;    // raw bytes as received
    std::multimap<std::string, std::string> headers;
    bool has_header(const std::string& name) const;
};

class FakeWorkspaceService {
public:
    FakeWorkspaceService();
    ~FakeWorkspaceService();
    FakeWorkspaceService(const FakeWorkspaceService&) = delete;
    FakeWorkspaceService& operator=(const FakeWorkspaceService&) = delete;

    // Every request to method+path gets this reply (replaces earlier scripts).
    void on(const std::string& method, const std::string& path, FakeReply reply);
    // Queues replies: each request takes the next; the last one repeats.
    void then(const std::string& method, const std::string& path, FakeReply reply);
    // Answers each request to method+path with what `make` builds from it
    // (for answers that depend on the request, such as a port it names).
    void respond(const std::string& method, const std::string& path,
                 std::function<FakeReply(const RecordedRequest&)> make);

    // Answers every request to a path under `prefix` (and not scripted
    // exactly) with what `make` builds from it: for protocols whose paths
    // carry ids and numbers.
    void respond_under(const std::string& method, const std::string& prefix,
                       std::function<FakeReply(const RecordedRequest&)> make);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    void clear_requests();
    // Waits until `count` requests to `path` were recorded.
    bool wait_for_requests(const std::string& path, std::size_t count, std::chrono::milliseconds limit) const;

    std::string origin() const;  // "https://127.0.0.1:PORT"
    int port() const;
    std::filesystem::path ca_file() const;
    std::filesystem::path folder() const;  // temporary folder with the CA

    // Sets KOVA_TEST_SERVICE_ORIGIN and KOVA_TEST_CA_FILE in this process.
    void export_environment() const;
    // The same pair as "NAME=value" texts, for a child's environment.
    std::vector<std::string> environment() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kova_desktop::testing
