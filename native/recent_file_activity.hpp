#pragma once
// Files the user used or changed lately, as the desktop's list of recently
// used files records them: the source of the launcher's folder suggestions.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kova_desktop::native {

class RecentFileActivity {
public:
    // One reported file: its path, whether the time is when it was last used
    // (else when its content last changed) and that time in seconds since 1970.
    using Report = std::function<void(const std::string& path, bool used, double seconds)>;

    virtual ~RecentFileActivity() = default;
    // Reports the files of the last 30 days that lie below one of `folders`:
    // first those by their last use, then those by their last content change,
    // each newest first and at most 1500. False when the lookups could not be
    // made (what was found before is still reported); an empty `folders`
    // reports nothing and succeeds.
    virtual bool scan(const std::vector<std::filesystem::path>& folders, double now_seconds, const Report& report) = 0;
};

std::unique_ptr<RecentFileActivity> make_system_recent_file_activity();

}  // namespace kova_desktop::native
