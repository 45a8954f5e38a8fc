#pragma once
// One skill's SKILL.md: opened without following links and within its size
// limit, its YAML front matter (name and description) and its instructions.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace kova_desktop::utility::skills {

inline constexpr std::size_t kMaxSkillFileBytes = 65'536;
inline constexpr std::size_t kMaxFrontMatterBytes = 8'192;

// 1 to 64 bytes of a-z, 0-9 and "-", no "-" at either end, never "--".
bool is_valid_skill_name(std::string_view name);

// The folder's SKILL.md, a regular file of at most 64 KiB, checked before
// and again after it is opened (so a file swapped in between is refused).
Result<UniqueFd> read_skill_file(const std::filesystem::path& skill_folder);

// Up to `limit` bytes from the start of the open file.
Result<std::string> read_prefix(const UniqueFd& file, std::size_t limit);

struct SkillHeader {
    std::string name;
    std::string description;   // trimmed
    std::size_t body_start = 0;  // the first byte after the closing line
};

// The front matter of the file's first bytes, with its header checked
// against the folder's name.
Result<SkillHeader> read_skill_header(std::string_view bytes, std::string_view expected_name);

}  // namespace kova_desktop::utility::skills
