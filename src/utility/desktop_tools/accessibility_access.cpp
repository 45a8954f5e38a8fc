/*
 * Tells whether other applications' windows can be read and, when they can't, leads the user to a
 * way of turning that on. Both functions begin with the platform's accessibility object and treat
 * a null one as success, so only a bus that exists but can't be reached leads to the error, a
 * settings panel or the question.
 */
#include "utility/desktop_tools/accessibility_access.hpp"

#include <array>

#include "main/app.hpp"
#include "main/main_step.hpp"
#include "utility/system_settings/system_settings_catalog.hpp"

namespace kova_desktop::utility::desktop_tools {
namespace {

// The accessibility panels of GNOME Settings and KDE System Settings.
constexpr std::array<const char*, 2> kAccessibilityPanels = {"universal-access", "kcm_access"};

const Question kTurnOnAccessibility{
    "Turn on accessibility for applications?",
    "Kova reads the windows you choose through the desktop's accessibility, which is off in this session, and no "
    "accessibility settings are installed. Applications started after this change can be read.",
    "Turn On",
};

}  // namespace

Status require_accessibility(App& app) {
    auto* bus = app.platform().accessibility.get();
    if (bus && !bus->reachable()) return Error(kAccessibilityNeeded);
    return {};
}

Status request_accessibility(App& app, const std::string& label) {
    auto* bus = app.platform().accessibility.get();
    if (!bus || bus->reachable()) return {};
    const auto& catalog = system_settings_catalog(app);
    // The first panel in the catalog wins and its open result is returned, so the question is
    // asked only when no panel could be tried.
    for (const char* panel : kAccessibilityPanels) {
        if (!catalog.contains(panel)) continue;
        auto* panels = app.platform().settings_panels.get();
        if (panels) return panels->open(catalog.at(panel).target);
    }
    const bool agreed = KOVA_TRY(ask_from_task(app, label, kTurnOnAccessibility, "The question was not answered."));
    // A no is success too, so callers can't take success as proof that the bus is reachable.
    if (!agreed) return {};
    return bus->enable_toolkit_accessibility();
}

}  // namespace kova_desktop::utility::desktop_tools
