// The access table compiled into the program, as the build derived it from the capability
// files: it must equal, entry by entry, the table the program relies on, and judge the pages
// and windows the program meets as the program means. The shell's tests judge by a table of
// their own (tests/shell/support/test_access_table.h); the program's table is tested here alone.

#include "src/access_table.h"
#include "tests/shell/support/test_access_table.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using shell::RefusalReason::NoMatchingGrant;
using shell::RefusalReason::NotAllowed;
using shell::testing::allowed_by_grant;
using shell::testing::describe;
using shell::testing::refused_for;

std::vector<std::string> sources(const std::vector<glob::Pattern>& patterns) {
    std::vector<std::string> texts;
    texts.reserve(patterns.size());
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

// How the program's table judges the window commands of its title bar, from every kind of page.
class ProgramTable : public ::testing::Test {
protected:
    void SetUp() override {
        auto table = tarnwick::build_access_table();
        ASSERT_TRUE(table.has_value()) << table.error().message();
        m_table = std::move(*table);
    }

    shell::AccessTable m_table;
};

const shell::PageOrigin local_page = shell::LocalOrigin{};

constexpr std::string_view window_commands[] = {
    "plugin:window|close",
    "plugin:window|minimize",
    "plugin:window|start_dragging",
    "plugin:window|toggle_maximize",
};

TEST_F(ProgramTable, TheLocalServerAndTheProgramsOwnPagesMayCallTheWindowCommands) {
    using shell::RemoteOrigin;
    struct Case {
        shell::PageOrigin origin;
        // Which of the command's two grants covers the page: 0 the local one, 1 the remote one.
        std::size_t grant;
    };
    const Case cases[] = {
        {local_page, 0},
        // The road the title bar takes: the server's page on the default port.
        {RemoteOrigin{"http://127.0.0.1:7777/"}, 1},
        {RemoteOrigin{"http://127.0.0.1:8080/"}, 1},
        {RemoteOrigin{"http://127.0.0.1/"}, 1},
        {RemoteOrigin{"http://127.0.0.1"}, 1},
        {RemoteOrigin{"http://127.0.0.1:80/"}, 1},
        {RemoteOrigin{"http://127.0.0.1:7777/settings/profile"}, 1},
        {RemoteOrigin{"http://127.0.0.1:8080/a/b?q=1#x"}, 1},
        {RemoteOrigin{"http://127.0.0.1:7777/?tab=logs"}, 1},
        {RemoteOrigin{"http://127.0.0.1:7777/#section"}, 1},
        {RemoteOrigin{"http://127.0.0.1:7777/index.html?a=1&b=%20#top"}, 1},
        // The URL parser reads these hosts as the address 127.0.0.1.
        {RemoteOrigin{"http://2130706433:7777/"}, 1},
        {RemoteOrigin{"http://0x7f.1/"}, 1},
        {RemoteOrigin{"HTTP://127.0.0.1:7777/"}, 1},
    };
    for (const auto& entry : cases) {
        for (auto command : window_commands) {
            SCOPED_TRACE(describe(entry.origin) + " calling " + std::string(command));
            EXPECT_TRUE(allowed_by_grant(m_table, command, "main", entry.origin, entry.grant));
        }
    }
}

TEST_F(ProgramTable, OtherOriginsAreRefused) {
    using shell::RemoteOrigin;
    const shell::PageOrigin origins[] = {
        // Another name for the loopback address: the host must be the literal address.
        RemoteOrigin{"http://localhost:7777/"},
        // The server speaks plain HTTP only.
        RemoteOrigin{"https://127.0.0.1:7777/"},
        RemoteOrigin{"ws://127.0.0.1:7777/"},
        RemoteOrigin{"file:///127.0.0.1/index.html"},
        // Hosts that only start with the address, or carry it as a user name.
        RemoteOrigin{"http://127.0.0.1.evil.example/"},
        RemoteOrigin{"http://127.0.0.1@evil.example/"},
        RemoteOrigin{"http://127.0.0.1:7777@evil.example/"},
        RemoteOrigin{"http://evil.example/http://127.0.0.1:7777/"},
        RemoteOrigin{"http://evil.example/?http://127.0.0.1:7777/"},
        // Other loopback addresses.
        RemoteOrigin{"http://[::1]:7777/"},
        RemoteOrigin{"http://127.0.0.2:7777/"},
        RemoteOrigin{"http://0.0.0.0:7777/"},
        // Not a URL at all, and an empty one.
        RemoteOrigin{"127.0.0.1:7777"},
        RemoteOrigin{""},
        // The program's own scheme, reported as a remote URL, is not the program's own origin.
        RemoteOrigin{"tarnwick://localhost/"},
    };
    for (const auto& origin : origins) {
        for (auto command : window_commands) {
            SCOPED_TRACE(describe(origin) + " calling " + std::string(command));
            EXPECT_TRUE(refused_for(m_table, command, "main", origin, NoMatchingGrant));
        }
    }
}

TEST_F(ProgramTable, AnotherWindowIsRefusedWhateverTheOrigin) {
    const std::string_view labels[] = {"main2", "Main", "MAIN", "", "main ", "mai", "settings"};
    const shell::PageOrigin origins[] = {local_page, shell::RemoteOrigin{"http://127.0.0.1:7777/"},
                                         shell::RemoteOrigin{"http://127.0.0.1/a?b#c"}};
    for (auto label : labels) {
        for (const auto& origin : origins) {
            for (auto command : window_commands) {
                SCOPED_TRACE("window \"" + std::string(label) + "\", " + describe(origin) + ", " +
                             std::string(command));
                EXPECT_TRUE(refused_for(m_table, command, label, origin, NoMatchingGrant));
            }
        }
    }
}

TEST_F(ProgramTable, EveryOtherCommandIsRefusedFromEveryPage) {
    const std::string_view commands[] = {
        "plugin:window|unmaximize",
        "plugin:window|maximize",
        "plugin:window|scale_factor",
        "plugin:window|set_size",
        "plugin:event|listen",
        "plugin:window-state|save_window_state",
        "plugin:window-state|restore_state",
        "plugin:window-state|filename",
        // The program declares no commands of its own.
        "toggle_maximize",
        "close",
        // Near misses of the granted names.
        "plugin:window|Close",
        "plugin:window|close ",
        "plugin:window|",
        "plugin:window",
        "plugin:window|close|close",
        "plugin:windows|close",
        "",
    };
    const shell::PageOrigin origins[] = {local_page, shell::RemoteOrigin{"http://127.0.0.1:7777/"},
                                         shell::RemoteOrigin{"http://localhost:7777/"}};
    for (auto command : commands) {
        for (const auto& origin : origins) {
            SCOPED_TRACE(describe(origin) + " calling \"" + std::string(command) + "\"");
            EXPECT_TRUE(refused_for(m_table, command, "main", origin, NotAllowed));
        }
    }
}

} // namespace
