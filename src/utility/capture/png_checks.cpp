/*
 * Checks PNG data with libpng while holding a single row of pixels at a time. The public PNG
 * checks fill a Source with either memory or a descriptor and hand it to inspect(), and libpng
 * pulls its input back out through read_bytes(). Short input and libpng's own errors leave the
 * same way: fail() jumps to the setjmp in inspect(), which frees what is held and answers
 * `unreadable`.
 */
#include "utility/capture/png_checks.hpp"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace kova_desktop::utility::capture {
namespace {

// Where libpng reads from: bytes in memory, or a file through a buffer.
// Plain data only: libpng leaves its functions by longjmp.
struct Source {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    int descriptor = -1;
    off_t offset = 0;
    std::uint8_t buffer[8192];
    std::size_t buffered = 0;
    std::size_t consumed = 0;
};

// Reads with pread and an offset of its own, so the descriptor's file position is neither used nor
// moved. End of file and a read error both answer false, which read_bytes() turns into
// "truncated".
bool refill(Source& source) {
    while (true) {
        ssize_t got = ::pread(source.descriptor, source.buffer, sizeof source.buffer, source.offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        source.offset += got;
        source.buffered = static_cast<std::size_t>(got);
        source.consumed = 0;
        return true;
    }
}

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // A negative descriptor marks a memory source. The limit is tested by subtraction: position
    // never passes size, so the difference cannot wrap, while position + length could.
    if (source->descriptor < 0) {
        if (length > source->size - source->position) png_error(png, "truncated");
        std::memcpy(out, source->data + source->position, length);
        source->position += length;
        return;
    }
    while (length > 0) {
        // Both counters start at 0, so the first request fills the buffer. With full reads, a
        // request for 10000 bytes copies 8192, refills, then copies 1808.
        if (source->consumed == source->buffered && !refill(*source)) png_error(png, "truncated");
        std::size_t take = source->buffered - source->consumed;
        if (take > length) take = length;
        std::memcpy(out, source->buffer + source->consumed, take);
        source->consumed += take;
        out += take;
        length -= take;
    }
}

// An error handler of libpng must not return, so this one jumps; the message is dropped.
void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

// One pass over the PNG. No object with a destructor lives in this frame.
PngCheck inspect(Source& source, std::uint64_t memory_limit, bool full) {
    PngCheck result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore_warning);
    if (!png) return result;
    png_infop info = png_create_info_struct(png);
    // Set after setjmp and read after the jump back, so it must be volatile for free() to see its
    // current value.
    png_bytep volatile row = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        std::free(row);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return PngCheck{};
    }
    png_set_read_fn(png, &source, read_bytes);
    // Raises libpng's own limits on the sides, so that an oversized image reaches fits_draw() and
    // is answered as `too_large` instead of `unreadable`.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(memory_limit));
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    if (!fits_draw(result.width, result.height)) {
        result.verdict = PngVerdict::too_large;
        png_destroy_read_struct(&png, &info, nullptr);
        return result;
    }
    if (full) {
        png_set_expand(png);
        int passes = png_set_interlace_handling(png);
        // Must follow the expand and interlace settings: only then does the row size count the
        // expanded pixels.
        png_read_update_info(png, info);
        std::uint64_t row_bytes = png_get_rowbytes(png, info);
        // The limit covers the whole expanded image although one row is allocated. At 8 bytes a
        // pixel, 50,000,000 pixels need 400,000,000 bytes and fail a limit of 268,435,456.
        if (row_bytes == 0 || row_bytes * result.height > memory_limit) png_longjmp(png, 1);
        row = static_cast<png_bytep>(std::malloc(row_bytes));
        if (!row) png_longjmp(png, 1);
        // Interlaced images are read once per pass; rows are dropped as read.
        for (int pass = 0; pass < passes; ++pass)
            for (std::uint32_t y = 0; y < result.height; ++y) png_read_row(png, row, nullptr);
        png_read_end(png, nullptr);
        std::free(row);
        row = nullptr;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    result.verdict = PngVerdict::ok;
    return result;
}

}  // namespace

bool fits_draw(std::uint32_t width, std::uint32_t height) {
    // At a width of 16384, a height of 3051 gives 49,987,584 pixels and passes; 3052 gives
    // 50,003,968 and fails.
    return width >= 1 && height >= 1 && width <= 16384 && height <= 16384 &&
           static_cast<std::uint64_t>(width) * height <= 50'000'000;
}

PngCheck png_header(std::span<const std::uint8_t> bytes, std::uint64_t memory_limit) {
    Source source;
    source.data = bytes.data();
    source.size = bytes.size();
    return inspect(source, memory_limit, false);
}

PngCheck png_decodes(std::span<const std::uint8_t> bytes, std::uint64_t memory_limit) {
    Source source;
    source.data = bytes.data();
    source.size = bytes.size();
    return inspect(source, memory_limit, true);
}

PngCheck png_file_header(int descriptor, std::uint64_t memory_limit) {
    Source source;
    source.descriptor = descriptor;
    return inspect(source, memory_limit, false);
}

PngCheck png_file_decodes(int descriptor, std::uint64_t memory_limit) {
    Source source;
    source.descriptor = descriptor;
    return inspect(source, memory_limit, true);
}

}  // namespace kova_desktop::utility::capture
