#pragma once
// The path service's answers: Unix path arithmetic (no file is touched) and
// the user's and the application's folders by their numbered kind.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::shell::paths {

// The last component's parent ("a/b" → "a", "a" → ""); an error for "/" and "".
Result<std::string> dirname(std::string_view path);
// The last normal component, with `ext` cut from its end when it ends so.
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext);
// The text after the last dot of the last component, when that dot is not its first character.
Result<std::string> extname(std::string_view path);
bool is_absolute(std::string_view path);
// Collapses "//", "." and ".." without looking at the disk; "" gives ".";
// a trailing "/" stays.
std::string normalize(std::string_view path);
// The non-empty segments joined with "/" and normalized; nothing gives ".".
std::string join(const std::vector<std::string>& segments);
// `cwd` followed by each segment (an absolute one starts over), normalized.
std::string resolve(const std::vector<std::string>& segments, const std::string& cwd);

// The folders a base-directory number resolves against.
struct DirectoryFacts {
    std::string identifier;
    std::filesystem::path home, data, config, cache, temp, executable_dir, resource;
    std::optional<std::filesystem::path> runtime;
    // "audio", "document", "download", "picture", "public", "video",
    // "desktop", "template": the user's folders that are configured.
    std::map<std::string, std::filesystem::path> user_dirs;
};

// The facts of this process, from the XDG settings.
DirectoryFacts current_directory_facts(std::string identifier);

// The numbered base directories of the service (1 audio … 23 template).
inline constexpr std::uint64_t kFirstBaseDirectory = 1;
inline constexpr std::uint64_t kLastBaseDirectory = 23;

// The folder for `directory`, with `relative` appended ("unknown path" when
// this machine has no such folder; a relative path may not climb out with "..").
Result<std::string> resolve_directory(std::uint64_t directory, const std::optional<std::string>& relative,
                                      const DirectoryFacts& facts);

}  // namespace kova_desktop::shell::paths
