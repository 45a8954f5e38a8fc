// Process instances on Linux. The instance is told apart by its start time
// (clock ticks since boot, /proc/<pid>/stat field 22), kept as its low 32
// bits: a later process with the same id would have to start a multiple of
// 2^32 ticks later to look the same. The checks read /proc/<pid> while a
// process file descriptor holds the process that the id named when it was
// opened; a signal sent through that descriptor reaches that process or
// nothing, so a process that took over the id in the meantime never gets
// it, and a liveness probe through it tells whether what /proc showed was
// still that process.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/unique_fd.hpp"
#include "native/process_instances.hpp"

namespace kova_desktop::native {
namespace {

// Not every C library wraps these yet; the system calls are stable.
int open_process_fd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }
int signal_process_fd(int fd, int signal) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0u)); }

std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Field 22 of the stat line. The command name (field 2) is in parentheses
// and may itself hold blanks and parentheses: the fields after it start
// after the last ')'.
std::optional<std::uint64_t> start_time(std::string_view stat) {
    auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    int field = 2;
    while (!rest.empty()) {
        auto begin = rest.find_first_not_of(" \n");
        if (begin == std::string_view::npos) break;
        rest.remove_prefix(begin);
        auto end = rest.find_first_of(" \n");
        std::string_view value = rest.substr(0, end);
        if (++field == 22) return number(value);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return std::nullopt;
}

struct UserIds {
    std::uint64_t real;
    std::uint64_t effective;
};

std::optional<UserIds> user_ids(std::string_view status) {
    constexpr std::string_view key = "\nUid:";
    auto at = status.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view line = status.substr(at + key.size());
    line = line.substr(0, line.find('\n'));
    std::vector<std::uint64_t> ids;
    while (!line.empty() && ids.size() < 2) {
        auto begin = line.find_first_not_of(" \t");
        if (begin == std::string_view::npos) break;
        line.remove_prefix(begin);
        auto end = line.find_first_of(" \t");
        auto id = number(line.substr(0, end));
        if (!id) return std::nullopt;
        ids.push_back(*id);
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    if (ids.size() < 2) return std::nullopt;
    return UserIds{ids[0], ids[1]};
}

std::optional<std::string> program_path(const std::string& proc) {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink((proc + "/exe").c_str(), buffer.data(), buffer.size());
    if (n <= 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

struct Held {
    UniqueFd fd;           // invalid where the system has no process descriptors
    int open_error = 0;    // why it is invalid
};

Held hold(std::int32_t pid) {
    int fd = open_process_fd(pid);
    return fd >= 0 ? Held{UniqueFd(fd), 0} : Held{UniqueFd(), errno};
}

// What /proc says about the process, in the order of the checks: lookup,
// then the user ids.
InstanceInfo read_instance(std::int32_t pid, bool want_path) {
    InstanceInfo info;
    const std::string proc = "/proc/" + std::to_string(pid);
    auto stat = read_small_file(proc + "/stat");
    auto status = read_small_file(proc + "/status");
    std::optional<std::uint64_t> started = stat ? start_time(*stat) : std::nullopt;
    std::optional<UserIds> ids = status ? user_ids(*status) : std::nullopt;
    if (!started || !ids) {
        info.answer.check = InstanceCheck::ended_or_changed;
        return info;
    }
    if (ids->effective != ::geteuid() || ids->real != ::getuid()) {
        info.answer.check = InstanceCheck::not_allowed;
        return info;
    }
    info.version = static_cast<std::uint32_t>(*started);
    if (want_path) {
        auto path = program_path(proc);
        if (!path) {
            info.answer.check = InstanceCheck::ended_or_changed;
            return info;
        }
        info.program_path = std::move(*path);
    }
    return info;
}

bool refused_outright(std::int32_t pid) { return pid < 2 || pid == ::getpid(); }

class LinuxProcessInstances final : public ProcessInstances {
public:
    LinuxProcessInstances() {
        UniqueFd own(open_process_fd(::getpid()));
        supported_ = own.valid() || errno != ENOSYS;
    }

    InstanceInfo inspect(std::int32_t pid) override {
        if (refused_outright(pid)) return {{InstanceCheck::not_allowed, 0}, 0, {}};
        Held held = hold(pid);
        if (!held.fd && held.open_error != ENOSYS) return {{InstanceCheck::ended_or_changed, 0}, 0, {}};
        InstanceInfo info = read_instance(pid, true);
        if (info.answer.check != InstanceCheck::ok) return info;
        // The process held before reading must still be there, else /proc
        // may have shown a process that took over the id since.
        if (held.fd && signal_process_fd(held.fd.get(), 0) != 0 && errno == ESRCH)
            return {{InstanceCheck::ended_or_changed, 0}, 0, {}};
        return info;
    }

    bool signals_supported() override { return supported_; }

    InstanceAnswer quit(std::int32_t pid, std::uint32_t expected_version, bool force) override {
        if (refused_outright(pid)) return {InstanceCheck::not_allowed, 0};
        Held held = hold(pid);
        if (!held.fd && held.open_error != ENOSYS) {
            if (held.open_error == ESRCH || held.open_error == EINVAL) return {InstanceCheck::ended_or_changed, 0};
            return {InstanceCheck::refused, held.open_error};
        }
        InstanceInfo info = read_instance(pid, false);
        if (info.answer.check != InstanceCheck::ok) return info.answer;
        if (info.version != expected_version) return {InstanceCheck::ended_or_changed, 0};
        if (!held.fd) return {InstanceCheck::unsupported, 0};
        // Reaches the held process only: if it ended after the checks, the
        // call fails with ESRCH instead of finding whoever has the id now.
        if (signal_process_fd(held.fd.get(), force ? SIGKILL : SIGTERM) == 0) return {InstanceCheck::ok, 0};
        int error = errno;
        if (error == ESRCH) return {InstanceCheck::ended_or_changed, 0};
        if (error == ENOSYS) return {InstanceCheck::unsupported, 0};
        return {InstanceCheck::refused, error};
    }

private:
    bool supported_ = true;
};

}  // namespace

std::unique_ptr<ProcessInstances> make_linux_process_instances() { return std::make_unique<LinuxProcessInstances>(); }

}  // namespace kova_desktop::native
