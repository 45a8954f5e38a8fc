// The strict Base64 reader: it never reads past its input, accepts exactly
// the canonical encodings (so what it accepts encodes back to the same
// text), and reads back every encoding of any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.hpp"
#include "fuzz_check.hpp"

namespace {

std::string encode(const std::uint8_t* data, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        std::uint32_t n = std::uint32_t(data[i]) << 16;
        if (i + 1 < size) n |= std::uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) n |= data[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < size ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < size ? alphabet[n & 63] : '=';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto decoded = kova_desktop::decode_base64_strict(text))
        FUZZ_REQUIRE(encode(decoded->data(), decoded->size()) == text);

    const std::string encoded = encode(data, size);
    auto back = kova_desktop::decode_base64_strict(encoded);
    FUZZ_REQUIRE(back && *back == std::vector<std::uint8_t>(data, data + size));
    return 0;
}
