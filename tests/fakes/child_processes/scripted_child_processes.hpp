#pragma once
// Helper programs for tests that must not depend on what this machine runs:
// each program path answers a scripted run (or a start failure), and every
// request is recorded. A program without a script cannot be started.

#include <map>
#include <mutex>
#include <vector>

#include "native/child_processes.hpp"

namespace kova_desktop::testing {

class ScriptedChildProcesses final : public native::ChildProcesses {
public:
    void answer(const std::filesystem::path& program, Result<native::ProcessRun> run) {
        std::lock_guard lock(mutex_);
        scripts_.insert_or_assign(program.string(), std::move(run));
    }

    Result<native::ProcessRun> run(const native::ProcessRequest& request) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        auto found = scripts_.find(request.program.string());
        if (found == scripts_.end()) return Error("Could not start the program: No such file or directory");
        return found->second;
    }

    std::vector<native::ProcessRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Result<native::ProcessRun>> scripts_;
    std::vector<native::ProcessRequest> requests_;
};

}  // namespace kova_desktop::testing
