#pragma once
// The pending browser sign-in, if any.

namespace kova_desktop::login {

class LoginState {
public:
    LoginState() = default;
};

}  // namespace kova_desktop::login
