#pragma once

// Matchers for results (std::expected whose error is the shell's Error or a text):
//
//     EXPECT_THAT(window.show(), IsOk());
//     EXPECT_THAT(parse(""), ErrorIs("empty input"));
//     EXPECT_THAT(read_port(), IsOkAndHolds(7777));
//
// A failed match names the error the result holds, so a test need not print it by hand.

#include <gmock/gmock.h>
#include <string>

namespace test_support {

namespace detail {

template <typename ErrorType>
std::string error_text(const ErrorType& error) {
    if constexpr (requires { error.message; }) {
        return std::string(error.message);
    } else {
        return std::string(error);
    }
}

} // namespace detail

// The matchers are named as GoogleMock names its own (Eq, HasSubstr), not as functions are.
MATCHER(IsOk, // NOLINT(readability-identifier-naming)
        negation ? "fails" : "holds a value") {
    if (arg.has_value()) {
        return true;
    }
    *result_listener << "fails with \"" << detail::error_text(arg.error()) << "\"";
    return false;
}

MATCHER_P(IsOkAndHolds, // NOLINT(readability-identifier-naming)
          value_matcher, negation ? "fails or holds another value" : "holds a matching value") {
    if (!arg.has_value()) {
        *result_listener << "fails with \"" << detail::error_text(arg.error()) << "\"";
        return false;
    }
    return ::testing::ExplainMatchResult(value_matcher, *arg, result_listener);
}

MATCHER_P(ErrorIs, // NOLINT(readability-identifier-naming)
          message,
          std::string(negation ? "does not fail with \"" : "fails with \"") + message + "\"") {
    if (arg.has_value()) {
        *result_listener << "holds a value";
        return false;
    }
    const std::string text = detail::error_text(arg.error());
    *result_listener << "fails with \"" << text << "\"";
    return text == message;
}

} // namespace test_support
