#pragma once
// The skills on this computer: the chosen project's skill folders first,
// then the personal ones in the home folder. Nothing is cached; every list
// and every load reads the folders again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/chat/chat_input.hpp"

namespace kova_desktop::utility::skills {

struct SkillRoot {
    std::string source;  // "Project" or "Personal"
    std::filesystem::path folder;
    // Where a skill folder of this root may lead when it is a link: a
    // project's files may come from anyone, so its skills stay inside it.
    // Unset for the user's own folders, whose links the user made.
    std::optional<std::filesystem::path> confined_to;
};

struct SkillSummary {
    std::string id;
    std::string name;
    std::string description;
    std::string source;
};

struct SkillList {
    std::vector<SkillSummary> skills;  // by name, ascending byte order
    std::optional<std::filesystem::path> project;
    std::uint64_t skipped = 0;
};

std::vector<SkillRoot> skill_roots(const std::filesystem::path& home, const std::optional<std::filesystem::path>& project);

// SHA-256 of the folder's path as built from its root, in hexadecimal.
std::string skill_id(const std::filesystem::path& skill_folder);

// Never fails: a root that cannot be listed or a skill that cannot be read
// only raises `skipped`.
SkillList discover_skills(const std::filesystem::path& home, const std::optional<std::filesystem::path>& project);

Result<chat::SelectedSkill> load_skill(const std::filesystem::path& home, const std::optional<std::filesystem::path>& project,
                                       const std::string& id, const std::string& name);

// The project a picked folder stands for: a picked `.agent/skills` or
// `.agents/skills` folder means the project two levels up, which must hold
// one of those folders and have a UTF-8 path.
Result<std::filesystem::path> project_of_picked_folder(const std::filesystem::path& picked);

// A picked location given as an address: only local file addresses.
Result<std::filesystem::path> local_folder_of(const std::string& location);

nlohmann::ordered_json skill_list_to_json(const SkillList& list);

}  // namespace kova_desktop::utility::skills
