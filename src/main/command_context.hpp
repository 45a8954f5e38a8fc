#pragma once
// What a command body receives: the application, the calling window and its
// decoded arguments. Arguments were checked against the command's declared
// types before the body runs, so the typed readers below cannot fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/app.hpp"
#include "main/command_call.hpp"

namespace kova_desktop {

class CommandContext {
public:
    CommandContext(App& app, std::string window_label, const CommandPayload& payload)
        : app_(app), window_label_(std::move(window_label)), payload_(payload) {}

    App& app() { return app_; }
    const std::string& window_label() const { return window_label_; }

    template <class T>
    T& state() {
        return *app_.state<T>();  // presence checked while decoding
    }

    // The argument's JSON value, or nullptr when it is absent or null.
    const Json* arg(std::string_view key) const;

    std::string text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optional_boolean(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    std::optional<std::int64_t> optional_integer(std::string_view key) const;
    // Records, maps and any-JSON arguments; null when absent.
    const Json& json(std::string_view key) const;

    const Channel& channel() const { return channel_; }
    const RawRequest& raw_request() const { return std::get<RawRequest>(payload_); }

    // Set by the dispatcher while decoding.
    void bind_channel(Channel channel) { channel_ = std::move(channel); }

private:
    App& app_;
    std::string window_label_;
    const CommandPayload& payload_;
    Channel channel_;
};

}  // namespace kova_desktop
