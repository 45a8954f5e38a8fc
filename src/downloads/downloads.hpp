#pragma once
// This run's downloads of the workspace page.

namespace kova_desktop::downloads {

class Downloads {
public:
    Downloads() = default;
};

}  // namespace kova_desktop::downloads
