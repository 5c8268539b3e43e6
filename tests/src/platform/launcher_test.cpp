/*
 * Pins the command that starts the service and the list of folders searched for its program. The
 * PATH test changes the environment of the whole process and restores it before comparing.
 */
#include "src/platform/launcher.h"
#include "src/platform/process.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnwick::platform {
namespace {

TEST(ServerLauncher, AsksTheUsersServiceManagerToStartTheService) {
    const auto launcher = server_launcher();
    EXPECT_EQ(launcher.program, "systemctl");
    const std::vector<std::string_view> arguments(launcher.arguments.begin(),
                                                  launcher.arguments.end());
    EXPECT_EQ(arguments, (std::vector<std::string_view>{"--user", "start", "tarnwick.service"}));
}

TEST(LauncherSearchFolders, TheExecutablesFolderComesFirstThenPathsAbsoluteEntries) {
    // Copied into a string before setenv, which may invalidate the pointer.
    const char* previous = std::getenv("PATH");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("PATH", "relative:/first::/second:.", 1);
    const auto folders = launcher_search_folders();
    ::setenv("PATH", saved.c_str(), 1);

    // "relative", the empty entry between the two colons and "." all drop out.
    EXPECT_EQ(folders,
              (std::vector<std::filesystem::path>{*executable_folder(), "/first", "/second"}));
}

} // namespace
} // namespace tarnwick::platform
