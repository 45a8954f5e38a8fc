/*
 * Finds skill folders under the project and home roots, lists their headers, and loads the full
 * text of one chosen by id. Listing and loading both start from skill_roots and pass a folder
 * through resolved_skill_folder before its SKILL.md is opened, so a folder link that leaves a
 * confined root is refused either way. The id ties the two together: it hashes the unresolved
 * path, which load_skill rebuilds root by root and compares. The remaining functions turn a picked
 * location into a project folder and a list into JSON.
 */
#include "utility/skills/skill_catalog.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "utility/skills/skill_context.hpp"
#include "utility/skills/skill_file.hpp"
#include "utility/text/sha256_hex.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::skills {
namespace fs = std::filesystem;
namespace {

const fs::path kAgentSkills = fs::path(".agent") / "skills";
const fs::path kAgentsSkills = fs::path(".agents") / "skills";

// Compares whole path components, not characters, so /a/proj does not contain /a/project. Both
// paths must be canonical, as a link or a .. would defeat the comparison.
bool lies_within(const fs::path& boundary, const fs::path& path) {
    auto [end, _] = std::mismatch(boundary.begin(), boundary.end(), path.begin(), path.end());
    return end == boundary.end();
}

// The folder a skill is read from. Users keep skills in repositories and
// link them in, so a skill folder may be a link to a folder elsewhere; its
// SKILL.md is then read there, under the same file rule. A root that
// confines its skills is checked against the resolved folder.
std::optional<fs::path> resolved_skill_folder(const SkillRoot& root, const fs::path& folder) {
    std::error_code error;
    const fs::path resolved = fs::canonical(folder, error);
    if (error || !fs::is_directory(resolved, error) || error) return std::nullopt;
    if (root.confined_to) {
        // The boundary is resolved too: a project path that runs through a link would otherwise
        // not be a prefix of the canonical folder.
        const fs::path boundary = fs::canonical(*root.confined_to, error);
        if (error || !lies_within(boundary, resolved)) return std::nullopt;
    }
    return resolved;
}

// The header of one listed skill, reading only as far as its front matter.
Result<SkillHeader> read_listed_header(const fs::path& folder, const std::string& name) {
    UniqueFd file = KOVA_TRY(read_skill_file(folder));
    // One byte past the limit lets read_skill_header tell front matter that ends at the limit from
    // front matter that runs over it.
    const std::string prefix = KOVA_TRY(read_prefix(file, kMaxFrontMatterBytes + 1));
    return read_skill_header(prefix, name);
}

void list_root(const SkillRoot& root, std::map<std::string, SkillSummary>& found, std::uint64_t& skipped) {
    std::error_code error;
    fs::directory_iterator entries(root.folder, error);
    if (error) {
        // An absent root adds nothing to the count; any other failure to open it adds one.
        if (error != std::errc::no_such_file_or_directory) ++skipped;
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        // Only names already listed count as taken, so an unreadable skill in an earlier root
        // leaves its name open to a later root.
        if (!text::valid_utf8(name) || !is_valid_skill_name(name) || found.contains(name)) continue;
        const fs::path folder = root.folder / name;
        std::error_code missing;
        // Tests the entry itself, not a link's target: a dangling SKILL.md link goes on to the
        // read, fails there and is counted, while a folder without SKILL.md is passed over
        // silently.
        if (!fs::exists(fs::symlink_status(folder / "SKILL.md", missing)) || missing) continue;
        const auto resolved = resolved_skill_folder(root, folder);
        auto header = resolved ? read_listed_header(*resolved, name) : Result<SkillHeader>(Error("outside its project"));
        if (!header) {
            ++skipped;
            continue;
        }
        // The id uses the folder below the root, not the resolved one, to match what load_skill
        // hashes.
        found.emplace(name, SkillSummary{skill_id(folder), header->name, header->description, root.source});
    }
}

}  // namespace

std::vector<SkillRoot> skill_roots(const fs::path& home, const std::optional<fs::path>& project) {
    std::vector<SkillRoot> roots;
    if (project) {
        // Order is priority: discover_skills keeps the first skill of a name.
        roots.push_back({"Project", *project / kAgentSkills, *project});
        roots.push_back({"Project", *project / kAgentsSkills, *project});
    }
    roots.push_back({"Personal", home / kAgentSkills, std::nullopt});
    roots.push_back({"Personal", home / kAgentsSkills, std::nullopt});
    return roots;
}

