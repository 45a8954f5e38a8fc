#pragma once
// Process instances for tests that must not depend on what this machine
// runs: each pid answers a scripted inspection, quits are recorded, and
// whether signalling works at all is set by the test.

#include <map>
#include <mutex>
#include <vector>

#include "native/process_instances.hpp"

namespace kova_desktop::testing {

class ScriptedProcessInstances final : public native::ProcessInstances {
public:
    struct Quit {
        std::int32_t pid;
        std::uint32_t version;
        bool force;
    };

    void answer(std::int32_t pid, native::InstanceInfo info) {
        std::lock_guard lock(mutex_);
        infos_.insert_or_assign(pid, std::move(info));
    }
    void set_supported(bool supported) { supported_ = supported; }
    void set_quit_answer(native::InstanceAnswer answer) { quit_answer_ = answer; }

    native::InstanceInfo inspect(std::int32_t pid) override {
        std::lock_guard lock(mutex_);
        auto found = infos_.find(pid);
        if (found == infos_.end()) return {{native::InstanceCheck::ended_or_changed, 0}, 0, {}};
        return found->second;
    }
    bool signals_supported() override { return supported_; }
    native::InstanceAnswer quit(std::int32_t pid, std::uint32_t version, bool force) override {
        std::lock_guard lock(mutex_);
        quits_.push_back({pid, version, force});
        return quit_answer_;
    }

    std::vector<Quit> quits() const {
        std::lock_guard lock(mutex_);
        return quits_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::int32_t, native::InstanceInfo> infos_;
    std::vector<Quit> quits_;
    bool supported_ = true;
    native::InstanceAnswer quit_answer_{};
};

}  // namespace kova_desktop::testing
