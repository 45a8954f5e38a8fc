/*
 * Code under test lists and opens panels through the native interface, while the test sets a
 * refusal and reads back copies of what happened, all under one mutex so that both may run on
 * different threads.
 */
#pragma once
// Settings panels of the test's choosing, and a record of the ones opened
// (or a refusal that every opening answers).

#include <mutex>
#include <string>
#include <vector>

#include "native/settings_panels.hpp"

namespace kova_desktop::testing {

class RecordingSettingsPanels final : public native::SettingsPanels {
public:
    explicit RecordingSettingsPanels(std::vector<native::SettingsPanel> panels) : panels_(std::move(panels)) {}

    std::vector<native::SettingsPanel> installed() override {
        std::lock_guard lock(mutex_);
        ++listings_;
        return panels_;
    }
    Status open(const native::SettingsPanel& panel) override {
        std::lock_guard lock(mutex_);
        // An empty refusal means that openings succeed, so refuse("") lifts an earlier one. A
        // refused panel returns before the push and does not show up in opened(); the panel is not
        // checked against panels_.
        if (!refusal_.empty()) return Error(refusal_);
        opened_.push_back(panel);
        return {};
    }

    void refuse(std::string sentence) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(sentence);
    }
    std::vector<native::SettingsPanel> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    int listings() const {
        std::lock_guard lock(mutex_);
        return listings_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<native::SettingsPanel> panels_;
    std::vector<native::SettingsPanel> opened_;
    std::string refusal_;
    int listings_ = 0;
};

}  // namespace kova_desktop::testing
