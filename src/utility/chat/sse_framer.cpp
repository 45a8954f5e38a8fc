/*
 * Collects body bytes, cuts them into event blocks and finds the data line inside a block. Bytes
 * already handed out stay at the front of the buffer and are skipped through head_, while scan_
 * counts from head_ how far the search has come, so moving head_ past a block must also reset
 * scan_. event_data returns a view into the block it is given, which therefore has to outlive the
 * result.
 */
#include "utility/chat/sse_framer.hpp"

namespace kova_desktop::utility::chat {

Result<std::optional<std::string>> SseFramer::next_block() {
    std::size_t available = buffer_.size() - head_;
    // This also keeps the subtraction of one below from wrapping around on an empty buffer.
    if (available < 2) return std::optional<std::string>{};
    std::size_t found = std::string::npos;
    // Resume where the last search stopped; a "\n\n" may straddle the old end.
    for (std::size_t i = scan_; i + 1 < available; ++i) {
        if (buffer_[head_ + i] == '\n' && buffer_[head_ + i + 1] == '\n') {
            found = i;
            break;
        }
    }
    if (found == std::string::npos) {
        // The last byte is searched again: after the 8 bytes of "data: x\n" scan_ is 7, and a line
        // feed arriving next completes the pair there.
        scan_ = available - 1;
        if (available > kMaxEventBlockBytes) return Error("Chat event exceeds transport limit");
        return std::optional<std::string>{};
    }
    if (found > kMaxEventBlockBytes) return Error("Chat event exceeds transport limit");
    std::string block = buffer_.substr(head_, found);
    head_ += found + 2;
    scan_ = 0;
    // Keep the buffer from growing with consumed bytes.
    if (head_ > 65536 && head_ * 2 > buffer_.size()) {
        // Erasing shifts the remaining bytes, so it waits until the consumed part is large and
        // over half the buffer: of 150000 bytes, 70000 consumed stay and 80000 are erased.
        buffer_.erase(0, head_);
        head_ = 0;
    }
    return std::optional<std::string>(std::move(block));
}

bool SseFramer::rest_is_blank() const {
    for (std::size_t i = head_; i < buffer_.size(); ++i) {
        char c = buffer_[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
    }
    return true;
}

bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        // Some lead bytes narrow the range of the second byte: E0 and F0 raise the lower bound to
        // exclude overlong forms, and F4 lowers the upper one to stay within U+10FFFF.
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid; the check also keeps the reads
        // below in bounds.
        if (i + len > n) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}

Result<std::optional<std::string_view>> event_data(std::string_view block) {
    if (!valid_utf8(block)) return Error("Invalid chat encoding");
    std::size_t start = 0;
    while (start <= block.size()) {
        std::size_t end = block.find('\n', start);
        std::string_view line = block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Every line of a block ended at a line feed, the last one at the
        // first of the two that closed the block.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The space is part of the match, so a line "data:x" is passed over.
        if (line.substr(0, 6) == "data: ") return std::optional<std::string_view>(line.substr(6));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::optional<std::string_view>{};
}

}  // namespace kova_desktop::utility::chat
