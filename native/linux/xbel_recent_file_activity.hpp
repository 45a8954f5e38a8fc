#pragma once
// The recent file activity of one recently-used.xbel file.

#include <filesystem>
#include <memory>

#include "native/recent_file_activity.hpp"

namespace kova_desktop::native {

std::unique_ptr<RecentFileActivity> make_xbel_recent_file_activity(std::filesystem::path file);

}  // namespace kova_desktop::native