std::string skill_id(const fs::path& skill_folder) { return sha256_hex(skill_folder.native()); }

SkillList discover_skills(const fs::path& home, const std::optional<fs::path>& project) {
    std::map<std::string, SkillSummary> found;  // by name: byte order, first root wins
    SkillList list;
    list.project = project;
    for (const SkillRoot& root : skill_roots(home, project)) list_root(root, found, list.skipped);
    for (auto& [name, summary] : found) list.skills.push_back(std::move(summary));
    return list;
}

Result<chat::SelectedSkill> load_skill(const fs::path& home, const std::optional<fs::path>& project,
                                       const std::string& id, const std::string& name) {
    // Checked before the name is joined to a root, so that a name such as ../x never becomes part
    // of a path.
    if (!is_valid_skill_name(name)) return Error("Invalid skill name");
    const auto roots = skill_roots(home, project);
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const SkillRoot& candidate) {
        return skill_id(candidate.folder / name) == id;
    });
    // The id names a path, not a folder: a folder moved away leaves its id
    // matching a path where nothing is any more.
    std::error_code missing;
    if (root == roots.end() || !fs::exists(fs::symlink_status(root->folder / name, missing)))
        return Error("Skill location changed. Refresh skills.");
    const auto folder = resolved_skill_folder(*root, root->folder / name);
    if (!folder) return Error("SKILL.md must be a regular file of at most 64 KiB");

    UniqueFd file = KOVA_TRY(read_skill_file(*folder));
    // The extra byte reveals a file that grew after read_skill_file checked its size; without it
    // the text would be cut off unnoticed.
    auto bytes = read_prefix(file, kMaxSkillFileBytes + 1);
    if (!bytes) return Error("Cannot read skill instructions");
    if (bytes->size() > kMaxSkillFileBytes) return Error("Skill file grew beyond 64 KiB. Refresh skills.");

    const SkillHeader header = KOVA_TRY(read_skill_header(*bytes, name));
    const std::string_view body = std::string_view(*bytes).substr(header.body_start);
    if (!text::valid_utf8(body)) return Error("Cannot read skill instructions");
    chat::SelectedSkill skill{name, std::string(text::trim_white_space(body))};
    // The built text is dropped; the call is made for its checks, which refuse a body that is
    // empty after trimming.
    KOVA_TRY(build_skill_context(skill));
    return skill;
}

Result<fs::path> project_of_picked_folder(const fs::path& picked) {
    fs::path project = picked.lexically_normal();
    // A trailing slash leaves an empty last component: /p/.agent/skills/ must become
    // /p/.agent/skills before the names below are compared.
    if (!project.has_filename() && project.has_parent_path()) project = project.parent_path();
    const fs::path parent = project.parent_path();
    if (project.filename() == "skills" && (parent.filename() == ".agent" || parent.filename() == ".agents"))
        project = parent.parent_path();
    std::error_code error;
    const bool has_skills =
        fs::is_directory(project / kAgentSkills, error) || fs::is_directory(project / kAgentsSkills, error);
    if (!has_skills) return Error("Choose a project containing .agent/skills or .agents/skills.");
    if (!text::valid_utf8(project.native())) return Error("Unsupported project folder name");
    return project;
}

Result<fs::path> local_folder_of(const std::string& location) {
    constexpr std::string_view kScheme = "file://";
    if (!location.starts_with(kScheme)) return Error("Choose a local project folder");
    std::string_view rest = std::string_view(location).substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return Error("Choose a local project folder");
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return Error("Choose a local project folder");
    std::string path;
    for (std::size_t i = slash; i < rest.size(); ++i) {
        // An escape is decoded only when two hexadecimal digits follow: a%20b gets a space, while
        // the % at the end of 100% is kept as it stands.
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            path.push_back(static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return fs::path(path);
}

nlohmann::ordered_json skill_list_to_json(const SkillList& list) {
    nlohmann::ordered_json skills = nlohmann::ordered_json::array();
    for (const auto& skill : list.skills)
        skills.push_back({{"id", skill.id}, {"name", skill.name}, {"description", skill.description}, {"source", skill.source}});
    nlohmann::ordered_json out;
    out["skills"] = std::move(skills);
    out["project"] = list.project ? nlohmann::ordered_json(list.project->string()) : nlohmann::ordered_json(nullptr);
    out["skipped"] = list.skipped;
    return out;
}

}  // namespace kova_desktop::utility::skills
