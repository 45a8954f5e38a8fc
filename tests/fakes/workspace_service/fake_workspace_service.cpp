/*
 * Runs an HTTPS server on a loopback port in a background thread and answers requests from what a
 * test scripted. Construction makes a CA and a server certificate in a temporary folder, binds a
 * port and starts the accept loop. Requests then go to one handler, which records the request,
 * picks a reply and streams its body. Scripts, records and the stopping flag share one mutex, and
 * one condition variable wakes both delayed replies and tests waiting for requests. Destruction
 * raises the flag before it stops the server, so that delayed replies give up first.
 */
#include "fakes/workspace_service/fake_workspace_service.hpp"

#include "support/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>


namespace kova_desktop::testing {

// The body is one piece and `chunked` stays false, so the handler announces its exact length.
FakeReply FakeReply::json(int status, std::string body) {
    FakeReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.chunks.push_back(std::move(body));
    return reply;
}

FakeReply FakeReply::text(int status, std::string body, std::string content_type) {
    FakeReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", std::move(content_type));
    reply.chunks.push_back(std::move(body));
    return reply;
}

// The status stays at the default 200. The delay falls between pieces: three pieces at 50 ms
// spread over about 100 ms.
FakeReply FakeReply::events(std::vector<std::string> pieces, std::chrono::milliseconds delay) {
    FakeReply reply;
    reply.headers.emplace_back("Content-Type", "text/event-stream");
    reply.chunks = std::move(pieces);
    reply.chunked = true;
    reply.chunk_delay = delay;
    return reply;
}

// Header names compare without case in HTTP, while the multimap's own lookup is case-sensitive, so
// this walks all the entries.
bool RecordedRequest::has_header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return true;
    return false;
}

