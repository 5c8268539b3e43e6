/*
 * Checks that an override sets an environment variable only where the user has not, and takes back
 * only what it set itself. Both tests work on one real variable of this process, so each first
 * puts it in a known state and leaves it unset.
 */
#include "shell/gtk/environment_override.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace shell::gtk {
namespace {

constexpr const char* variable = "SHELL_GTK_ENVIRONMENT_OVERRIDE_TEST";

// Keeps an unset variable (nullopt) apart from one set to an empty string, which getenv tells
// apart by a null pointer.
std::optional<std::string> value_now() {
    const char* value = std::getenv(variable);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

TEST(EnvironmentOverride, SetsAnUnsetVariableForItsLifetimeOnly) {
    ::unsetenv(variable);
    {
        const EnvironmentOverride held(variable, "");
        EXPECT_TRUE(held.is_active());
        EXPECT_EQ(value_now(), std::optional<std::string>(""));
        EXPECT_EQ(overridden_variables(), std::vector<std::string>{variable});
    }
    // The inner block has ended the override's lifetime, so its destructor has run by now.
    EXPECT_EQ(value_now(), std::nullopt);
    EXPECT_EQ(overridden_variables(), std::vector<std::string>{});
}

TEST(EnvironmentOverride, LeavesAValueTheUserSetAsItWas) {
    ::setenv(variable, "chosen", 1);
    {
        const EnvironmentOverride held(variable, "disable");
        EXPECT_FALSE(held.is_active());
        EXPECT_EQ(value_now(), std::optional<std::string>("chosen"));
        // The user's own value is not the program's: what the desktop starts keeps it.
        EXPECT_EQ(overridden_variables(), std::vector<std::string>{});
    }
    EXPECT_EQ(value_now(), std::optional<std::string>("chosen"));
    ::unsetenv(variable);
}

} // namespace
} // namespace shell::gtk
