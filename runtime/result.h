// SPDX-License-Identifier: GPL-3.0-or-later
// A value or the reason there is none: how calc/ and io/ return what can fail for a reason a
// user must read (a design no array has, a limit the search did not find). Exceptions stay
// inside the model's steps and at the front ends' boundaries.
#pragma once

#include <utility>
#include <variant>

namespace runtime {

template <typename E>
struct Failure {
    E error;
};

template <typename E>
Failure<E> Fail(E error) {
    return {std::move(error)};
}

template <typename T, typename E>
class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
    Result(Failure<E> failure)                                             // NOLINT: implicit
        : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when not ok().
    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

}  // namespace runtime
