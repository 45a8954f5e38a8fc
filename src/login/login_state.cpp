/*
 * Keeps the replaceable clipboard callback behind its own mutex and passes sign-in codes to it.
 */
#include "login/login_state.hpp"

namespace kova_desktop::login {

void LoginState::use_code_copier(CodeCopier copier) {
    std::lock_guard lock(copier_mutex_);
    copier_ = std::move(copier);
}

Status LoginState::copy_code(std::string_view code) {
    // Copied out so that the callback runs without the mutex held and may itself install another
    // copier.
    CodeCopier copier;
    {
        std::lock_guard lock(copier_mutex_);
        copier = copier_;
    }
    if (!copier) return Error("No clipboard");
    return copier(code);
}

}  // namespace kova_desktop::login
