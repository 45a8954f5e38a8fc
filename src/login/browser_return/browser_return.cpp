#include "login/browser_return/browser_return.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <httplib.h>

#include "connection/service_origin.hpp"

namespace kova_desktop::login::browser_return {
namespace {

constexpr std::size_t kBodyLimit = 3072;
constexpr std::size_t kTicketLimit = 2048;
constexpr const char* kUseCode = "Return to Kova and use the six-digit code.";

bool header_text(const std::string& value) {
    for (unsigned char c : value)
        if (!(c == ' ' || c == '\t' || (c >= 0x21 && c <= 0x7e))) return false;
    return true;
}

bool ticket_character(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

const std::string* first_header(const httplib::Request& req, const char* name) {
    auto it = req.headers.find(name);  // case-insensitive
    return it == req.headers.end() ? nullptr : &it->second;
}

bool length_within(const std::string& text, std::size_t limit) {
    if (text.empty() || text.size() > 9) return false;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value <= limit;
}

void refuse_use_code(httplib::Response& res) {
    res.status = 400;
    res.body = kUseCode;
}

}  // namespace

bool accepts_request(const ReturnRequest& request, const std::string& expected_path, const std::string& expected_host,
                     const std::string& expected_origin) {
    if (request.method != "POST") return false;
    std::string path = request.target.substr(0, request.target.find('?'));
    if (path != expected_path) return false;
    if (!request.host || !header_text(*request.host) || *request.host != expected_host) return false;
    if (!request.origin || !header_text(*request.origin) || *request.origin != expected_origin) return false;
    if (!request.content_type || !header_text(*request.content_type)) return false;
    std::string type = request.content_type->substr(0, request.content_type->find(';'));
    return type == "application/x-www-form-urlencoded";
}

std::optional<std::string> ticket_from_body(const std::string& body) {
    static const std::string prefix = "ticket=";
    if (body.compare(0, prefix.size(), prefix) != 0 || body.size() < prefix.size()) return std::nullopt;
    std::string ticket = body.substr(prefix.size());
    if (ticket.empty() || ticket.size() > kTicketLimit) return std::nullopt;
    for (unsigned char c : ticket)
        if (!ticket_character(c)) return std::nullopt;
    return ticket;
}

// The server with a way to close a bound socket that never served.
struct Listener::Server {
    class Http : public httplib::Server {
    public:
        void close_unused_socket() {
            socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
            if (sock != INVALID_SOCKET) ::close(sock);
        }
    };
    Http http;
    bool serving = false;
};

Listener::~Listener() {
    if (server_ && !server_->serving) server_->http.close_unused_socket();
}

std::unique_ptr<Listener> Listener::open() {
    auto listener = std::unique_ptr<Listener>(new Listener());
    listener->server_ = std::make_unique<Server>();
    int port = listener->server().http.bind_to_any_port("127.0.0.1");
    if (port <= 0) return nullptr;
    listener->port_ = port;
    return listener;
}

struct BrowserReturn::Running {
    std::unique_ptr<Listener> listener;
    std::thread serving;
    std::thread watchdog;
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    bool served = false;  // the accept loop has returned

    void end() {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        ended_cv.notify_all();
    }
};

std::unique_ptr<BrowserReturn> start_browser_return(std::unique_ptr<Listener> listener, int port,
                                                    const std::string& flow_id, const connection::Url& sign_in_url,
                                                    std::chrono::milliseconds lifetime) {
    auto handle = std::unique_ptr<BrowserReturn>(new BrowserReturn());
    handle->tickets_ = std::make_shared<TicketChannel>();
    handle->running_ = std::make_unique<BrowserReturn::Running>();
    auto* running = handle->running_.get();
    running->listener = std::move(listener);

    const std::string expected_path = "/kova/desktop/" + flow_id;
    const std::string expected_host = "127.0.0.1:" + std::to_string(port);
    const std::string expected_origin = connection::service_origin();
    const std::string redirect = sign_in_url.with_query_parameter("returned", "1").text();
    std::shared_ptr<TicketChannel> tickets = handle->tickets_;

    httplib::Server& http = running->listener->server().http;
    // One connection at a time: a single worker serves the accepted
    // connections in turn while later ones wait. (The queue is owned and
    // deleted by the server.)
    http.new_task_queue = [] { return new httplib::ThreadPool(1); };
    http.set_keep_alive_timeout(2);
    http.set_read_timeout(2, 0);
    http.set_write_timeout(2, 0);
    http.set_payload_max_length(kBodyLimit);
    http.set_default_headers({{"cache-control", "no-store"}, {"referrer-policy", "no-referrer"}});
    http.set_pre_routing_handler([=](const httplib::Request& req, httplib::Response& res) {
        ReturnRequest request{req.method, req.target, first_header(req, "host"), first_header(req, "origin"),
                              first_header(req, "content-type")};
        if (!accepts_request(request, expected_path, expected_host, expected_origin)) {
            res.status = 403;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.has_header("Content-Length") && !length_within(req.get_header_value("Content-Length"), kBodyLimit)) {
            refuse_use_code(res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.Post(".*", [=](const httplib::Request& req, httplib::Response& res) {
        auto ticket = ticket_from_body(req.body);
        if (req.body.size() > kBodyLimit || !ticket || !tickets->offer(std::move(*ticket))) {
            refuse_use_code(res);
            return;
        }
        res.status = 303;
        res.set_header("location", redirect);
    });
    // The server's own refusals of an oversized or unreadable body become the
    // same 400 as every other bad body.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 413 || (res.status == 400 && res.body.empty())) {
            refuse_use_code(res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }));

    running->listener->server().serving = true;
    running->serving = std::thread([running, tickets] {
        running->listener->server().http.listen_after_bind();
        tickets->close();
        {
            std::lock_guard lock(running->mutex);
            running->ended = true;
            running->served = true;
        }
        running->ended_cv.notify_all();
    });
    running->watchdog = std::thread([running, tickets, lifetime] {
        std::unique_lock lock(running->mutex);
        running->ended_cv.wait_for(lock, lifetime, [&] { return running->ended; });
        // Stop until the accept loop has returned: a stop that comes before
        // the loop started would otherwise be missed.
        while (!running->served) {
            lock.unlock();
            running->listener->server().http.stop();
            lock.lock();
            running->ended_cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return running->served; });
        }
        lock.unlock();
        tickets->close();
    });
    return handle;
}

BrowserReturn::~BrowserReturn() {
    if (running_) {
        running_->end();
        if (running_->watchdog.joinable()) running_->watchdog.join();
        if (running_->serving.joinable()) running_->serving.join();
    }
    if (tickets_) tickets_->close();
}

}  // namespace kova_desktop::login::browser_return
