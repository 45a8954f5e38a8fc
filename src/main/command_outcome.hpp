#pragma once
// What a command body answers: a JSON value (or its text), raw bytes, or an error value
// (a sentence, or for two commands an object).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kova_desktop {

using Json = nlohmann::json;
// For answers whose member order is part of their contract.
using OrderedJson = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

struct CommandError {
    Json value;  // a string sentence, or an object for the commands that fail with one

    static CommandError sentence(std::string text) { return CommandError{Json(std::move(text))}; }
    static CommandError object(Json value) { return CommandError{std::move(value)}; }
};

// A JSON answer that its body wrote as text itself, for answers whose
// encoding would otherwise cost more than finding them.
struct JsonText {
    std::string text;
};

class CommandOutcome {
public:
    CommandOutcome() : state_(Json(nullptr)) {}
    CommandOutcome(Json value) : state_(std::move(value)) {}
    // Keeps the members in the order they were added.
    CommandOutcome(OrderedJson value) : state_(Json(nullptr)), ordered_(std::move(value)) {}
    // Parsed only where a caller asks for the value.
    CommandOutcome(JsonText text) : state_(Json(nullptr)), text_(std::move(text.text)) {}
    CommandOutcome(Bytes bytes) : state_(std::move(bytes)) {}
    CommandOutcome(CommandError error) : state_(std::move(error)) {}
    CommandOutcome(Error error) : state_(CommandError::sentence(std::move(error.message))) {}
    CommandOutcome(Status status) : state_(Json(nullptr)) {
        if (!status.ok()) state_ = CommandError::sentence(status.error().message);
    }
    template <class T>
    CommandOutcome(Result<T> result) : state_(Json(nullptr)) {
        if (result.ok())
            state_ = Json(std::move(result).value());
        else
            state_ = CommandError::sentence(std::move(result).error().message);
    }

    bool ok() const { return state_.index() != 2; }
    bool is_bytes() const { return state_.index() == 1; }
    // For an ordered answer, converted on first use (not thread-safe).
    const Json& json() const {
        if ((ordered_ || text_) && !converted_) {
            state_ = ordered_ ? Json(*ordered_) : Json::parse(*text_);
            converted_ = true;
        }
        return std::get<0>(state_);
    }
    const Bytes& bytes() const { return std::get<1>(state_); }
    const CommandError& error() const { return std::get<2>(state_); }
    // The JSON answer as text, members in their contract order where the
    // body gave one.
    std::string json_text() const {
        if (text_) return *text_;
        return ordered_ ? ordered_->dump(-1, ' ', false, OrderedJson::error_handler_t::replace)
                        : json().dump(-1, ' ', false, Json::error_handler_t::replace);
    }

private:
    mutable std::variant<Json, Bytes, CommandError> state_;
    std::optional<OrderedJson> ordered_;
    std::optional<std::string> text_;
    mutable bool converted_ = false;
};

}  // namespace kova_desktop
