#pragma once
// Zoom percent per window label (100 when a label has no entry).

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kova_desktop::view {

inline constexpr std::uint16_t kDefaultZoom = 100;
inline constexpr std::uint16_t kMinZoom = 50;
inline constexpr std::uint16_t kMaxZoom = 200;
inline constexpr std::uint16_t kZoomStep = 10;

// The percent a zoom menu item gives, from the current one.
std::uint16_t next_zoom(std::string_view item, std::uint16_t current);

class ViewState {
public:
    ViewState() = default;

    std::mutex& mutex() { return mutex_; }
    // Callers hold mutex().
    std::uint16_t percent_locked(const std::string& label) const;
    void store_locked(const std::string& label, std::uint16_t percent) { zoom_[label] = percent; }

    std::uint16_t percent(const std::string& label) {
        std::lock_guard lock(mutex_);
        return percent_locked(label);
    }
    void forget(const std::string& label) {
        std::lock_guard lock(mutex_);
        zoom_.erase(label);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::uint16_t> zoom_;
};

}  // namespace kova_desktop::view
