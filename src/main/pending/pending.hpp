#pragma once
// Answers for commands whose feature has not been built: a plain sentence,
// never a made-up success.

#include "main/command_outcome.hpp"

namespace kova_desktop::commands {

inline CommandOutcome pending(const char* sentence) { return CommandError::sentence(sentence); }

// For the two commands that fail with an object {…, message}.
template <class V>
CommandOutcome pending_object_error(const char* sentence, const char* key, V value) {
    return CommandError::object(Json{{key, value}, {"message", sentence}});
}

}  // namespace kova_desktop::commands
