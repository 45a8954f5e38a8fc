/*
 * Replaces the program's file with the one in an update package and can then start it in place of
 * the running process. A package is either a bare ELF file or a ustar archive with a member named
 * like the program's file. The archive is walked in memory, and only the program's bytes are
 * written to disk, into a temporary file that is renamed over the old one. A restart runs whatever
 * file is at the program's path by then, so it belongs after a successful install.
 */
#include "native/program_installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/unique_fd.hpp"

namespace kova_desktop::native {
namespace {

// Tar headers take one block, and member data is padded to whole blocks.
constexpr std::size_t kBlock = 512;

Error failed(const std::string& what) { return Error(what); }

std::string_view field(std::span<const std::uint8_t> block, std::size_t at, std::size_t size) {
    auto* start = reinterpret_cast<const char*>(block.data() + at);
    // A header field that fills its full width has no closing zero byte, so the length is bounded
    // by the field size.
    return {start, strnlen(start, size)};
}

// Reads a tar number: leading blanks and zero bytes are skipped and the first one after a digit
// ends it. "00000001750" gives 1000; a field without digits, or with any other character, gives
// none.
std::optional<std::uint64_t> octal(std::string_view text) {
    std::uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        if (c == ' ' || c == '\0') {
            if (any) break;
            continue;
        }
        if (c < '0' || c > '7') return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
        any = true;
    }
    if (!any) return std::nullopt;
    return value;
}

// A member may only name a place inside the archive's own folder.
bool safe_member_name(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    while (!name.empty()) {
        auto slash = name.find('/');
        // Only a whole path component counts: "a/../b" is refused, "a/..b" is not.
        if (name.substr(0, slash) == "..") return false;
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return true;
}

bool is_elf(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

bool is_tar(std::span<const std::uint8_t> bytes) {
    // The size is tested first because field() reads at offset 257 without a bounds check. Five
    // characters are compared since the byte after them differs between tar variants.
    return bytes.size() >= kBlock && field(bytes, 257, 5) == "ustar";
}

// The member named after the program, every member's name checked first.
Result<std::span<const std::uint8_t>> program_in_archive(std::span<const std::uint8_t> archive,
                                                         std::string_view program_name) {
    // The walk goes on after a match, so later members are checked too, and of two members with
    // the program's name the last one wins.
    std::optional<std::span<const std::uint8_t>> found;
    std::size_t at = 0;
    while (at + kBlock <= archive.size()) {
        auto header = archive.subspan(at, kBlock);
        // A block of zeros marks the end of the archive.
        if (std::all_of(header.begin(), header.end(), [](std::uint8_t b) { return b == 0; })) break;
        if (field(header, 257, 5) != "ustar") return failed("The update package is not a readable archive.");
        std::string name(field(header, 0, 100));
        // Paths too long for the 100-byte name field are split, with the leading folders in the
        // prefix field.
        if (auto prefix = field(header, 345, 155); !prefix.empty()) name = std::string(prefix) + "/" + name;
        const char type = static_cast<char>(header[156]);
        auto size = octal(field(header, 124, 12));
        if (!size) return failed("The update package is not a readable archive.");
        // Extended headers could rename members behind the checks below.
        if (type == 'x' || type == 'g' || type == 'L' || type == 'K')
            return failed("The update package uses an archive form that is not supported.");
        if (!safe_member_name(name)) return failed("The update package holds a member outside its folder.");
        if ((type == '1' || type == '2') && !safe_member_name(field(header, 157, 100)))
            return failed("The update package holds a member outside its folder.");
        std::size_t data = at + kBlock;
        // The loop condition keeps data within the archive, so the subtraction cannot wrap; adding
        // a huge size to data could.
        if (*size > archive.size() - data) return failed("The update package is not a readable archive.");
        std::string_view plain = name;
        while (plain.starts_with("./")) plain.remove_prefix(2);
        // Both '0' and a zero byte mark a regular file. The name must match in full once any "./"
        // is gone, so a member in a subfolder does not count.
        if ((type == '0' || type == '\0') && plain == program_name) found = archive.subspan(data, *size);
        // Data is rounded up to whole blocks: a size of 1000 moves on by 1024, a size of 0 by
        // nothing.
        at = data + (*size + kBlock - 1) / kBlock * kBlock;
    }
    if (!found) return failed("The update package does not hold the program.");
    return *found;
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(std::string("Could not write the new program: ") + std::strerror(errno));
        // A write may take fewer bytes than asked, so the rest is tried again.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

class FileProgramInstaller final : public ProgramInstaller {
public:
    explicit FileProgramInstaller(std::filesystem::path program) : program_(std::move(program)) {}

    Status install(std::span<const std::uint8_t> package) override {
        std::span<const std::uint8_t> program = package;
        if (is_tar(package)) {
            auto member = program_in_archive(package, program_.filename().string());
            if (!member) return std::move(member).error();
            program = *member;
        }
        if (!is_elf(program)) return failed("The update package does not hold a program for this system.");
        return replace_program(program);
    }

    Status restart() override {
        std::vector<std::string> arguments = own_arguments();
        // An empty list means the command line could not be read; the program still gets its path
        // as its first argument.
        if (arguments.empty()) arguments.push_back(program_.string());
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program_.c_str(), argv.data());
        // execv returns only when it fails. On success the new program takes over this process
        // under the same process id.
        return failed(std::string("Could not start the new program: ") + std::strerror(errno));
    }

private:
    // Written next to the program, flushed, then renamed over it: the
    // program is either the old one or the whole new one, never a mix.
    Status replace_program(std::span<const std::uint8_t> bytes) {
        // The temporary file has to be in the same folder, because rename cannot move a file
        // across file systems.
        const auto folder = program_.parent_path();
        std::string name = ".";
        name.append(program_.filename().string()).append(".update-XXXXXX");
        std::string temp = (folder / name).string();
        // mkstemp puts the name it chose into temp, which the later rename and unlink rely on.
        UniqueFd fd(::mkstemp(temp.data()));
        if (!fd) return failed(std::string("Could not write the new program: ") + std::strerror(errno));
        struct stat old {};
        // The new file takes over the old one's permissions, or 0755 if there is none. The owner's
        // execute bit is added below, so 0644 becomes 0744.
        mode_t mode = ::stat(program_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0755;
        // Callers build the error before this runs, so the unlink cannot change the errno their
        // message reports.
        auto removed = [&](Error error) -> Status {
            ::unlink(temp.c_str());
            return error;
        };
        if (auto written = write_all(fd.get(), bytes); !written) return removed(std::move(written).error());
        // The content must reach the disk before the rename; otherwise a crash could leave the
        // program's name on an incomplete file.
        if (::fchmod(fd.get(), mode | 0100) != 0 || ::fsync(fd.get()) != 0)
            return removed(failed(std::string("Could not write the new program: ") + std::strerror(errno)));
        // Linux refuses to execute a file that is open for writing, so the descriptor is closed
        // before the file takes the program's name.
        fd.reset();
        if (::rename(temp.c_str(), program_.c_str()) != 0)
            return removed(failed(std::string("Could not replace the program: ") + std::strerror(errno)));
        UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // This makes the rename itself last through a crash. Its result is not checked, as the
        // program has already been replaced.
        if (dir) ::fsync(dir.get());
        return {};
    }

    // The kernel ends each argument with a zero byte, so empty arguments are kept as well.
    static std::vector<std::string> own_arguments() {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\0') {
                out.emplace_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        return out;
    }

    std::filesystem::path program_;
};

}  // namespace

std::unique_ptr<ProgramInstaller> make_program_installer(std::filesystem::path program) {
    return std::make_unique<FileProgramInstaller>(std::move(program));
}

// Gives an empty path when the link cannot be read. Once the running file has been replaced, Linux
// adds " (deleted)" to the link's text, so the path has to be taken before an install.
std::filesystem::path running_program_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace kova_desktop::native
