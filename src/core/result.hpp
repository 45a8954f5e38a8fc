#pragma once
// Errors as values. Every failure that can reach a user carries the sentence
// the user sees; callers pass it up unchanged or replace it with their own.

#include <string>
#include <utility>
#include <variant>

namespace kova_desktop {

struct Error {
    std::string message;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}
    explicit Error(const char* text) : message(text) {}

    bool operator==(const Error&) const = default;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& { return std::get<1>(state_); }
    Error&& error() && { return std::get<1>(std::move(state_)); }

    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const& { return error_; }
    Error&& error() && { return std::move(error_); }

private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

inline Error fail(std::string message) { return Error(std::move(message)); }

}  // namespace kova_desktop

namespace kova_desktop::result_detail {
template <class T>
T take_value(Result<T>&& result) {
    return std::move(result).value();
}
inline void take_value(Status&&) {}
}  // namespace kova_desktop::result_detail

// Propagates the error of an expression that yields a Result; otherwise the
// whole expression yields the value (nothing for a Status):
//     auto rows = KOVA_TRY(store.rows());
//     KOVA_TRY(store.save(rows));
// A GNU statement expression (GCC and Clang) is the one way to return from
// the enclosing function inside an expression.
#define KOVA_TRY(expr)                                                                \
    ({                                                                                \
        auto kova_try_result_ = (expr);                                               \
        if (!kova_try_result_.ok()) return std::move(kova_try_result_).error();       \
        ::kova_desktop::result_detail::take_value(std::move(kova_try_result_));      \
    })
