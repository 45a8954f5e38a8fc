#pragma once
// Argument shapes that many features share.

#include <string>

#include "main/command.hpp"

namespace kova_desktop {

// Commands whose one argument is the record `input`.
template <class Input>
struct InputArgs {
    Input input;
};
template <class Input>
constexpr auto describe(json::Tag<InputArgs<Input>>) {
    return json::arguments<InputArgs<Input>>(json::field("input", &InputArgs<Input>::input));
}

// A record naming one stored item.
struct IdInput {
    std::string id;
};
constexpr auto describe(json::Tag<IdInput>) { return json::record<IdInput>("IdInput", json::field("id", &IdInput::id)); }

}  // namespace kova_desktop
