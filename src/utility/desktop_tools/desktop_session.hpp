#pragma once
// The session that every run of the desktop helper program belongs to: the
// helper beside the running program, an unguessable session id and a
// private folder (owner only) that the helper keeps its files in. The folder
// goes with the session.

#include <filesystem>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace kova_desktop::utility::desktop_tools {

inline constexpr const char* kHelperName = "agent-desktop";
inline constexpr const char* kCompanionName = "agent-desktop-macos-helper";

class DesktopSession {
public:
    DesktopSession(std::filesystem::path program, std::string id, std::filesystem::path directory)
        : program_(std::move(program)), id_(std::move(id)), directory_(std::move(directory)) {}
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::filesystem::path& program() const { return program_; }
    const std::string& id() const { return id_; }
    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path program_;
    std::string id_;
    std::filesystem::path directory_;
};

// `running_program` is the path of this application's program ("" when it
// is not known); the helper and its companion must lie beside it.
Result<std::shared_ptr<const DesktopSession>> prepare_desktop_session(const std::filesystem::path& running_program);

// The path of this process's own program, or "" when it cannot be read.
std::filesystem::path running_program_path();

}  // namespace kova_desktop::utility::desktop_tools
