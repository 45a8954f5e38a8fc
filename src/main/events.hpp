#pragma once
// Events to windows and messages on channels. The desktop shell delivers them
// to web views on the main thread; the headless runner prints them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kova_desktop {

using Json = nlohmann::json;

class EventSink {
public:
    virtual ~EventSink() = default;
    // To every window.
    virtual void emit_all(std::string_view event, const Json& payload) = 0;
    // To the windows with these labels (missing windows are skipped).
    virtual void emit_to(const std::vector<std::string>& labels, std::string_view event, const Json& payload) = 0;
    // One message on a channel that a page created; messages of one channel
    // arrive in the order they were sent.
    virtual void send_channel(std::string_view window_label, std::uint64_t channel_id, const Json& message) = 0;
    // Whether a window with this label is open to take channel messages
    // (any thread). Sinks without windows of their own take everything.
    virtual bool window_open(std::string_view) const { return true; }
};

// A channel bound to the web view that created it.
class Channel {
public:
    Channel() = default;
    Channel(EventSink* sink, std::string window_label, std::uint64_t id)
        : sink_(sink), window_label_(std::move(window_label)), id_(id) {}

    void send(const Json& message) const;
    // Sends, or answers false when the channel's window is gone (a default
    // channel has none).
    bool try_send(const Json& message) const;
    std::uint64_t id() const { return id_; }
    const std::string& window_label() const { return window_label_; }

private:
    EventSink* sink_ = nullptr;
    std::string window_label_;
    std::uint64_t id_ = 0;
};

}  // namespace kova_desktop
