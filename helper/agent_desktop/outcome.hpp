#pragma once
// Results as values: a sub-command either gives its value or a Failure whose
// code the application turns into its own sentence.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace agent_desktop {

// Codes the application has sentences for; any other code reads as a
// generic failure there.
namespace codes {
inline constexpr const char* timeout = "TIMEOUT";
inline constexpr const char* window_not_found = "WINDOW_NOT_FOUND";
inline constexpr const char* ambiguous_target = "AMBIGUOUS_TARGET";
inline constexpr const char* stale_ref = "STALE_REF";
inline constexpr const char* permission_denied = "PERM_DENIED";
inline constexpr const char* invalid_arguments = "INVALID_ARGUMENTS";
inline constexpr const char* unsupported = "UNSUPPORTED";
inline constexpr const char* secure_field = "SECURE_FIELD";
inline constexpr const char* failed = "FAILED";
}  // namespace codes

// `message` is for people reading the reply by hand; it never carries a
// value read from or written to another application.
struct Failure {
    std::string code;
    std::string message;
};

template <class T>
class Outcome {
public:
    Outcome(T value) : state_(std::move(value)) {}
    Outcome(Failure failure) : state_(std::move(failure)) {}
    bool ok() const { return state_.index() == 0; }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

// Nothing when all went well, else the first failure.
using Fault = std::optional<Failure>;

}  // namespace agent_desktop
