#pragma once
// The browser return server: while a sign-in waits, the service's sign-in
// page may post a one-time ticket to a tiny server on 127.0.0.1 instead of
// making the user type the code. It accepts exactly one kind of request
// (POST of "ticket=…" to /kova/desktop/<flow id>, from the service's origin),
// hands the ticket to the next poll and sends the browser back to the
// sign-in page with "returned=1". Any local process can reach the port, so
// each connection lives at most 2 seconds from accept, whatever it is doing,
// and connections are served side by side with bounded buffers: a slow or
// flooding client never keeps the browser's post waiting. It stops after 5
// minutes or when dropped.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "connection/url.hpp"
#include "core/unique_fd.hpp"
#include "login/browser_return/ticket_channel.hpp"

namespace kova_desktop::runtime {
class ConnectionServer;
}

namespace kova_desktop::login::browser_return {

inline constexpr std::chrono::seconds kServerLifetime{300};

class BrowserReturn;

// A TCP listener on 127.0.0.1 at a port the system picked, not yet serving.
class Listener {
public:
    // Nothing when no port could be opened.
    static std::unique_ptr<Listener> open();
    int port() const { return port_; }

private:
    friend std::unique_ptr<BrowserReturn> start_browser_return(std::unique_ptr<Listener>, int, const std::string&,
                                                               const connection::Url&, std::chrono::milliseconds);
    Listener() = default;
    UniqueFd socket_;
    int port_ = 0;
};

class BrowserReturn {
public:
    ~BrowserReturn();  // stops the server at once and closes the channel
    BrowserReturn(const BrowserReturn&) = delete;
    BrowserReturn& operator=(const BrowserReturn&) = delete;

    std::shared_ptr<TicketChannel> tickets() const { return tickets_; }

private:
    friend std::unique_ptr<BrowserReturn> start_browser_return(std::unique_ptr<Listener>, int, const std::string&,
                                                               const connection::Url&, std::chrono::milliseconds);
    BrowserReturn() = default;
    std::shared_ptr<TicketChannel> tickets_;
    std::unique_ptr<runtime::ConnectionServer> server_;
};

// Starts serving on the listener for the flow `flow_id`; nothing in the rare
// case that no serving thread could be started.
std::unique_ptr<BrowserReturn> start_browser_return(std::unique_ptr<Listener> listener, int port,
                                                    const std::string& flow_id, const connection::Url& sign_in_url,
                                                    std::chrono::milliseconds lifetime = kServerLifetime);

// The checks of one request, for the server and its tests.
struct ReturnRequest {
    std::string method;
    std::string target;  // as sent, query included
    const std::string* host = nullptr;
    const std::string* origin = nullptr;
    const std::string* content_type = nullptr;
};
// True when method, path, host, origin and content type all match.
bool accepts_request(const ReturnRequest& request, const std::string& expected_path, const std::string& expected_host,
                     const std::string& expected_origin);
// The ticket of a body "ticket=<1 to 2048 of A-Z a-z 0-9 - . _>", else nothing.
std::optional<std::string> ticket_from_body(const std::string& body);

}  // namespace kova_desktop::login::browser_return
