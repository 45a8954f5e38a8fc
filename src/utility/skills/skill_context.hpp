#pragma once
// The text that tells the model to follow the skill the user chose.

#include <string>

#include "core/result.hpp"
#include "utility/chat/chat_input.hpp"

namespace kova_desktop::utility::skills {

inline constexpr std::size_t kMaxSkillInstructionBytes = 65'536;

// "Invalid skill instructions" for a bad name, or instructions that are
// empty after trimming or longer than 64 KiB.
Result<std::string> build_skill_context(const chat::SelectedSkill& skill);

}  // namespace kova_desktop::utility::skills
