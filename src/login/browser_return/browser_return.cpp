/*
 * Runs a loopback HTTP server that waits for a browser to post a sign-in ticket. Listener::open
 * takes a port, and start_browser_return fixes the expected path, host, origin and redirect and
 * starts the connection server, whose hook passes buffered input to serve_input. A request must
 * pass the header checks and then the ticket checks before its ticket is offered to the
 * TicketChannel shared with the returned handle. The browser is then redirected, or answered with
 * an error status. The channel closes when serving ends or the handle is destroyed.
 */
#include "login/browser_return/browser_return.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "connection/service_origin.hpp"
#include "login/browser_return/return_http.hpp"
#include "runtime/connection_server.hpp"

namespace kova_desktop::login::browser_return {
namespace {

// Leaves room for the longest accepted body: the 7 characters of the prefix and a ticket of 2048
// make 2055 bytes.
constexpr std::size_t kBodyLimit = 3072;
constexpr std::size_t kHeadLimit = 8192;
constexpr std::size_t kHeaderLineLimit = 64;
constexpr std::size_t kTicketLimit = 2048;
// The whole connection, keep-alive included, from accept.
constexpr std::chrono::milliseconds kConnectionTime{2000};
// Connections held at once (a browser opens a few); with the caps above at
// most about 360 KiB of buffered input.
constexpr std::size_t kOpenConnections = 32;
constexpr int kListenBacklog = 64;
constexpr const char* kUseCode = "Return to Kova and use the six-digit code.";

// Fixed before serving starts and only read afterwards. The first three are compared with the
// request; redirect is the location sent once a ticket is taken.
struct Expected {
    std::string path;
    std::string host;
    std::string origin;
    std::string redirect;
};

// Accepts space, tab and visible ASCII. An empty value passes here and is left to the comparison
// that follows.
bool header_text(const std::string& value) {
    for (unsigned char c : value)
        if (!(c == ' ' || c == '\t' || (c >= 0x21 && c <= 0x7e))) return false;
    return true;
}

// Without the percent sign or plus, a ticket needs no form decoding; without the ampersand, a
// second form field cannot pass as part of it.
bool ticket_character(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

HttpAnswer use_code() { return HttpAnswer{400, {}, kUseCode}; }

bool passes_checks(const HttpRequest& request, const Expected& expected) {
    ReturnRequest checked{request.method, request.target, request.header("host"), request.header("origin"),
                          request.header("content-type")};
    return accepts_request(checked, expected.path, expected.host, expected.origin);
}

HttpAnswer answer_request(const HttpRequest& request, const Expected& expected, TicketChannel& tickets) {
    // 403 answers a request that fails the header checks. One that passes them but brings no
    // usable ticket, or whose ticket the channel refuses, gets 400 with the hint about the code.
    if (!passes_checks(request, expected)) return HttpAnswer{403, {}, ""};
    auto ticket = ticket_from_body(request.body);
    if (!ticket || !tickets.offer(std::move(*ticket))) return use_code();
    return HttpAnswer{303, {{"location", expected.redirect}}, ""};
}

// Whether the input begins with the request line of the post this server
// waits for (its method, path and an HTTP/1 version): such a connection
// keeps its place while a crowd of other connections comes and goes.
bool wanted_request_line(std::string_view input, const Expected& expected) {
    while (input.substr(0, 2) == "\r\n") input.remove_prefix(2);
    const auto end = input.find("\r\n");
    if (end == std::string_view::npos || input.substr(0, 5) != "POST ") return false;
    // The subtraction cannot wrap: input that starts with the five characters of the method and
    // its blank has its line end at 5 or later.
    const std::string_view line = input.substr(5, end - 5);
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    const std::string_view target = line.substr(0, blank), version = line.substr(blank + 1);
    return (version == "HTTP/1.1" || version == "HTTP/1.0") && target.substr(0, target.find('?')) == expected.path;
}

// One request from the front of a connection's input, or nothing until the
// whole request is there. A request that cannot be read ends its
// connection after the answer.
runtime::ConnectionStep serve_input(std::string& input, const Expected& expected, TicketChannel& tickets) {
    RequestRead read = read_request(input, RequestLimits{kHeadLimit, kHeaderLineLimit, kBodyLimit});
    HttpAnswer answer;
    // Only a complete request that asks for keep-alive clears this. After any other framing the
    // start of a next request is unknown, so the remaining input is dropped.
    bool closing = true;
    switch (read.framing) {
        case RequestFraming::incomplete:
            // The input stays as it is, to be read again from its start when more bytes have
            // arrived.
            return {"", false, wanted_request_line(input, expected)};
        case RequestFraming::head_too_large:
            answer.status = 431;
            break;
        case RequestFraming::malformed:
            answer = use_code();
            break;
        case RequestFraming::body_unreadable:
            // The head was readable even though the body was not, so the same checks choose
            // between the hint and a bare 403.
            answer = passes_checks(read.request, expected) ? use_code() : HttpAnswer{403, {}, ""};
            break;
        case RequestFraming::complete:
            answer = answer_request(read.request, expected, tickets);
            closing = !read.request.keep_alive;
            // Cuts off just the served request; bytes of a following one stay in the input for a
            // kept connection.
            input.erase(0, read.length);
            break;
    }
    if (closing) input.clear();
    // Added to error answers too. The request path carries the flow id, which these headers keep
    // out of caches and referrers.
    answer.headers.insert(answer.headers.begin(), {{"cache-control", "no-store"}, {"referrer-policy", "no-referrer"}});
    return {write_answer(answer, closing, std::chrono::system_clock::now()), closing};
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
    // Parameters are ignored: a type followed by ;charset=UTF-8 is compared without them.
    std::string type = request.content_type->substr(0, request.content_type->find(';'));
    return type == "application/x-www-form-urlencoded";
}

std::optional<std::string> ticket_from_body(const std::string& body) {
    static const std::string prefix = "ticket=";
    if (body.compare(0, prefix.size(), prefix) != 0 || body.size() < prefix.size()) return std::nullopt;
    // The whole rest of the body is the ticket: ticket=a.b yields a.b, while ticket=a&x=1 fails on
    // the ampersand.
    std::string ticket = body.substr(prefix.size());
    if (ticket.empty() || ticket.size() > kTicketLimit) return std::nullopt;
    for (unsigned char c : ticket)
        if (!ticket_character(c)) return std::nullopt;
    return ticket;
}

std::unique_ptr<Listener> Listener::open() {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return nullptr;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then writes the chosen one into
    // address, from where port_ is filled.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), kListenBacklog) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return nullptr;
    auto listener = std::unique_ptr<Listener>(new Listener());
    listener->socket_ = std::move(socket);
    listener->port_ = ntohs(address.sin_port);
    return listener;
}

// Uses up the listener even when it returns null, since the socket has moved into the start call
// by then. The port goes into the expected Host value, so it must be the one the browser connects
// to.
std::unique_ptr<BrowserReturn> start_browser_return(std::unique_ptr<Listener> listener, int port,
                                                    const std::string& flow_id, const connection::Url& sign_in_url,
                                                    std::chrono::milliseconds lifetime) {
    auto handle = std::unique_ptr<BrowserReturn>(new BrowserReturn());
    handle->tickets_ = std::make_shared<TicketChannel>();
    // The hooks are called after this function has returned, so they share ownership of these
    // values instead of referring to locals.
    auto expected = std::make_shared<const Expected>(Expected{
        "/kova/desktop/" + flow_id,
        "127.0.0.1:" + std::to_string(port),
        connection::service_origin(),
        sign_in_url.with_query_parameter("returned", "1").text(),
    });
    std::shared_ptr<TicketChannel> tickets = handle->tickets_;

    runtime::ServeLimits limits;
    limits.connection_deadline = kConnectionTime;
    limits.max_connections = kOpenConnections;
    // One largest head and body: 8192 + 3072 = 11264 bytes per connection, or 360448 for 32
    // connections.
    limits.max_input = kHeadLimit + kBodyLimit;
    limits.lifetime = lifetime;
    limits.end_on_accept_failure = true;
    runtime::ConnectionServer::Hooks hooks;
    hooks.handle = [expected, tickets](std::string& input, bool) { return serve_input(input, *expected, *tickets); };
    // The end of serving, by time or failure, closes the channel: a waiting
    // poll goes on at once.
    hooks.ended = [tickets] { tickets->close(); };
    auto server = runtime::ConnectionServer::start(std::move(listener->socket_), limits, std::move(hooks));
    if (!server) return nullptr;
    handle->server_ = std::move(server).value();
    return handle;
}

BrowserReturn::~BrowserReturn() {
    // The server is let go before the channel closes. If serving had already ended, its hook
    // closed the channel earlier, so close must bear a second call. The channel is unset only in a
    // handle that was not fully built.
    server_.reset();
    if (tickets_) tickets_->close();
}

}  // namespace kova_desktop::login::browser_return
