#pragma once
// JSON text written straight from values, for answers large enough that
// building a document first and printing it is most of their cost. The text
// is byte for byte what the document's own printer writes (compact, UTF-8
// kept as it is), except that each invalid UTF-8 sequence becomes U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kova_desktop::json {

// `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

// A JSON object written member by member, in the order they are added.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    ~ObjectWriter() { out_ += '}'; }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    ObjectWriter& text(std::string_view name, std::string_view value);
    ObjectWriter& text_or_null(std::string_view name, const std::optional<std::string>& value);
    ObjectWriter& number(std::string_view name, std::int64_t value);
    ObjectWriter& number_or_null(std::string_view name, const std::optional<std::uint32_t>& value);
    ObjectWriter& boolean(std::string_view name, bool value);

private:
    void name(std::string_view name);

    std::string& out_;
    bool first_ = true;
};

}  // namespace kova_desktop::json
