/*
 * Turns JSON text into a value while noting repeated member names. nlohmann's SAX parser calls
 * Builder token by token: key() stores the name, slot() finds where the next value goes, and
 * open() and close() keep stack_ in step with the nesting. Frames point into root_ or scratch_,
 * and the pointers hold because only the innermost container grows. A callback that answers false
 * stops the parse, and build_document returns the reason kept.
 */
#include "json/document_builder.hpp"

#include <cmath>
#include <deque>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace kova_desktop::json {
namespace {

class Builder final : public nlohmann::json_sax<Json> {
public:
    Builder(RepeatRule rule, std::size_t max_depth) : rule_(rule), max_depth_(max_depth) {}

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
        // The name enters the object only when slot() runs for its value, so contains() sees
        // earlier members alone.
        bool repeated = frame.value->contains(k);
        if (repeated) note_repeat(k);
        // With one frame open the key belongs to the top-level object. It is kept so that repeats
        // found deeper can be filed under it.
        if (stack_.size() == 1) top_key_ = k;
        // A dropped repeat is still read, so that the members after it are
        // checked too; its value goes to a scratch slot.
        frame.discard = repeated && rule_ == RepeatRule::first_wins;
        frame.pending_key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        if (reason_.empty()) {
            std::string what = ex.what();
            // Bad UTF-8 is told apart by the wording of nlohmann's message; if that wording
            // changed, it would be reported as malformed JSON.
            if (what.find("UTF-8") != std::string::npos)
                reason_ = "invalid unicode in string at byte " + std::to_string(position);
            else
                reason_ = "malformed JSON at byte " + std::to_string(position);
        }
        return false;
    }

    const std::string& reason() const { return reason_; }
    // Moves the value and the notes out, so it can be called once, after a successful parse.
    BuiltDocument take() {
        document_.value = std::move(root_);
        return std::move(document_);
    }

private:
    struct Frame {
        // Not owned: the container itself lies in root_, in scratch_ or inside another container.
        Json* value;
        std::string name;  // the member name or index this container sits under
        std::optional<std::string> pending_key;
        bool discard = false;
    };

    // Always answers false, so a callback can return it directly to stop the parse. The first
    // reason is kept.
    bool refuse(std::string why) {
        if (reason_.empty()) reason_ = std::move(why);
        return false;
    }

    // Escapes as JSON Pointer requires, so a slash in a name is not taken for a separator: "a/b"
    // is added as "/a~1b".
    static void append_token(std::string& pointer, std::string_view name) {
        pointer += '/';
        for (char c : name) {
            if (c == '~')
                pointer += "~0";
            else if (c == '/')
                pointer += "~1";
            else
                pointer += c;
        }
    }

    // JSON pointer of the innermost open container.
    std::string pointer() const {
        std::string out;
        // Starts at 1 because frame 0 is the document, whose pointer is empty. In {"a":[{}]}, with
        // the inner object open, this gives "/a/0".
        for (std::size_t i = 1; i < stack_.size(); ++i) append_token(out, stack_[i].name);
        return out;
    }

    void note_repeat(const std::string& k) {
        std::string top = stack_.size() == 1 ? k : top_key_;
        // try_emplace keeps the first name noted for each top-level member. {"a":{"b":1,"b":2}}
        // files "b" under "a", and {"a":1,"a":2} files "a" under "a".
        document_.repeats_by_member.try_emplace(top, k);
        if (!document_.first_repeat) document_.first_repeat = k;
        std::string here = pointer();
        if (rule_ == RepeatRule::last_wins) {
            // The earlier value is replaced: what was noted inside it no longer applies.
            std::string replaced = here;
            append_token(replaced, k);
            auto& noted = document_.objects_with_repeats;
            // The set is sorted, so all pointers that begin with replaced lie together from here
            // on. Sharing the prefix is not enough to be inside: for "/a", the entries "/a" and
            // "/a/0" go, but "/ab" stays.
            auto it = noted.lower_bound(replaced);
            while (it != noted.end() && it->compare(0, replaced.size(), replaced) == 0) {
                bool inside = it->size() == replaced.size() || (*it)[replaced.size()] == '/';
                it = inside ? noted.erase(it) : std::next(it);
            }
        }
        document_.objects_with_repeats.insert(std::move(here));
    }

    // Where the next value goes, and the name it sits under.
    Json* slot(std::string& name) {
        if (stack_.empty()) return &root_;
        Frame& frame = stack_.back();
        if (frame.value->is_array()) {
            // The size before the push is the new element's index.
            name = std::to_string(frame.value->size());
            // The null only holds the place; put() or open() writes the real value through the
            // returned pointer.
            frame.value->push_back(nullptr);
            return &frame.value->back();
        }
        name = std::move(*frame.pending_key);
        frame.pending_key.reset();
        if (frame.discard) {
            scratch_.emplace_back();
            frame.discard = false;
            return &scratch_.back();
        }
        return &(*frame.value)[name];
    }

    bool put(Json v) {
        std::string name;
        *slot(name) = std::move(v);
        return true;
    }

    bool open(Json empty) {
        // Tested before slot() changes the parent. With max_depth 2, [[]] passes, while a third
        // nested bracket finds two frames open and is refused.
        if (stack_.size() >= max_depth_) return refuse("recursion limit exceeded");
        std::string name;
        Json* target = slot(name);
        *target = std::move(empty);
        stack_.push_back(Frame{target, std::move(name), std::nullopt, false});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    RepeatRule rule_;
    std::size_t max_depth_;
    Json root_;
    std::vector<Frame> stack_;
    std::deque<Json> scratch_;  // dropped values; a deque keeps the addresses of open ones stable
    std::string top_key_;
    std::string reason_;
    BuiltDocument document_;
};

}  // namespace

Result<BuiltDocument> build_document(std::string_view text, RepeatRule rule, std::size_t max_depth) {
    Builder builder(rule, max_depth);
    bool ok = false;
    try {
        // The final true makes the parser read to the end, so text after the document is an error.
        ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    } catch (const std::exception&) {
        ok = false;
    }
    // The reason is empty when an exception ended the parse before one was noted, hence the
    // general message.
    if (!ok) return Error(builder.reason().empty() ? std::string("malformed JSON") : builder.reason());
    return builder.take();
}

}  // namespace kova_desktop::json
