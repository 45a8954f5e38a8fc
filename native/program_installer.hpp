#pragma once
// Replacing the installed program with a verified update package and
// starting the new program in place of this process. Behind an interface so
// that tests install into a folder of their own and never restart anything.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "core/result.hpp"

namespace kova_desktop::native {

class ProgramInstaller {
public:
    virtual ~ProgramInstaller() = default;
    // The package is the program itself or a tar archive holding it under
    // the program's file name. Errors carry a sentence for the user.
    virtual Status install(std::span<const std::uint8_t> package) = 0;
    // Starts the installed program with this process's arguments, replacing
    // this process; answers only when that failed.
    virtual Status restart() = 0;
};

// Installs over `program` (the running program's installed path in the
// application; a file in a test's folder in tests).
std::unique_ptr<ProgramInstaller> make_program_installer(std::filesystem::path program);

// The installed path of the running program.
std::filesystem::path running_program_path();

}  // namespace kova_desktop::native
