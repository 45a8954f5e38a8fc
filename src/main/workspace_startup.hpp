#pragma once
// The launch start-up phase of the workspace window.

namespace kova_desktop {

class WorkspaceStartup {
public:
    WorkspaceStartup() = default;
};

}  // namespace kova_desktop
