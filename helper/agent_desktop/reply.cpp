#include "reply.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace agent_desktop {
namespace {

nlohmann::json failure_object(const Failure& failure) {
    nlohmann::json error = {{"code", failure.code}};
    if (!failure.message.empty()) error["message"] = failure.message;
    return {{"ok", false}, {"error", std::move(error)}};
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

ReplyChannel::ReplyChannel() : shared_(std::make_shared<Shared>()) {
    shared_->fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

// The descriptor stays open until the process ends: the watchdog may still
// hold it.
ReplyChannel::~ReplyChannel() = default;

bool ReplyChannel::Shared::write_once(const std::string& text) {
    std::lock_guard lock(mutex);
    if (written) return false;
    written = true;
    if (fd >= 0) write_all(fd, text);
    return true;
}

int ReplyChannel::succeed(const nlohmann::json& data) {
    nlohmann::json reply = {{"ok", true}, {"data", data}};
    shared_->write_once(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    return exit_success;
}

int ReplyChannel::fail(const Failure& failure, int exit_code) {
    shared_->write_once(failure_object(failure).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    return exit_code;
}

void ReplyChannel::arm_deadline(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text = failure_object({codes::timeout, "The application did not answer in time."}).dump() + "\n";
    std::thread([shared = shared_, deadline, text] {
        std::this_thread::sleep_until(deadline);
        if (shared->write_once(text)) ::_exit(exit_failure);
    }).detach();
}

}  // namespace agent_desktop
