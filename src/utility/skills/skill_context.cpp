/*
 * Checks a chosen skill and wraps its instructions into the text that goes before the user's
 * request.
 */
#include "utility/skills/skill_context.hpp"

#include "utility/skills/skill_file.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::skills {

Result<std::string> build_skill_context(const chat::SelectedSkill& skill) {
    // Trimming serves only the emptiness test; the instructions are appended untrimmed. The result
    // ends just after the request heading, ready for the user's text.
    if (!is_valid_skill_name(skill.name) || skill.instructions.size() > kMaxSkillInstructionBytes ||
        text::trim_white_space(skill.instructions).empty())
        return Error("Invalid skill instructions");
    std::string context =
        "The user chose the following Agent Skill for this message. Use its instructions within the chat\u2019s "
        "available capabilities.\n\nSkill: ";
    context += skill.name;
    context += '\n';
    context += skill.instructions;
    context += "\n\nUser request:\n";
    return context;
}

}  // namespace kova_desktop::utility::skills
