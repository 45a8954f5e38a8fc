/*
 * Translates the update status into the forms others read: phase names and JSON for the windows,
 * and a title for the menu item. These are pure functions of the status passed in, so the caller
 * has to supply a consistent copy.
 */
#include "updates/update_status.hpp"

namespace kova_desktop::updates {

std::string_view phase_name(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::checking: return "checking";
        case UpdatePhase::current: return "current";
        case UpdatePhase::ahead: return "ahead";
        case UpdatePhase::no_release: return "noRelease";
        case UpdatePhase::downloading: return "downloading";
        case UpdatePhase::ready: return "ready";
        case UpdatePhase::installing: return "installing";
        case UpdatePhase::check_failed: return "checkFailed";
        case UpdatePhase::download_failed: return "downloadFailed";
    }
    // Reached only by a value outside the enumeration.
    return "checking";
}

nlohmann::ordered_json to_json(const UpdateStatus& status) {
    nlohmann::ordered_json out;
    out["phase"] = phase_name(status.phase);
    out["installed"] = status.installed;
    // Absent values are written as null rather than left out, so the object has the same keys in
    // every phase.
    out["latest"] = status.latest ? to_json(*status.latest) : nlohmann::ordered_json(nullptr);
    out["checkedAt"] = status.checked_at ? nlohmann::ordered_json(*status.checked_at) : nlohmann::ordered_json(nullptr);
    out["downloaded"] = status.downloaded;
    out["total"] = status.total ? nlohmann::ordered_json(*status.total) : nlohmann::ordered_json(nullptr);
    return out;
}

std::string menu_title(const UpdateStatus& status) {
    switch (status.phase) {
        case UpdatePhase::current: return "Software updates: " + status.installed + " is up to date\u2026";
        case UpdatePhase::ahead: return "Software updates: ahead of the public release\u2026";
        case UpdatePhase::check_failed: return "Software updates: check failed\u2026";
        case UpdatePhase::downloading:
        case UpdatePhase::ready:
        case UpdatePhase::download_failed:
            // With 1.2.0 installed and 1.3.0 as latest, the title reads "Update available: 1.2.0 →
            // 1.3.0…". Without a latest release there is no version to name, and the plain title
            // below is used.
            if (status.latest)
                return "Update available: " + status.installed + " \u2192 " + status.latest->version + "\u2026";
            break;
        default: break;
    }
    return "Software updates\u2026";
}

}  // namespace kova_desktop::updates