namespace {

// A non-zero exit becomes an exception carrying the program's error output, so a failed openssl
// step ends the fake's construction there. `argv` must hold at least the program.
void run_or_throw(const std::vector<std::string>& argv) {
    ProgramRun run = run_program(argv);
    if (run.status != 0) throw std::runtime_error("fake service: " + argv[0] + " failed: " + run.err);
}

void make_certificates(const std::filesystem::path& dir) {
    const std::string openssl = "/usr/bin/openssl";
    auto p = [&](const char* name) { return (dir / name).string(); };
    // The CA comes first because the last step signs with its key. Two days of validity are
    // enough, as each fake makes its own.
    run_or_throw({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Kova Test CA", "-addext",
                  "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    // This makes only a key and a signing request. -nodes leaves the key unencrypted, so the
    // server can load it without a passphrase.
    run_or_throw({openssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"});
    {
        std::ofstream ext(p("server.ext"));
        ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
               "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
    }
    run_or_throw({openssl, "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
                  "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext")});
}

// tolower is undefined for negative values, which a plain char can hold, hence the cast to
// unsigned char.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

struct FakeWorkspaceService::Impl {
    std::filesystem::path dir;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    // Set by the server thread once its accept loop has returned; the destructor polls it without
    // the mutex, so it is atomic.
    std::atomic<bool> listening_done{false};
    int port = 0;

    // Guards `stopping`, the scripts, both kinds of responder and the records.
    mutable std::mutex mutex;
    // Signalled after each recorded request and when the fake stops; waiters recheck their own
    // condition on waking.
    mutable std::condition_variable changed;
    bool stopping = false;
    std::map<std::string, std::deque<FakeReply>> scripts;  // "METHOD path"
    std::map<std::string, std::function<FakeReply(const RecordedRequest&)>> responders;
    std::vector<std::pair<std::string, std::function<FakeReply(const RecordedRequest&)>>> prefix_responders;
    std::vector<RecordedRequest> records;

    bool stopped() const {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Waits `d` unless the fake stops first; answers false when it stopped.
    bool pause(std::chrono::milliseconds d) {
        // No delay counts as completed even while stopping, and takes no lock.
        if (d.count() <= 0) return true;
        std::unique_lock lock(mutex);
        // wait_for answers the predicate's last value, true when stopping, so it is negated. A
        // wake-up for a new record just resumes the wait.
        return !changed.wait_for(lock, d, [&] { return stopping; });
    }

    // Runs on the server's worker threads, possibly several at once. Shared state is touched only
    // under the lock; the reply is then built from local copies.
    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest record;
        record.method = req.method;
        record.path = req.path;
        record.target = req.target;
        record.cookie = req.get_header_value("Cookie");
        record.origin = req.get_header_value("Origin");
        record.content_type = req.get_header_value("Content-Type");
        record.body = req.body;
        for (const auto& [k, v] : req.headers) record.headers.emplace(k, v);

        std::optional<FakeReply> reply;
        std::function<FakeReply(const RecordedRequest&)> responder;
        {
            std::lock_guard lock(mutex);
            // Recorded before any delay, so a test can wait for a request whose answer is still
            // held back.
            records.push_back(record);
            // The function is copied out and called after the lock is released, so a responder may
            // itself use the fake without deadlock.
            if (auto r = responders.find(req.method + " " + req.path); r != responders.end()) responder = r->second;
            auto it = scripts.find(req.method + " " + req.path);
            if (it != scripts.end() && !it->second.empty()) {
                reply = it->second.front();
                // The last reply stays queued. With A and B queued, the first request gets A and
                // all later ones get B.
                if (it->second.size() > 1) it->second.pop_front();
            }
            // Prefixes count only when nothing exact matched. The loop does not stop at a match,
            // so the latest registered one wins. The comparison is textual: "/files/1" also covers
            // "/files/10".
            if (!responder && !reply)
                for (const auto& [key, make] : prefix_responders)
                    if ((req.method + " " + req.path).rfind(key, 0) == 0) responder = make;
        }
        changed.notify_all();
        if (responder) reply = responder(record);
        if (!reply) reply = FakeReply::json(404, R"({"error":"Not scripted in the fake service"})");
        // False means the fake is stopping, so no reply is prepared.
        if (!pause(reply->head_delay)) return;

        res.status = reply->status;
        std::string content_type = "application/octet-stream";
        for (const auto& [name, value] : reply->headers) {
            // The content type is handed over together with the body below, so it is kept out of
            // the ordinary headers.
            if (lower(name) == "content-type")
                content_type = value;
            else
                res.set_header(name.c_str(), value);
        }
        if (reply->drop_connection) {
            // Announces 64 bytes, then the provider fails on its first call, so the connection
            // ends with none of them sent.
            res.set_content_provider(64, content_type, [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        // The server calls the content provider after this method has returned, so the reply must
        // live on with the lambdas that share it.
        auto shared = std::make_shared<FakeReply>(std::move(*reply));
        std::size_t length = 0;
        for (const auto& c : shared->chunks) length += c.size();
        // Pieces of 3 and 5 bytes with a filler of 100 announce 108. The endless marker is left
        // out, as adding the largest 64-bit value would wrap the sum.
        if (shared->filler_bytes != FakeReply::kEndless) length += shared->filler_bytes;
        auto write_all = [this, shared](httplib::DataSink& sink) {
            for (std::size_t i = 0; i < shared->chunks.size(); ++i) {
                if (i > 0 && !pause(shared->chunk_delay)) return false;
                const auto& c = shared->chunks[i];
                // A zero-length chunk is what ends a chunked body, so an empty piece adds only its
                // delay.
                if (!c.empty() && !sink.write(c.data(), c.size())) return false;
            }
            // One 64 KiB block is sent repeatedly: 150000 filler bytes go out as 65536, 65536 and
            // 18928.
            const std::string piece(64 * 1024, shared->filler);
            for (std::uint64_t left = shared->filler_bytes; left > 0;) {
                // The filler has no pauses in which to notice a stop, so each round asks.
                if (stopped()) return false;
                std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
                if (!sink.write(piece.data(), n)) return false;  // the client went away
                // An endless count is never reduced; that loop ends only by a stop or a failed
                // write.
                if (left != FakeReply::kEndless) left -= n;
            }
            return pause(shared->hold_open);
        };
        if (shared->chunked) {
            res.set_chunked_content_provider(content_type, [write_all](std::size_t, httplib::DataSink& sink) {
                if (!write_all(sink)) return false;
                sink.done();
                return true;
            });
        } else if (length == 0 && shared->hold_open.count() == 0) {
            res.set_content("", content_type);
        } else {
            res.set_content_provider(length, content_type,
                                     [write_all](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The call at offset 0 writes the whole announced length,
                                         // so a later call must not send the body again.
                                         if (offset != 0) return true;
                                         return write_all(sink);
                                     });
        }
    }
};

FakeWorkspaceService::FakeWorkspaceService() : impl_(std::make_unique<Impl>()) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/kova-fake-service-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("fake service: no temporary folder");
    impl_->dir = pattern;
    make_certificates(impl_->dir);
    impl_->server = std::make_unique<httplib::SSLServer>((impl_->dir / "server.pem").c_str(),
                                                         (impl_->dir / "server.key").c_str());
    if (!impl_->server->is_valid()) throw std::runtime_error("fake service: TLS set-up failed");
    // The Impl stays at this address for the fake's lifetime, so handler and thread can hold a
    // plain pointer.
    auto* impl = impl_.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    impl_->server->Get(".*", handler);
    impl_->server->Post(".*", handler);
    impl_->server->Put(".*", handler);
    impl_->server->Patch(".*", handler);
    impl_->server->Delete(".*", handler);
    impl_->server->Options(".*", handler);
    impl_->server->set_keep_alive_max_count(100);
    impl_->server->set_read_timeout(30, 0);
    impl_->server->set_write_timeout(30, 0);
    // The system picks a free port, so several fakes can run side by side. Binding before the
    // thread starts makes port() and origin() valid straight away.
    impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("fake service: cannot listen on 127.0.0.1");
    impl_->thread = std::thread([impl] {
        impl->server->listen_after_bind();
        impl->listening_done = true;
    });
    // A stop() that came before the accept loop started would be missed;
    // hand the fake out only once it is accepting.
    for (int i = 0; i < 500 && !impl_->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeWorkspaceService::~FakeWorkspaceService() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex, so a pause cannot miss it between testing the flag and going to
        // sleep.
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    // Stopping is repeated until the accept loop is known to have returned.
    while (!impl_->listening_done) {
        impl_->server->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The thread uses the Impl, so it must end before the members are destroyed.
    if (impl_->thread.joinable()) impl_->thread.join();
    std::error_code ignored;
    std::filesystem::remove_all(impl_->dir, ignored);
}

// Drops an exact responder too, because the handler would prefer it to this reply.
void FakeWorkspaceService::on(const std::string& method, const std::string& path, FakeReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->responders.erase(method + " " + path);
    auto& queue = impl_->scripts[method + " " + path];
    queue.clear();
    queue.push_back(std::move(reply));
}

// Takes precedence over replies queued for the same key, until on() removes it.
void FakeWorkspaceService::respond(const std::string& method, const std::string& path,
                                   std::function<FakeReply(const RecordedRequest&)> make) {
    std::lock_guard lock(impl_->mutex);
    impl_->responders[method + " " + path] = std::move(make);
}

// Appends without clearing: on(A) followed by then(B) gives A once and B from then on.
void FakeWorkspaceService::then(const std::string& method, const std::string& path, FakeReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts[method + " " + path].push_back(std::move(reply));
}

void FakeWorkspaceService::respond_under(const std::string& method, const std::string& prefix,
                                         std::function<FakeReply(const RecordedRequest&)> make) {
    std::lock_guard lock(impl_->mutex);
    impl_->prefix_responders.emplace_back(method + " " + prefix, std::move(make));
}

// Returns a copy, as workers may append while the caller reads.
std::vector<RecordedRequest> FakeWorkspaceService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}

std::vector<RecordedRequest> FakeWorkspaceService::requests_to(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : impl_->records)
        if (r.path == path) out.push_back(r);
    return out;
}

void FakeWorkspaceService::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->records.clear();
}

// Counts from the last clear_requests(), including requests already there. False means the limit
// passed first. A counted request has arrived but may not be answered yet.
bool FakeWorkspaceService::wait_for_requests(const std::string& path, std::size_t count,
                                             std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] {
        std::size_t n = 0;
        for (const auto& r : impl_->records)
            if (r.path == path) ++n;
        return n >= count;
    });
}

std::string FakeWorkspaceService::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }
int FakeWorkspaceService::port() const { return impl_->port; }
std::filesystem::path FakeWorkspaceService::ca_file() const { return impl_->dir / "ca.pem"; }
std::filesystem::path FakeWorkspaceService::folder() const { return impl_->dir; }

void FakeWorkspaceService::export_environment() const {
    setenv("KOVA_TEST_SERVICE_ORIGIN", origin().c_str(), 1);
    setenv("KOVA_TEST_CA_FILE", ca_file().c_str(), 1);
}

std::vector<std::string> FakeWorkspaceService::environment() const {
    return {"KOVA_TEST_SERVICE_ORIGIN=" + origin(), "KOVA_TEST_CA_FILE=" + ca_file().string()};
}

}  // namespace kova_desktop::testing
