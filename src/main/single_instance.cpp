#include "main/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/build_settings.hpp"
#include "json/strict_json.hpp"

namespace kova_desktop {
namespace {

constexpr std::size_t kMaxMessage = 256 * 1024;
constexpr int kIoTimeoutMs = 2000;

struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

std::string errno_text() { return std::strerror(errno); }

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::getuid();
}

bool wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, kIoTimeoutMs) == 1 && (p.revents & events);
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        if (!wait_for(fd, POLLOUT)) return false;
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the peer shuts down its side or the limit is passed.
bool read_all(int fd, std::string& out) {
    char buffer[4096];
    while (true) {
        if (!wait_for(fd, POLLIN)) return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > kMaxMessage) return false;
    }
}

// Hands the arguments to the running instance. Answers false when nobody
// listens on the socket (a stale file).
Result<bool> hand_over(const std::filesystem::path& path, const std::vector<std::string>& arguments) {
    sockaddr_un address;
    if (!fill_address(path, address)) return Error("The single-instance socket path is too long.");
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.fd < 0) return Error("Could not create the single-instance socket: " + errno_text());
    if (::connect(fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == ECONNREFUSED || errno == ENOENT) return false;
        return Error("Could not reach the running instance: " + errno_text());
    }
    if (!peer_is_this_user(fd.fd)) return Error("The single-instance socket belongs to another user.");
    nlohmann::json message = {{"arguments", arguments}};
    if (!write_all(fd.fd, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)))
        return Error("Could not reach the running instance: " + errno_text());
    ::shutdown(fd.fd, SHUT_WR);
    std::string reply;
    if (!read_all(fd.fd, reply) || reply != "ok") return Error("The running instance did not answer.");
    return true;
}

}  // namespace

Result<std::filesystem::path> single_instance_socket_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime || runtime[0] != '/') return Error("XDG_RUNTIME_DIR is not set.");
    struct stat info {};
    if (::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return Error("XDG_RUNTIME_DIR is not a private folder of this user.");
    // Appended, not added: GCC 12 misreports operator+ here (-Warray-bounds).
    std::string name = build::kIdentifier;
    name.append(".instance");
    return std::filesystem::path(runtime) / name;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const std::filesystem::path& socket_path,
                                                                const std::vector<std::string>& arguments) {
    sockaddr_un address;
    if (!fill_address(socket_path, address)) return Error("The single-instance socket path is too long.");
    // Two rounds: a stale socket file is removed once and binding retried;
    // a launch that loses the race to bind hands over to the winner.
    for (int round = 0; round < 3; ++round) {
        auto handed = hand_over(socket_path, arguments);
        if (!handed) return std::move(handed).error();
        if (*handed) return std::unique_ptr<SingleInstance>(new SingleInstance(-1, socket_path));

        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.fd < 0) return Error("Could not create the single-instance socket: " + errno_text());
        if (::bind(fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ::chmod(socket_path.c_str(), 0600);
            if (::listen(fd.fd, 8) != 0) return Error("Could not listen for later launches: " + errno_text());
            return std::unique_ptr<SingleInstance>(new SingleInstance(fd.release(), socket_path));
        }
        if (errno != EADDRINUSE) return Error("Could not bind the single-instance socket: " + errno_text());
        // Nobody answered a moment ago: a socket left behind by a process that
        // ended. Only a socket file is removed, never anything else.
        struct stat info {};
        if (::lstat(socket_path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() &&
            round == 0) {
            if (auto again = hand_over(socket_path, arguments); again && !*again) ::unlink(socket_path.c_str());
        }
    }
    return Error("Could not take the single-instance socket.");
}

void SingleInstance::listen(OnSecondLaunch on_second_launch) {
    if (listen_fd_ < 0 || thread_.joinable()) return;
    on_second_launch_ = std::move(on_second_launch);
    if (::pipe2(wake_fds_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { accept_loop(); });
}

void SingleInstance::accept_loop() {
    while (true) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        Fd client(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (client.fd < 0) continue;
        if (!peer_is_this_user(client.fd)) continue;
        std::string message;
        if (!read_all(client.fd, message)) continue;
        auto parsed = json::parse_strict(message);
        std::vector<std::string> arguments;
        if (parsed && parsed->is_object() && parsed->contains("arguments") && (*parsed)["arguments"].is_array()) {
            for (const auto& item : (*parsed)["arguments"])
                if (item.is_string()) arguments.push_back(item.get<std::string>());
        }
        write_all(client.fd, "ok");
        if (on_second_launch_) on_second_launch_(std::move(arguments));
    }
}

SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        char byte = 0;
        (void)!::write(wake_fds_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : wake_fds_)
        if (fd >= 0) ::close(fd);
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(path_.c_str());
    }
}

}  // namespace kova_desktop
