#pragma once
// A cursor over bytes that never reads past its end: every read answers
// nothing instead when the bytes run out.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kova_desktop::utility::slack {

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : rest_(bytes) {}

    std::string_view rest() const { return rest_; }
    bool empty() const { return rest_.empty(); }
    std::size_t size() const { return rest_.size(); }

    std::optional<std::uint8_t> byte() {
        if (rest_.empty()) return std::nullopt;
        auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    std::optional<std::uint8_t> peek() const {
        if (rest_.empty()) return std::nullopt;
        return static_cast<std::uint8_t>(rest_.front());
    }
    std::optional<std::string_view> bytes(std::uint64_t count) {
        if (count > rest_.size()) return std::nullopt;
        auto taken = rest_.substr(0, static_cast<std::size_t>(count));
        rest_.remove_prefix(static_cast<std::size_t>(count));
        return taken;
    }
    // Little-endian fixed-width integers of `width` bytes (1 to 8).
    std::optional<std::uint64_t> fixed(std::size_t width) {
        if (width > rest_.size()) return std::nullopt;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t(static_cast<std::uint8_t>(rest_[i])) << (8 * i);
        rest_.remove_prefix(width);
        return v;
    }
    // An unsigned LEB128 varint: 7 bits a byte, low bits first, at most
    // 10 bytes; bits beyond 64 make it unreadable.
    std::optional<std::uint64_t> varint() {
        std::uint64_t v = 0;
        for (int i = 0; i < 10; ++i) {
            if (rest_.empty()) return std::nullopt;
            auto b = static_cast<std::uint8_t>(rest_.front());
            rest_.remove_prefix(1);
            if (i == 9 && (b & 0x7e)) return std::nullopt;
            v |= std::uint64_t(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) return v;
        }
        return std::nullopt;
    }
    // A varint that must fit 32 bits (the store's lengths).
    std::optional<std::uint32_t> varint32() {
        auto v = varint();
        if (!v || *v > 0xffffffffu) return std::nullopt;
        return static_cast<std::uint32_t>(*v);
    }

private:
    std::string_view rest_;
};

}  // namespace kova_desktop::utility::slack
