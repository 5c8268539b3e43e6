// The access table compiled into the program, as the build derived it from the capability
// files: it must equal, entry by entry, the table the program relies on.

#include "src/access_table.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace {

std::vector<std::string> sources(const std::vector<glob::Pattern>& patterns) {
    std::vector<std::string> texts;
    for (const auto& pattern : patterns)
        texts.push_back(pattern.source());
    return texts;
}

TEST(ProgramAccessTable, GrantsTheFourWindowCommandsToLocalPagesAndTheLocalServer) {
    auto table = tarnwick::build_access_table();
    ASSERT_TRUE(table.has_value()) << table.error().message();

    std::vector<std::string> commands;
    for (const auto& [command, grants] : table->allowed_commands)
        commands.push_back(command);
    EXPECT_EQ(commands, (std::vector<std::string>{
                            "plugin:window|close",
                            "plugin:window|minimize",
                            "plugin:window|start_dragging",
                            "plugin:window|toggle_maximize",
                        }));

    for (const auto& [command, grants] : table->allowed_commands) {
        SCOPED_TRACE(command);
        ASSERT_EQ(grants.size(), 2U);

        EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(grants[0].context));
        EXPECT_EQ(sources(grants[0].window_patterns), std::vector<std::string>{"main"});
        EXPECT_TRUE(grants[0].webview_patterns.empty());
        EXPECT_EQ(grants[0].scope, std::nullopt);

        const auto* remote = std::get_if<shell::RemoteContext>(&grants[1].context);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->source, "http://127.0.0.1:*/*");
        EXPECT_EQ(sources(grants[1].window_patterns), std::vector<std::string>{"main"});
        EXPECT_TRUE(grants[1].webview_patterns.empty());
        EXPECT_EQ(grants[1].scope, std::nullopt);
    }

    EXPECT_TRUE(table->denied_commands.empty());
    EXPECT_TRUE(table->command_scopes.empty());
    EXPECT_TRUE(table->global_scopes.empty());
}

// The road the title bar takes: a double click on the drag strip of the server's page.
TEST(ProgramAccessTable, TheServersPageInTheMainWindowMayToggleMaximize) {
    auto table = tarnwick::build_access_table();
    ASSERT_TRUE(table.has_value()) << table.error().message();

    auto judgement = shell::judge(*table, "plugin:window|toggle_maximize", "main", "main",
                                  shell::RemoteOrigin{"http://127.0.0.1:7777/"});
    const auto* allowed = std::get_if<shell::Allowed>(&judgement);
    ASSERT_NE(allowed, nullptr);
    ASSERT_EQ(allowed->grants.size(), 1U);
    EXPECT_EQ(&allowed->grants[0].get(),
              &table->allowed_commands.at("plugin:window|toggle_maximize")[1]);

    auto refused = shell::judge(*table, "plugin:window|toggle_maximize", "main", "main",
                                shell::RemoteOrigin{"http://localhost:7777/"});
    ASSERT_TRUE(std::holds_alternative<shell::Refused>(refused));
    EXPECT_EQ(std::get<shell::Refused>(refused).reason, shell::RefusalReason::NoMatchingGrant);
}

} // namespace
