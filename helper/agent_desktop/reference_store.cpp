#include "reference_store.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace agent_desktop {
namespace {

constexpr const char* folder_name = "agent-desktop-refs";
constexpr std::size_t max_record_bytes = 16u << 20;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

bool valid_snapshot_id(const std::string& id) {
    if (id.empty() || id.size() > 40) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

Failure no_session() { return {"NO_SESSION", "AGENT_DESKTOP_HOME names no folder."}; }

// The private folder of the session's references; created on first use,
// never followed through a link.
FileDescriptor open_folder(bool create) {
    const char* home = std::getenv("AGENT_DESKTOP_HOME");
    if (!home || *home != '/') return FileDescriptor();
    FileDescriptor home_fd(::open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!home_fd) return FileDescriptor();
    if (create && ::mkdirat(home_fd.get(), folder_name, 0700) != 0 && errno != EEXIST) return FileDescriptor();
    return FileDescriptor(::openat(home_fd.get(), folder_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<ElementReference> parse_reference(const std::string& text) {
    if (text.size() < 5 || text[0] != '@') return std::nullopt;
    auto marker = text.rfind(":e");
    if (marker == std::string::npos || marker < 2) return std::nullopt;
    ElementReference reference;
    reference.snapshot_id = text.substr(1, marker - 1);
    if (!valid_snapshot_id(reference.snapshot_id)) return std::nullopt;
    const char* begin = text.data() + marker + 2;
    const char* end = text.data() + text.size();
    if (begin == end || *begin < '1' || *begin > '9') return std::nullopt;
    auto [stop, error] = std::from_chars(begin, end, reference.number);
    if (error != std::errc() || stop != end) return std::nullopt;
    return reference;
}

std::string reference_text(const std::string& snapshot_id, unsigned number) {
    return "@" + snapshot_id + ":e" + std::to_string(number);
}

std::string new_snapshot_id() {
    unsigned char bytes[8] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        auto n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::abort();
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string id = "s";
    for (unsigned char byte : bytes) {
        id += digits[byte >> 4];
        id += digits[byte & 15];
    }
    return id;
}

Fault save_snapshot_record(const std::string& snapshot_id, const SnapshotRecord& record) {
    FileDescriptor folder = open_folder(true);
    if (!folder) return no_session();
    nlohmann::json elements = nlohmann::json::object();
    for (const auto& [number, path] : record.element_paths) elements[std::to_string(number)] = path;
    nlohmann::json document = {{"window_id", record.window_id},   {"pid", record.pid},
                               {"process_instance", record.process_instance}, {"bus_name", record.bus_name},
                               {"window_path", record.window_path}, {"elements", std::move(elements)}};
    std::string name = snapshot_id + ".json";
    FileDescriptor file(
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return Failure{codes::failed, "The snapshot cannot be recorded."};
    if (!write_all(file.get(), document.dump())) {
        ::unlinkat(folder.get(), name.c_str(), 0);
        return Failure{codes::failed, "The snapshot cannot be recorded."};
    }
    return std::nullopt;
}

Outcome<SnapshotRecord> load_snapshot_record(const std::string& snapshot_id) {
    Failure stale{codes::stale_ref, "No snapshot of this session has this reference."};
    if (!valid_snapshot_id(snapshot_id)) return stale;
    FileDescriptor folder = open_folder(false);
    if (!folder) return stale;
    std::string name = snapshot_id + ".json";
    FileDescriptor file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return stale;
    std::string text;
    char chunk[65536];
    while (true) {
        auto n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > max_record_bytes) return stale;
    }
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) return stale;
    try {
        SnapshotRecord record;
        record.window_id = document.at("window_id").get<std::string>();
        record.pid = document.at("pid").get<unsigned>();
        record.process_instance = document.at("process_instance").get<std::string>();
        record.bus_name = document.at("bus_name").get<std::string>();
        record.window_path = document.at("window_path").get<std::string>();
        for (const auto& [number, path] : document.at("elements").items())
            record.element_paths[static_cast<unsigned>(std::stoul(number))] = path.get<std::string>();
        return record;
    } catch (const std::exception&) {
        return stale;
    }
}

}  // namespace agent_desktop
