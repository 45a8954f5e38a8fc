// Skills: the roots in their order, SKILL.md's front matter and limits, and
// loading one skill's instructions, over a fixture tree of real folders.

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"
#include "utility/skills/skill_catalog.hpp"
#include "utility/skills/skill_context.hpp"
#include "utility/skills/skill_file.hpp"

namespace kova_desktop::utility::skills {
namespace {

namespace fs = std::filesystem;

// Builds skill folders on disk and checks how they are found, read and turned into chat text.
// discover_skills walks the roots and lists what it can read, counting the unreadable ones in
// skipped. load_skill takes an id and a name from such a list and checks the folder again, since
// it may have changed in between. build_skill_context then wraps the loaded instructions for the
// message. Header parsing and context building are also tested alone, on plain strings.
std::string skill_md(const std::string& name, const std::string& description = "Does a thing.",
                     const std::string& body = "Follow these steps.\n") {
    return "---\nname: " + name + "\ndescription: " + description + "\n---\n" + body;
}

// Creates the missing parent folders first, because opening a file in a folder that does not exist
// would fail. Binary mode keeps the text byte for byte, and the temporary stream closes the file
// at the end of the statement.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every test gets a fresh temporary tree. The home and project folders are only paths until
// something is written below them.
class SkillTree : public ::testing::Test {
protected:
    fs::path home() const { return temp_.path() / "home"; }
    fs::path project() const { return temp_.path() / "project"; }
    // The folder's name and the name inside the text are given separately, so a test can make them
    // disagree.
    void skill(const fs::path& root, const std::string& folder, const std::string& text) {
        write(root / folder / "SKILL.md", text);
    }
    testing::TempDir temp_;
};

TEST_F(SkillTree, RootsInOrderAndTheFirstOfANameWins) {
    // Six files but four names: "deploy" exists in three roots with different descriptions, which
    // shows which copy was taken.
    skill(project() / ".agent/skills", "deploy", skill_md("deploy", "Project deploy"));
    skill(project() / ".agents/skills", "deploy", skill_md("deploy", "Second project deploy"));
    skill(project() / ".agents/skills", "review", skill_md("review", "Project review"));
    skill(home() / ".agent/skills", "deploy", skill_md("deploy", "Personal deploy"));
    skill(home() / ".agents/skills", "notes", skill_md("notes", "Personal notes"));
    skill(home() / ".agent/skills", "alpha", skill_md("alpha", "  Padded  "));

    // Project roots come before personal ones, and .agent/skills before .agents/skills within
    // each. This order decides which "deploy" wins.
    const auto roots = skill_roots(home(), project());
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_EQ(roots[0].folder, project() / ".agent/skills");
    EXPECT_EQ(roots[1].folder, project() / ".agents/skills");
    EXPECT_EQ(roots[2].source, "Personal");
    EXPECT_EQ(roots[3].folder, home() / ".agents/skills");

    const SkillList list = discover_skills(home(), project());
    // The list is sorted by name, not by root: alpha, deploy, notes, review. The two "deploy"
    // copies that lost are neither listed nor counted as skipped.
    ASSERT_EQ(list.skills.size(), 4u);
    EXPECT_EQ(list.skipped, 0u);
    EXPECT_EQ(list.skills[0].name, "alpha");
    EXPECT_EQ(list.skills[0].description, "Padded");
    EXPECT_EQ(list.skills[1].name, "deploy");
    EXPECT_EQ(list.skills[1].description, "Project deploy");
    EXPECT_EQ(list.skills[1].source, "Project");
    // The id is derived from the skill folder's path, not from SKILL.md or the name, so equal
    // names in different roots have different ids.
    EXPECT_EQ(list.skills[1].id, skill_id(project() / ".agent/skills/deploy"));
    EXPECT_EQ(list.skills[1].id.size(), 64u);
    EXPECT_EQ(list.skills[2].name, "notes");
    EXPECT_EQ(list.skills[2].source, "Personal");
    EXPECT_EQ(list.skills[3].source, "Project");

    const auto json = skill_list_to_json(list);
    // "project" sorts before "skills", and "description" before "id", so these checks hold only if
    // the JSON object keeps its insertion order.
    EXPECT_EQ(json.begin().key(), "skills");
    EXPECT_EQ(json["project"], project().string());
    EXPECT_EQ(json["skills"][0].begin().key(), "id");

    // Without the project the personal skill of the same name shows.
    const SkillList personal = discover_skills(home(), std::nullopt);
    // The list is now alpha, deploy, notes. The personal "deploy" was there all along, hidden by
    // the project's.
    ASSERT_EQ(personal.skills.size(), 3u);
    EXPECT_EQ(personal.skills[1].description, "Personal deploy");
    EXPECT_TRUE(skill_list_to_json(personal)["project"].is_null());
}

TEST_F(SkillTree, UnreadableSkillsAreCountedBadNamesAreNot) {
    const fs::path root = home() / ".agent/skills";
    skill(root, "good", skill_md("good"));
    // Passed over without counting: names that break the rule, folders without SKILL.md.
    for (const char* name : {"Upper", "-lead", "trail-", "two--dash", "sixty-five-characters-long-name-that-goes-on-and-on-and-on-and-onx"})
        skill(root, name, skill_md(name));
    fs::create_directories(root / "empty");
    // Counted: a malformed front matter, a mismatched name, a link, a directory, an oversized file.
    skill(root, "broken", "---\nname: [unclosed\n---\nbody");
    skill(root, "mismatch", skill_md("other"));
    // The body alone is 65,536 bytes, exactly 64 KiB, so the front matter pushes the file over the
    // limit.
    skill(root, "huge", skill_md("huge", "Big", std::string(65'536, 'x')));
    // The target is a valid skill whose name matches the "linked" folder, so the link itself is
    // the only reason to refuse it.
    write(temp_.path() / "outside" / "SKILL.md", skill_md("linked"));
    fs::create_directories(root / "linked");
    fs::create_symlink(temp_.path() / "outside" / "SKILL.md", root / "linked" / "SKILL.md");
    fs::create_directories(root / "folder" / "SKILL.md");
    // A linked-in skill folder whose own SKILL.md is a link.
    fs::create_directories(temp_.path() / "repo" / "relinked");
    fs::create_symlink(temp_.path() / "outside" / "SKILL.md", temp_.path() / "repo" / "relinked" / "SKILL.md");
    // Linking the folder is allowed, as the next test shows; what is refused is the linked
    // SKILL.md inside it.
    fs::create_directory_symlink(temp_.path() / "repo" / "relinked", root / "relinked");

    const SkillList list = discover_skills(home(), std::nullopt);
    ASSERT_EQ(list.skills.size(), 1u);
    EXPECT_EQ(list.skills[0].name, "good");
    // The six are broken, mismatch, huge, linked, folder and relinked.
    EXPECT_EQ(list.skipped, 6u);

    // Discovery gives only a number, so loading these four directly shows the reason. "relinked"
    // needs this most: its file also names another skill, and the sentence proves that the file's
    // kind is checked before its contents.
    for (const char* name : {"linked", "folder", "huge", "relinked"}) {
        auto loaded = load_skill(home(), std::nullopt, skill_id(root / name), name);
        ASSERT_FALSE(loaded) << name;
        EXPECT_EQ(loaded.error().message, "SKILL.md must be a regular file of at most 64 KiB") << name;
    }
}

// Users keep skills in repositories and link them into their skill folders.
// A project's links must stay inside the project: its files may come from
// anyone.
TEST_F(SkillTree, LinkedSkillFoldersAreFollowedWithinTheirBounds) {
    // The repository lies outside both home and project. Its "writer" is linked from home and its
    // "deploy" from the project, so the same kind of link is tried under both rules.
    const fs::path repository = temp_.path() / "repos" / "team-skills";
    write(repository / "writer" / "SKILL.md", skill_md("writer", "Writes.", "Write clearly.\n"));
    write(repository / "deploy" / "SKILL.md", skill_md("deploy", "Deploys."));
    write(project() / "tools" / "review" / "SKILL.md", skill_md("review", "Reviews."));
    // The folders that will hold the links must exist first, as creating a link does not create
    // its parents.
    fs::create_directories(home() / ".agent/skills");
    fs::create_directories(project() / ".agent/skills");
    fs::create_directory_symlink(repository / "writer", home() / ".agent/skills" / "writer");
    fs::create_directory_symlink(project() / "tools" / "review", project() / ".agent/skills" / "review");
    fs::create_directory_symlink(repository / "deploy", project() / ".agent/skills" / "deploy");

    const SkillList list = discover_skills(home(), project());
    // "writer" leaves home and is still accepted, "review" points to another place inside the
    // project and is accepted, and "deploy" leaves the project and is the one counted as skipped.
    ASSERT_EQ(list.skills.size(), 2u);
    EXPECT_EQ(list.skills[0].name, "review");
    EXPECT_EQ(list.skills[0].source, "Project");
    EXPECT_EQ(list.skills[1].name, "writer");
    EXPECT_EQ(list.skills[1].source, "Personal");
    EXPECT_EQ(list.skipped, 1u);

    // The id comes from the path of the link in the skill root, not from the folder it points to.
    auto writer = load_skill(home(), project(), skill_id(home() / ".agent/skills" / "writer"), "writer");
    ASSERT_TRUE(writer) << writer.error().message;
    EXPECT_EQ(writer->instructions, "Write clearly.");
    auto review = load_skill(home(), project(), skill_id(project() / ".agent/skills" / "review"), "review");
    ASSERT_TRUE(review) << review.error().message;
    // Loading applies the same bound as discovery, so knowing the id of a skill that was skipped
    // does not get it loaded.
    auto deploy = load_skill(home(), project(), skill_id(project() / ".agent/skills" / "deploy"), "deploy");
    ASSERT_FALSE(deploy);
    EXPECT_EQ(deploy.error().message, "SKILL.md must be a regular file of at most 64 KiB");
}

// The sentences separate four stages: no opening line, no closing line in reach, YAML that is
// malformed or has missing or wrongly typed values, and values that break the rules for names and
// descriptions.
TEST(SkillHeader, FrontMatterRules) {
    struct Case {
        const char* what;
        std::string text;
        const char* sentence;  // nullptr: read
    };
    // The front matter is well formed and properly closed, but 8,200 filler characters push the
    // closing line beyond the first 8,192 bytes.
    const std::string long_header = "---\nname: demo\ndescription: d\nfiller: " + std::string(8'200, 'x') + "\n---\nbody";
    const Case cases[] = {
        {"plain", skill_md("demo"), nullptr},
        {"byte-order mark before the opening line", "\xEF\xBB\xBF" + skill_md("demo"), nullptr},
        {"blanks after the opening line", "---   \r\nname: demo\r\ndescription: d\r\n---  \r\nbody", nullptr},
        {"quoted values and other keys", "---\nname: \"demo\"\ndescription: 'x'\nlicense: MIT\n---\nb", nullptr},
        {"empty file", "", "Missing skill frontmatter"},
        {"blank before the hyphens", " ---\nname: demo\ndescription: d\n---\n", "Missing skill frontmatter"},
        {"no closing line", "---\nname: demo\ndescription: d\n", "Invalid skill frontmatter"},
        {"closing line after 8,192 bytes", long_header, "Invalid skill frontmatter"},
        {"not YAML", "---\nname: [demo\n---\n", "Invalid skill metadata"},
        {"a key twice", "---\nname: demo\nname: demo\ndescription: d\n---\n", "Invalid skill metadata"},
        {"description missing", "---\nname: demo\n---\n", "Invalid skill metadata"},
        {"description a number", "---\nname: demo\ndescription: 12\n---\n", "Invalid skill metadata"},
        {"name of another folder", skill_md("other"), "Invalid skill name or description"},
        {"description of blanks", "---\nname: demo\ndescription: \"   \"\n---\n", "Invalid skill name or description"},
        {"description of 1,024 characters", skill_md("demo", std::string(1'024, 'd')), nullptr},
        {"description of 1,025 characters", skill_md("demo", std::string(1'025, 'd')), "Invalid skill name or description"},
        {"1,024 characters that take more bytes", skill_md("demo", [] {
             std::string s;
             // "é" takes two bytes in UTF-8, so this description is 2,048 bytes long. It is
             // accepted because the limit of 1,024 counts characters.
             for (int i = 0; i < 1'024; ++i) s += "\xC3\xA9";
             return s;
         }()), nullptr},
    };
    for (const Case& c : cases) {
        // The second argument is the folder's name, which the header's name must equal; that is
        // why "other" is refused although it is a valid name.
        auto header = read_skill_header(c.text, "demo");
        if (!c.sentence) {
            EXPECT_TRUE(header) << c.what << ": " << header.error().message;
        } else {
            ASSERT_FALSE(header) << c.what;
            EXPECT_EQ(header.error().message, c.sentence) << c.what;
        }
    }
}

TEST_F(SkillTree, LoadingChecksIdInstructionsAndMoves) {
    const fs::path root = home() / ".agents/skills";
    // Blank lines and indentation surround the text to show that loading trims both ends of the
    // instructions.
    skill(root, "writer", skill_md("writer", "Writes.", "\n\n  Write clearly.\n\n"));
    skill(root, "blank", skill_md("blank", "Nothing.", " \n\t\n"));

    auto loaded = load_skill(home(), std::nullopt, skill_id(root / "writer"), "writer");
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->name, "writer");
    EXPECT_EQ(loaded->instructions, "Write clearly.");

    // Listed, but not loadable.
    EXPECT_EQ(discover_skills(home(), std::nullopt).skills.size(), 2u);
    // Discovery reads only the header, so a body of blanks goes unnoticed until the skill is
    // loaded.
    EXPECT_EQ(load_skill(home(), std::nullopt, skill_id(root / "blank"), "blank").error().message,
              "Invalid skill instructions");
    // The id is right, but "Writer" breaks the lower-case rule for names, and that is reported in
    // place of a failed lookup.
    EXPECT_EQ(load_skill(home(), std::nullopt, skill_id(root / "writer"), "Writer").error().message, "Invalid skill name");

    fs::create_directories(home() / ".agent/skills");
    // The skill is still valid and still in a personal root, but its new path gives another id. An
    // id from an older list therefore fails with a request to refresh, and the moved skill is not
    // silently used instead.
    fs::rename(root / "writer", home() / ".agent/skills/writer");
    EXPECT_EQ(load_skill(home(), std::nullopt, skill_id(root / "writer"), "writer").error().message,
              "Skill location changed. Refresh skills.");
}

// Picking a skills folder leads back up to the project that contains it, and picking the project
// gives the project itself. A folder with neither skills directory is refused.
TEST_F(SkillTree, PickedFolderStandsForItsProject) {
    fs::create_directories(project() / ".agents/skills");
    fs::create_directories(temp_.path() / "plain");
    EXPECT_EQ(*project_of_picked_folder(project() / ".agents/skills"), project());
    EXPECT_EQ(*project_of_picked_folder(project()), project());
    EXPECT_EQ(project_of_picked_folder(temp_.path() / "plain").error().message,
              "Choose a project containing .agent/skills or .agents/skills.");

    // Percent escapes are decoded, so %20 becomes a space. An empty host and "localhost" both mean
    // this machine; another host or another scheme is refused.
    EXPECT_EQ(*local_folder_of("file:///home/me/My%20Project"), fs::path("/home/me/My Project"));
    EXPECT_EQ(*local_folder_of("file://localhost/srv/p"), fs::path("/srv/p"));
    EXPECT_EQ(local_folder_of("file://server/share").error().message, "Choose a local project folder");
    EXPECT_EQ(local_folder_of("sftp://host/p").error().message, "Choose a local project folder");
}

// The instructions are inserted as they are: the newline ending "Be brief." is followed by the two
// that precede "User request:", which makes three in a row.
TEST(SkillContext, TextAroundTheInstructions) {
    auto context = build_skill_context({"writer", "Be brief.\n"});
    ASSERT_TRUE(context);
    EXPECT_EQ(*context,
              "The user chose the following Agent Skill for this message. Use its instructions within the chat\u2019s "
              "available capabilities.\n\nSkill: writer\nBe brief.\n\n\nUser request:\n");
    // The context is checked on its own account, whether or not the skill came from load_skill. A
    // bad name, blank text and 65,537 characters share one sentence, while exactly 65,536 is
    // accepted.
    for (const chat::SelectedSkill& bad : {chat::SelectedSkill{"Writer", "x"}, chat::SelectedSkill{"writer", "  \n"},
                                           chat::SelectedSkill{"writer", std::string(65'537, 'x')}})
        EXPECT_EQ(build_skill_context(bad).error().message, "Invalid skill instructions");
    EXPECT_TRUE(build_skill_context({"writer", std::string(65'536, 'x')}));
}

}  // namespace
}  // namespace kova_desktop::utility::skills
