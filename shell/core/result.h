#pragma once

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <source_location>
#include <string>
#include <utility>

namespace shell {

// Every failure of the shell is a value that carries a printable description.
struct Error {
    std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

namespace detail {

// The value of a result that holds one, by value, so that a SHELL_TRY expression outlives the
// result it was taken from.
template <typename T>
T take_value(Result<T>&& result) {
    return std::move(*result);
}

inline void take_value(Result<void>&& /*result*/) {}

[[noreturn]] inline void must_have_succeeded(const Error& error, const char* expression,
                                             std::source_location where) {
    std::fprintf(stderr, "%s:%u: %s: %s failed: %s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), where.function_name(), expression,
                 error.message.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace detail

} // namespace shell

// Evaluates a Result. When it holds an error, the enclosing function returns that error (as
// its own Result of any value type); otherwise the expression is the result's value:
//
//     PhysicalSize size = SHELL_TRY(window.inner_size());
//     SHELL_TRY(window.show());
//
// A statement expression: g++ and clang, the tree's only compilers, both have it.
#define SHELL_TRY(expression)                                                                      \
    __extension__({                                                                                \
        auto&& shell_try_result = (expression);                                                    \
        if (!shell_try_result.has_value()) {                                                       \
            return std::unexpected(std::move(shell_try_result).error());                           \
        }                                                                                          \
        ::shell::detail::take_value(std::move(shell_try_result));                                  \
    })

// Evaluates a Result that cannot fail unless the program itself is wrong: a failure stops the
// program loudly with the expression and the error. Otherwise the expression is the value.
#define SHELL_MUST(expression)                                                                     \
    __extension__({                                                                                \
        auto&& shell_must_result = (expression);                                                   \
        if (!shell_must_result.has_value()) {                                                      \
            ::shell::detail::must_have_succeeded(shell_must_result.error(), #expression,           \
                                                 std::source_location::current());                 \
        }                                                                                          \
        ::shell::detail::take_value(std::move(shell_must_result));                                 \
    })
