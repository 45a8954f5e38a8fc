// The screenshot PNG checks on arbitrary bytes, read from memory and from a
// real file. Both readings agree; a complete decode implies a readable
// header of the same size within the editor's limits; a header that is too
// large is too large for the decode as well.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/unique_fd.hpp"
#include "fuzz_check.hpp"
#include "utility/capture/png_checks.hpp"

using namespace kova_desktop;
using namespace kova_desktop::utility::capture;

namespace {

bool same(const PngCheck& a, const PngCheck& b) {
    return a.verdict == b.verdict && (a.verdict == PngVerdict::unreadable || (a.width == b.width && a.height == b.height));
}

UniqueFd file_of(std::span<const std::uint8_t> bytes) {
    UniqueFd file(::memfd_create("fuzz-png", MFD_CLOEXEC));
    FUZZ_REQUIRE(file.get() >= 0);
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        FUZZ_REQUIRE(n > 0);
        written += static_cast<std::size_t>(n);
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const PngCheck header = png_header(bytes, kHeaderMemoryLimit);
    const PngCheck decoded = png_decodes(bytes, kDecodeMemoryLimit);

    if (header.verdict == PngVerdict::ok) FUZZ_REQUIRE(fits_draw(header.width, header.height));
    if (header.verdict == PngVerdict::too_large) FUZZ_REQUIRE(!fits_draw(header.width, header.height));
    if (decoded.verdict != PngVerdict::unreadable) FUZZ_REQUIRE(same(decoded, header));
    if (header.verdict == PngVerdict::too_large) FUZZ_REQUIRE(decoded.verdict == PngVerdict::too_large);

    UniqueFd file = file_of(bytes);
    FUZZ_REQUIRE(::lseek(file.get(), 0, SEEK_SET) == 0);
    FUZZ_REQUIRE(same(png_file_header(file.get(), kHeaderMemoryLimit), header));
    FUZZ_REQUIRE(::lseek(file.get(), 0, SEEK_SET) == 0);
    FUZZ_REQUIRE(same(png_file_decodes(file.get(), kDecodeMemoryLimit), decoded));
    return 0;
}
