#pragma once
// The program installer of tests: installs for real, but over a program in
// the test's own folder, and only counts restarts instead of replacing the
// test process.

#include <atomic>
#include <filesystem>
#include <memory>

#include "native/program_installer.hpp"

namespace kova_desktop::testing {

class PrefixProgramInstaller final : public native::ProgramInstaller {
public:
    explicit PrefixProgramInstaller(std::filesystem::path program)
        : real_(native::make_program_installer(std::move(program))) {}

    Status install(std::span<const std::uint8_t> package) override {
        ++installs;
        return real_->install(package);
    }
    Status restart() override {
        ++restarts;
        return {};
    }

    std::atomic<int> installs{0};
    std::atomic<int> restarts{0};

private:
    std::unique_ptr<native::ProgramInstaller> real_;
};

}  // namespace kova_desktop::testing
