#pragma once
// The tagged inputs of the Arena commands: each is an object whose member
// "action" names the variant, its other members belong to that variant.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "json/typed.hpp"

namespace kova_desktop::utility::arena {

// utility_arena_action
struct GetArena {};
struct ReadJudgment {};
struct Rejudge {
    std::uint32_t revision = 0;  // the rubric revision the judge is to apply
};
struct RecoverArena {};  // the id is then the request id of the comparison
struct Vote {
    std::string vote;
};
struct Choose {
    std::string side;
};
struct CancelArena {};
using ArenaAction = std::variant<GetArena, ReadJudgment, Rejudge, RecoverArena, Vote, Choose, CancelArena>;

// utility_arena_queue (not the chat follow-up queue's type of that name)
struct GetQueued {};
struct AddQueued {
    std::string text;
};
struct RemoveQueued {};
using QueueAction = std::variant<GetQueued, AddQueued, RemoveQueued>;

// utility_arena_rubric
struct GetRubric {};
struct SaveRubric {
    std::uint32_t revision = 0;  // the revision the criticism is based on
    std::string criticism;
    std::optional<std::string> arena_id;
};
using RubricAction = std::variant<GetRubric, SaveRubric>;

constexpr auto describe(json::Tag<GetArena>) { return json::record<GetArena>("get"); }
constexpr auto describe(json::Tag<ReadJudgment>) { return json::record<ReadJudgment>("judgment"); }
constexpr auto describe(json::Tag<Rejudge>) {
    return json::record<Rejudge>("rejudge", json::field("revision", &Rejudge::revision));
}
constexpr auto describe(json::Tag<RecoverArena>) { return json::record<RecoverArena>("recover"); }
constexpr auto describe(json::Tag<Vote>) { return json::record<Vote>("vote", json::field("vote", &Vote::vote)); }
constexpr auto describe(json::Tag<Choose>) { return json::record<Choose>("choose", json::field("side", &Choose::side)); }
constexpr auto describe(json::Tag<CancelArena>) { return json::record<CancelArena>("cancel"); }

constexpr auto describe(json::Tag<GetQueued>) { return json::record<GetQueued>("get"); }
constexpr auto describe(json::Tag<AddQueued>) {
    return json::record<AddQueued>("add", json::field("text", &AddQueued::text));
}
constexpr auto describe(json::Tag<RemoveQueued>) { return json::record<RemoveQueued>("remove"); }

constexpr auto describe(json::Tag<GetRubric>) { return json::record<GetRubric>("get"); }
constexpr auto describe(json::Tag<SaveRubric>) {
    return json::record<SaveRubric>("save", json::field("revision", &SaveRubric::revision),
                                    json::field("criticism", &SaveRubric::criticism),
                                    json::field("arenaId", &SaveRubric::arena_id));
}

// Judgment and Rejudge never settle the follow-up queue.
inline bool is_judge_action(const ArenaAction& action) {
    return std::holds_alternative<ReadJudgment>(action) || std::holds_alternative<Rejudge>(action);
}
// Choose and Cancel decide the Arena.
inline bool is_decision(const ArenaAction& action) {
    return std::holds_alternative<Choose>(action) || std::holds_alternative<CancelArena>(action);
}

}  // namespace kova_desktop::utility::arena

namespace kova_desktop::json {
// The inputs are variants of the standard library, so their descriptions live
// where lookup finds them for std::variant.
constexpr auto describe(Tag<utility::arena::ArenaAction>) {
    return tagged<utility::arena::ArenaAction>("ArenaAction", "action",
                                               {"get", "judgment", "rejudge", "recover", "vote", "choose", "cancel"});
}
constexpr auto describe(Tag<utility::arena::QueueAction>) {
    return tagged<utility::arena::QueueAction>("QueueAction", "action", {"get", "add", "remove"});
}
constexpr auto describe(Tag<utility::arena::RubricAction>) {
    return tagged<utility::arena::RubricAction>("RubricAction", "action", {"get", "save"});
}
}  // namespace kova_desktop::json
