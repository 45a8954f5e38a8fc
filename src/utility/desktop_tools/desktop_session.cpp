/*
 * Builds the session for helper runs and removes its folder at the end. Preparation checks the
 * program path and the two helper files, then draws the id, and creates the folder last, so an
 * earlier failure leaves nothing on disk.
 */
#include "utility/desktop_tools/desktop_session.hpp"

#include <openssl/rand.h>
#include <stdlib.h>

#include <system_error>

namespace kova_desktop::utility::desktop_tools {
namespace {

// The high half of a byte comes first: 0x3F gives "3f", and 16 bytes give 32 characters.
std::string hex(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace

DesktopSession::~DesktopSession() {
    // With an error code remove_all reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::filesystem::path running_program_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

Result<std::shared_ptr<const DesktopSession>> prepare_desktop_session(const std::filesystem::path& running_program) {
    if (running_program.empty() || !running_program.is_absolute()) return Error("Cannot locate Kova Desktop.");
    // The root "/" is its own parent, so it names no program in a folder.
    if (!running_program.has_parent_path() || running_program.parent_path() == running_program)
        return Error("Cannot locate the Mac app bundle.");
    const auto folder = running_program.parent_path();
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder / kHelperName, error) ||
        !std::filesystem::is_regular_file(folder / kCompanionName, error))
        return Error("This Kova build is missing its desktop tools. Install the full Mac app.");

    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1) return Error("Cannot create a private desktop session.");
    std::string id = "kova-" + hex(random, sizeof random);

    // mkdtemp draws six letters or digits and creates the folder 0700.
    char name[] = "/tmp/kova-ax-XXXXXX";
    // The name is filled in place, so it must be a writable array.
    if (!::mkdtemp(name)) return Error("Cannot create a private desktop session.");
    return std::shared_ptr<const DesktopSession>(
        std::make_shared<DesktopSession>(folder / kHelperName, std::move(id), std::filesystem::path(name)));
}

}  // namespace kova_desktop::utility::desktop_tools
