#pragma once
// What a command body receives besides its typed arguments: the application,
// the calling window and, for streaming commands, the channel it answers on.

#include <map>
#include <string>
#include <utility>

#include "main/app.hpp"
#include "main/events.hpp"

namespace kova_desktop {

class CommandContext {
public:
    CommandContext(App& app, std::string window_label) : app_(app), window_label_(std::move(window_label)) {}

    App& app() { return app_; }
    const std::string& window_label() const { return window_label_; }

    // A state the command declared that it needs (checked before the body).
    template <class T>
    T& state() {
        return *app_.state<T>();
    }

    const Channel& channel() const { return channel_; }

    // Set by the dispatcher while decoding.
    void bind_channel(Channel channel) { channel_ = std::move(channel); }

    // The headers of a call whose body was JSON (names in lower case).
    const std::map<std::string, std::string>& request_headers() const { return request_headers_; }
    void set_request_headers(std::map<std::string, std::string> headers) { request_headers_ = std::move(headers); }

private:
    App& app_;
    std::string window_label_;
    Channel channel_;
    std::map<std::string, std::string> request_headers_;
};

}  // namespace kova_desktop
