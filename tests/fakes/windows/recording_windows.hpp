#pragma once
// A window system in memory: it remembers the windows created (label and
// address) and the labels hidden, and answers every other step with success.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "main/window_shell.hpp"

namespace kova_desktop::testing {

class RecordingWindows final : public WindowShell {
public:
    bool exists(std::string_view label) const override { return created.count(std::string(label)) != 0; }
    bool is_visible(std::string_view) const override { return false; }
    Status show(std::string_view) override { return {}; }
    Status hide(std::string_view label) override {
        hidden.push_back(std::string(label));
        return {};
    }
    Status focus(std::string_view) override { return {}; }
    Status close(std::string_view) override { return {}; }
    Status create(const WindowSpec& spec) override {
        created[spec.label] = spec.url;
        return {};
    }

    std::map<std::string, std::string> created;  // label → address
    std::vector<std::string> hidden;
};

}  // namespace kova_desktop::testing
