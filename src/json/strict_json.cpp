#include "json/strict_json.hpp"

#include <cmath>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace kova_desktop::json {
namespace {

// Builds the document itself so that it sees every key of every object, which
// nlohmann's own DOM parser silently overwrites.
class StrictBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit StrictBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override {
        if (!std::isfinite(v)) return refuse("number out of range");
        return put(Json(v));
    }
    bool string(string_t& v) override { return put(Json(std::move(v))); }
    bool binary(binary_t&) override { return refuse("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        Frame& frame = stack_.back();
        if (frame.value->contains(k)) {
            std::string top = stack_.size() == 1 ? k : top_key_;
            if (!duplicates_.count(top)) duplicates_.emplace(top, k);
            if (first_duplicate_.empty()) first_duplicate_ = k;
            // Keep reading so that the remaining members are still checked;
            // the repeated member's value goes to a scratch slot.
            frame.pending_key.reset();
            frame.discard = true;
        } else {
            frame.pending_key = k;
            frame.discard = false;
        }
        if (stack_.size() == 1) top_key_ = k;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        if (reason_.empty()) {
            std::string what = ex.what();
            if (what.find("invalid UTF-8") != std::string::npos || what.find("ill-formed UTF-8") != std::string::npos ||
                what.find("UTF-8") != std::string::npos) {
                reason_ = "invalid unicode in string at byte " + std::to_string(position);
            } else {
                reason_ = "malformed JSON at byte " + std::to_string(position);
            }
        }
        return false;
    }

    Json take() { return std::move(root_); }
    const std::string& reason() const { return reason_; }
    const std::string& first_duplicate() const { return first_duplicate_; }
    std::map<std::string, std::string, std::less<>>& duplicates() { return duplicates_; }

private:
    struct Frame {
        Json* value;
        std::optional<std::string> pending_key;
        bool discard = false;
    };

    bool refuse(std::string why) {
        if (reason_.empty()) reason_ = std::move(why);
        return false;
    }

    Json* slot() {
        if (stack_.empty()) return &root_;
        Frame& frame = stack_.back();
        if (frame.value->is_array()) {
            frame.value->push_back(nullptr);
            return &frame.value->back();
        }
        if (frame.discard) {
            scratch_.emplace_back();
            frame.discard = false;
            return &scratch_.back();
        }
        Json* target = &(*frame.value)[*frame.pending_key];
        frame.pending_key.reset();
        return target;
    }

    bool put(Json v) {
        *slot() = std::move(v);
        return true;
    }

    bool open(Json empty) {
        if (stack_.size() >= max_depth_) return refuse("recursion limit exceeded");
        Json* target = slot();
        *target = std::move(empty);
        stack_.push_back(Frame{target, std::nullopt, false});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    std::size_t max_depth_;
    Json root_;
    std::vector<Frame> stack_;
    std::deque<Json> scratch_;  // values of repeated keys; a deque keeps their addresses stable
    std::string top_key_;
    std::string reason_;
    std::string first_duplicate_;
    std::map<std::string, std::string, std::less<>> duplicates_;
};

Result<Json> run(StrictBuilder& builder, std::string_view text) {
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        std::string reason = builder.reason().empty() ? "malformed JSON" : builder.reason();
        return Error(std::move(reason));
    }
    return builder.take();
}

}  // namespace

Result<Json> parse_strict(std::string_view text, std::size_t max_depth) {
    StrictBuilder builder(max_depth);
    auto value = run(builder, text);
    if (!value) return value;
    if (!builder.first_duplicate().empty()) return Error("duplicate field `" + builder.first_duplicate() + "`");
    return value;
}

Result<Payload> parse_payload(std::string_view text, std::size_t max_depth) {
    StrictBuilder builder(max_depth);
    auto value = run(builder, text);
    if (!value) return std::move(value).error();
    return Payload{std::move(value).value(), std::move(builder.duplicates())};
}

bool typed_equal(const Json& a, const Json& b) {
    using T = Json::value_t;
    auto integral = [](T t) { return t == T::number_integer || t == T::number_unsigned; };
    if (integral(a.type()) && integral(b.type())) return a == b;  // same integer, signed or not
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case T::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!typed_equal(a[i], b[i])) return false;
            return true;
        }
        case T::object: {
            if (a.size() != b.size()) return false;
            for (auto it = a.begin(); it != a.end(); ++it) {
                auto other = b.find(it.key());
                if (other == b.end() || !typed_equal(it.value(), *other)) return false;
            }
            return true;
        }
        default:
            return a == b;
    }
}

std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float: {
            std::string text = Json(value).dump();
            if (text.find_first_of(".eE") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case Json::value_t::string:
            return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

}  // namespace kova_desktop::json
