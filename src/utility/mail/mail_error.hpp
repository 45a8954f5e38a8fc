#pragma once
// The error value of `launcher_mail`: a kind the page acts on and the
// sentence it shows.

#include <string>

#include "main/command_outcome.hpp"

namespace kova_desktop::utility::mail {

struct MailError {
    std::string kind;
    std::string message;

    CommandError to_command_error() const { return CommandError::object(Json{{"kind", kind}, {"message", message}}); }
};

inline const char* const kLauncherOnly = "Open Mail in the enabled launcher.";

}  // namespace kova_desktop::utility::mail
