#pragma once
// The one update status that the windows show and the menu item's title.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updates/release_notes.hpp"

namespace kova_desktop::updates {

enum class UpdatePhase {
    checking,
    current,
    ahead,
    no_release,
    downloading,
    ready,
    installing,
    check_failed,
    download_failed,
};

std::string_view phase_name(UpdatePhase phase);

struct UpdateStatus {
    UpdatePhase phase = UpdatePhase::checking;
    std::string installed;
    std::optional<ReleaseNotes> latest;
    std::optional<std::int64_t> checked_at;
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
};

nlohmann::ordered_json to_json(const UpdateStatus& status);

// The application menu's updates item reads this.
std::string menu_title(const UpdateStatus& status);

}  // namespace kova_desktop::updates
