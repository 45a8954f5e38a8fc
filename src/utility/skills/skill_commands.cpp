// Chat skills.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {
using namespace json::types;
}  // namespace

std::vector<CommandSpec> features::skills() {
    return {
        not_available("utility_chat_skill", Runs::task, {argument("id", text()), argument("name", text())},
                      "Workspace AI chat is not available yet."),
        not_available("utility_chat_skill_project", Runs::task, {argument("clear", boolean())},
                      "Workspace AI chat is not available yet."),
        not_available("utility_chat_skills", Runs::task, {}, "Workspace AI chat is not available yet."),
    };
}

}  // namespace kova_desktop
