#pragma once
// Cuts a server-sent-event body into event blocks. A block ends only at two
// line feeds in a row; no block (and no unterminated rest) may exceed the
// transport limit, so the buffer stays bounded however the bytes arrive.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kova_desktop::utility::chat {

inline constexpr std::size_t kMaxEventBlockBytes = 131072;

class SseFramer {
public:
    void feed(std::string_view bytes) { buffer_.append(bytes); }

    // The next complete block (without its two closing line feeds), nothing
    // when more bytes are needed, or "Chat event exceeds transport limit".
    Result<std::optional<std::string>> next_block();

    // True when what is left holds only space, tab, line feed, form feed and
    // carriage return.
    bool rest_is_blank() const;

private:
    std::string buffer_;
    std::size_t head_ = 0;  // bytes already handed out
    std::size_t scan_ = 0;  // offset from head_ up to which no "\n\n" starts
};

// The data of one block: the rest of its first line that begins with
// "data: ", or nothing when it has none. Lines end at line feeds; one
// carriage return before a line feed is dropped. Fails with
// "Invalid chat encoding" when the block is not UTF-8.
Result<std::optional<std::string_view>> event_data(std::string_view block);

bool valid_utf8(std::string_view text);

}  // namespace kova_desktop::utility::chat
