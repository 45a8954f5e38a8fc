/*
 * Implements EventSink by appending each event and channel message to one log, which tests read
 * back whole or filtered by kind or name. One mutex guards the log and the list of closed windows,
 * so deliveries may come from other threads than the test's. The readers return copies, so a
 * result does not change when more deliveries come in.
 */
#pragma once
// An event sink that keeps what it was given, for tests.

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/events.hpp"

namespace kova_desktop::testing {

struct Delivery {
    std::string kind;  // "event" or "channel"
    std::string name;  // event name, or the window label of a channel message
    // Filled by emit_to only; empty for emit_all and for channel messages, whose window is in
    // name.
    std::vector<std::string> labels;
    Json payload;
};

class RecordingEvents final : public EventSink {
public:
    void emit_all(std::string_view event, const Json& payload) override { add({"event", std::string(event), {}, payload}); }
    void emit_to(const std::vector<std::string>& labels, std::string_view event, const Json& payload) override {
        add({"event", std::string(event), labels, payload});
    }
    // The number is not recorded, so tests cannot tell channels of one window apart.
    void send_channel(std::string_view label, std::uint64_t, const Json& message) override {
        add({"channel", std::string(label), {}, message});
    }
    bool window_open(std::string_view label) const override {
        std::lock_guard lock(mutex_);
        // A window counts as open until close_window names it; nothing reopens one.
        for (const auto& closed : closed_)
            if (closed == label) return false;
        return true;
    }
    // Later channel messages to this window find it gone.
    void close_window(std::string label) {
        std::lock_guard lock(mutex_);
        closed_.push_back(std::move(label));
    }
    std::vector<Delivery> all() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::vector<Json> named(const std::string& name) const {
        std::lock_guard lock(mutex_);
        std::vector<Json> out;
        for (const auto& d : log_)
            if (d.kind == "event" && d.name == name) out.push_back(d.payload);
        return out;
    }
    // Events only, and channel messages only, in the order they came.
    std::vector<Delivery> events() const { return of_kind("event"); }
    std::vector<Delivery> messages() const { return of_kind("channel"); }

    // Payloads alone, for all windows together; messages() also tells the window.
    std::vector<Json> channel() const {
        std::lock_guard lock(mutex_);
        std::vector<Json> out;
        for (const auto& d : log_)
            if (d.kind == "channel") out.push_back(d.payload);
        return out;
    }

private:
    // Takes the lock itself, so a caller must not hold it: std::mutex is not recursive.
    std::vector<Delivery> of_kind(const std::string& kind) const {
        std::lock_guard lock(mutex_);
        std::vector<Delivery> out;
        for (const auto& d : log_)
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    void add(Delivery d) {
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(d));
    }
    mutable std::mutex mutex_;
    std::vector<Delivery> log_;
    std::vector<std::string> closed_;
};

}  // namespace kova_desktop::testing
