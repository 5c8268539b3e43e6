// Tests of the shell's access table: compiling a description, and judging page commands by the
// page's origin and the window's and web view's labels.

#include "shell/access/access_table.h"
#include "tests/shell/support/test_access_table.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using shell::AccessTable;
using shell::AccessTableDescription;
using shell::AccessTableError;
using shell::Allowed;
using shell::CommandDescription;
using shell::GrantDescription;
using shell::GrantKind;
using shell::LocalOrigin;
using shell::PageOrigin;
using shell::RefusalReason;
using shell::Refused;
using shell::RemoteOrigin;
using shell::testing::allowed_by_grant;
using shell::testing::describe;
using shell::testing::refused_for;

AccessTable compile(const AccessTableDescription& description) {
    auto table = shell::compile_access_table(description);
    if (!table) {
        ADD_FAILURE() << table.error().message();
        return {};
    }
    return std::move(*table);
}

// The tests' table (tests/shell/support/test_access_table.h): each granted command for the shell's
// own pages and for http://127.0.0.1:4321/app/*, in the window labelled "primary".
class TestTable : public ::testing::Test {
protected:
    AccessTable m_table = shell::testing::test_access_table();
};

const PageOrigin local_page = LocalOrigin{};
constexpr std::string_view primary = shell::testing::granted_window;

TEST_F(TestTable, TheGrantedServersPagesAndTheShellsOwnPagesMayCallEveryGrantedCommand) {
    struct Case {
        PageOrigin origin;
        // Which of the command's two grants covers the page: 0 the local one, 1 the remote one.
        std::size_t grant;
    };
    const Case cases[] = {
        {local_page, 0},
        {RemoteOrigin{"http://127.0.0.1:4321/app/"}, 1},
        {RemoteOrigin{"http://127.0.0.1:4321/app/settings/profile"}, 1},
        {RemoteOrigin{"http://127.0.0.1:4321/app/a/b?q=1#x"}, 1},
        {RemoteOrigin{"http://127.0.0.1:4321/app/?tab=logs"}, 1},
        {RemoteOrigin{"http://127.0.0.1:4321/app/#section"}, 1},
        {RemoteOrigin{"http://127.0.0.1:4321/app/index.html?a=1&b=%20#top"}, 1},
        // The URL parser reads these as the address 127.0.0.1, the scheme in lower case and
        // the path with its dot segments resolved, before the pattern sees them.
        {RemoteOrigin{"http://2130706433:4321/app/"}, 1},
        {RemoteOrigin{"http://0x7f.1:4321/app/"}, 1},
        {RemoteOrigin{"HTTP://127.0.0.1:4321/app/"}, 1},
        {RemoteOrigin{"http://127.0.0.1:4321/other/../app/x"}, 1},
        {RemoteOrigin{"http://127.0.0.1:04321/app/"}, 1},
    };
    for (const auto& entry : cases) {
        for (auto command : shell::testing::granted_commands) {
            SCOPED_TRACE(describe(entry.origin) + " calling " + std::string(command));
            EXPECT_TRUE(allowed_by_grant(m_table, command, primary, entry.origin, entry.grant));
        }
    }
}

TEST_F(TestTable, OtherPagesAreRefused) {
    const PageOrigin origins[] = {
        // Other paths of the server, and paths that only start like the granted one.
        RemoteOrigin{"http://127.0.0.1:4321/"},
        RemoteOrigin{"http://127.0.0.1:4321/app"},
        RemoteOrigin{"http://127.0.0.1:4321/application/"},
        RemoteOrigin{"http://127.0.0.1:4321/App/"},
        RemoteOrigin{"http://127.0.0.1:4321/app/../other"},
        // Other ports: the pattern names one.
        RemoteOrigin{"http://127.0.0.1:4322/app/"},
        RemoteOrigin{"http://127.0.0.1/app/"},
        // Another name for the loopback address: the host must be the literal address.
        RemoteOrigin{"http://localhost:4321/app/"},
        // Other schemes.
        RemoteOrigin{"https://127.0.0.1:4321/app/"},
        RemoteOrigin{"ws://127.0.0.1:4321/app/"},
        RemoteOrigin{"file:///127.0.0.1:4321/app/index.html"},
        // Hosts that only start with the address, or carry it as a user name.
        RemoteOrigin{"http://127.0.0.1.evil.example:4321/app/"},
        RemoteOrigin{"http://127.0.0.1@evil.example:4321/app/"},
        RemoteOrigin{"http://127.0.0.1:4321@evil.example/app/"},
        RemoteOrigin{"http://evil.example/http://127.0.0.1:4321/app/"},
        RemoteOrigin{"http://evil.example/?http://127.0.0.1:4321/app/"},
        // Other loopback addresses.
        RemoteOrigin{"http://[::1]:4321/app/"},
        RemoteOrigin{"http://127.0.0.2:4321/app/"},
        RemoteOrigin{"http://0.0.0.0:4321/app/"},
        // Not a URL at all, and an empty one.
        RemoteOrigin{"127.0.0.1:4321/app/"},
        RemoteOrigin{""},
        // A custom scheme reported as a remote URL is not the shell's own origin.
        RemoteOrigin{"example://localhost/app/"},
    };
    for (const auto& origin : origins) {
        for (auto command : shell::testing::granted_commands) {
            SCOPED_TRACE(describe(origin) + " calling " + std::string(command));
            EXPECT_TRUE(
                refused_for(m_table, command, primary, origin, RefusalReason::NoMatchingGrant));
        }
    }
}

TEST_F(TestTable, AnotherWindowIsRefusedWhateverThePage) {
    const std::string_view labels[] = {"primary2", "Primary", "PRIMARY", "",
                                       "primary ", "primar",  "main"};
    const PageOrigin origins[] = {local_page, RemoteOrigin{"http://127.0.0.1:4321/app/"},
                                  RemoteOrigin{"http://127.0.0.1:4321/app/a?b#c"}};
    for (auto label : labels) {
        for (const auto& origin : origins) {
            for (auto command : shell::testing::granted_commands) {
                SCOPED_TRACE("window \"" + std::string(label) + "\", " + describe(origin) + ", " +
                             std::string(command));
                EXPECT_TRUE(
                    refused_for(m_table, command, label, origin, RefusalReason::NoMatchingGrant));
            }
        }
    }
}

TEST_F(TestTable, EveryOtherCommandIsRefusedFromEveryPage) {
    const std::string_view commands[] = {
        // Commands of the shell and of a plugin that the table does not grant.
        "plugin:window|unmaximize",
        "plugin:window|maximize",
        "plugin:window|scale_factor",
        "plugin:window|set_size",
        "plugin:event|listen",
        "plugin:example|reverse",
        // Granted names without their plugin.
        "toggle_maximize",
        "echo",
        // Near misses of the granted names.
        "plugin:window|Close",
        "plugin:window|close ",
        "plugin:window|",
        "plugin:window",
        "plugin:window|close|close",
        "plugin:windows|close",
        "plugin:example|echo2",
        "plugin:example|ech",
        "plugin:Example|echo",
        "",
    };
    const PageOrigin origins[] = {local_page, RemoteOrigin{"http://127.0.0.1:4321/app/"},
                                  RemoteOrigin{"http://localhost:4321/app/"}};
    for (auto command : commands) {
        for (const auto& origin : origins) {
            SCOPED_TRACE(describe(origin) + " calling \"" + std::string(command) + "\"");
            EXPECT_TRUE(refused_for(m_table, command, primary, origin, RefusalReason::NotAllowed));
        }
    }
}

TEST(RefusalMessage, NamesTheCommandAsSent) {
    EXPECT_EQ(shell::refusal_message("plugin:window|unmaximize"),
              "Command plugin:window|unmaximize not allowed by ACL");
    EXPECT_EQ(shell::refusal_message("toggle_maximize"),
              "Command toggle_maximize not allowed by ACL");
    EXPECT_EQ(shell::refusal_message(""), "Command  not allowed by ACL");
}

// Hand-built tables for the steps the tests' table does not exercise.

constexpr std::string_view main_window[] = {"main"};
constexpr std::string_view any_window[] = {"*"};
constexpr std::string_view no_window[] = {"nowhere"};
constexpr std::string_view panel_webview[] = {"panel"};
constexpr std::string_view panels[] = {"panel-?", "side-[ab]"};

TEST(Judge, ADenialCoveringTheOriginWinsWhateverTheLabels) {
    // The command is allowed everywhere, and denied to one remote origin in a window no request
    // comes from: the denial's labels are not consulted.
    static constexpr GrantDescription allowed_everywhere[] = {
        {GrantKind::Local, "", any_window, {}},
        {GrantKind::Remote, "http://*:*/*", any_window, {}},
    };
    static constexpr GrantDescription denied_remote[] = {
        {GrantKind::Remote, "http://127.0.0.1:9999/*", no_window, {}},
    };
    static constexpr CommandDescription allowed[] = {{"plugin:window|close", allowed_everywhere}};
    static constexpr CommandDescription denied[] = {{"plugin:window|close", denied_remote}};
    auto table = compile({allowed, denied});

    struct Case {
        PageOrigin origin;
        bool refused;
    };
    const Case cases[] = {
        {RemoteOrigin{"http://127.0.0.1:9999/"}, true},
        {RemoteOrigin{"http://127.0.0.1:9999/deep/path?q#h"}, true},
        {RemoteOrigin{"http://127.0.0.1:7777/"}, false},
        {local_page, false},
    };
    for (const auto& entry : cases) {
        for (auto label : {"main", "nowhere", ""}) {
            SCOPED_TRACE(describe(entry.origin) + " in window \"" + label + "\"");
            auto judgement = shell::judge(table, "plugin:window|close", label, label, entry.origin);
            if (entry.refused) {
                ASSERT_TRUE(std::holds_alternative<Refused>(judgement));
                EXPECT_EQ(std::get<Refused>(judgement).reason, RefusalReason::Denied);
            } else {
                EXPECT_TRUE(std::holds_alternative<Allowed>(judgement));
            }
        }
    }
}

TEST(Judge, ADenialOfLocalPagesDoesNotReachRemotePages) {
    static constexpr GrantDescription remote[] = {
        {GrantKind::Remote, "http://127.0.0.1:*/*", main_window, {}}};
    static constexpr GrantDescription local[] = {{GrantKind::Local, "", main_window, {}}};
    static constexpr CommandDescription allowed[] = {{"plugin:window|close", remote}};
    static constexpr CommandDescription denied[] = {{"plugin:window|close", local}};
    auto table = compile({allowed, denied});

    auto from_local = shell::judge(table, "plugin:window|close", "main", "main", local_page);
    ASSERT_TRUE(std::holds_alternative<Refused>(from_local));
    EXPECT_EQ(std::get<Refused>(from_local).reason, RefusalReason::Denied);
    EXPECT_TRUE(std::holds_alternative<Allowed>(shell::judge(
        table, "plugin:window|close", "main", "main", RemoteOrigin{"http://127.0.0.1:7777/"})));
}

TEST(Judge, AWebViewPatternMatchAloneSuffices) {
    // The grant names a window no request comes from, and web views by label.
    static constexpr GrantDescription grants[] = {
        {GrantKind::Local, "", no_window, panel_webview},
        {GrantKind::Local, "", {}, panels},
    };
    static constexpr CommandDescription allowed[] = {{"plugin:window|minimize", grants}};
    auto table = compile({allowed, {}});

    struct Case {
        std::string_view window;
        std::string_view webview;
        // The indices of the grants kept; none means refused.
        std::vector<std::size_t> kept;
    };
    const Case cases[] = {
        {"main", "panel", {0}},   {"nowhere", "main", {0}},      {"main", "panel-1", {1}},
        {"main", "side-b", {1}},  {"nowhere", "side-b", {0, 1}}, {"main", "side-c", {}},
        {"main", "panel-12", {}}, {"panel", "main", {}},         {"main", "main", {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE("window \"" + std::string(entry.window) + "\", web view \"" +
                     std::string(entry.webview) + "\"");
        auto judgement =
            shell::judge(table, "plugin:window|minimize", entry.window, entry.webview, local_page);
        if (entry.kept.empty()) {
            ASSERT_TRUE(std::holds_alternative<Refused>(judgement));
            EXPECT_EQ(std::get<Refused>(judgement).reason, RefusalReason::NoMatchingGrant);
            continue;
        }
        const auto* result = std::get_if<Allowed>(&judgement);
        ASSERT_NE(result, nullptr);
        std::vector<std::size_t> kept;
        kept.reserve(result->grants.size());
        const auto& command_grants = table.allowed_commands.at("plugin:window|minimize");
        for (const auto& grant : result->grants)
            kept.push_back(static_cast<std::size_t>(&grant.get() - command_grants.data()));
        EXPECT_EQ(kept, entry.kept);
    }
}

TEST(Judge, EveryGrantThatCoversThePageTravelsWithTheCommand) {
    static constexpr std::string_view main_windows[] = {"main*"};
    static constexpr GrantDescription grants[] = {
        {GrantKind::Remote, "http://127.0.0.1:*/*", main_window, {}},
        {GrantKind::Local, "", main_window, {}},
        {GrantKind::Remote, "http://127.0.0.1:7777/settings/*", main_windows, {}},
        {GrantKind::Remote, "http://127.0.0.1:8080/*", main_window, {}},
    };
    static constexpr CommandDescription allowed[] = {{"plugin:window|close", grants}};
    auto table = compile({allowed, {}});

    auto judgement = shell::judge(table, "plugin:window|close", "main", "main",
                                  RemoteOrigin{"http://127.0.0.1:7777/settings/a"});
    const auto* result = std::get_if<Allowed>(&judgement);
    ASSERT_NE(result, nullptr);
    const auto& command_grants = table.allowed_commands.at("plugin:window|close");
    ASSERT_EQ(result->grants.size(), 2U);
    EXPECT_EQ(&result->grants[0].get(), &command_grants[0]);
    EXPECT_EQ(&result->grants[1].get(), &command_grants[2]);
}

TEST(Judge, URLPatternsAreMatchedCaseSensitivelyAfterParsing) {
    static constexpr GrantDescription grants[] = {
        {GrantKind::Remote, "http://127.0.0.1:*/App/*", main_window, {}}};
    static constexpr CommandDescription allowed[] = {{"plugin:window|close", grants}};
    auto table = compile({allowed, {}});

    struct Case {
        std::string_view url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:7777/App/x", true},
        {"http://127.0.0.1:7777/App/x?y#z", true},
        {"http://127.0.0.1:7777/app/x", false},
        {"http://127.0.0.1:7777/App", false},
        // The URL parser resolves dot segments before the pattern sees the path.
        {"http://127.0.0.1:7777/other/../App/x", true},
        {"http://127.0.0.1:7777/App/../other", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.url);
        auto judgement = shell::judge(table, "plugin:window|close", "main", "main",
                                      RemoteOrigin{std::string(entry.url)});
        EXPECT_EQ(std::holds_alternative<Allowed>(judgement), entry.allowed);
    }
}

TEST(CompileRemoteUrlPattern, WidensTheComponentsTheTextLeavesOut) {
    struct Case {
        std::string_view source;
        std::string_view pathname;
        std::string_view search;
        std::string_view hash;
    };
    const Case cases[] = {
        {"http://127.0.0.1:*/*", "/*", "*", "*"},
        {"http://127.0.0.1:*", "*", "*", "*"},
        {"http://127.0.0.1:*/", "*", "*", "*"},
        {"http://127.0.0.1:*/app", "/app", "*", "*"},
        {"http://127.0.0.1:*/app?tab=1", "/app", "tab=1", "*"},
        {"http://127.0.0.1:*/app#top", "/app", "*", "top"},
        {"http://127.0.0.1:*/?#", "*", "*", "*"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.source);
        auto pattern = shell::compile_remote_url_pattern(entry.source);
        ASSERT_TRUE(pattern.has_value()) << pattern.error().message();
        EXPECT_EQ(pattern->protocol(), "http");
        EXPECT_EQ(pattern->hostname(), "127.0.0.1");
        EXPECT_EQ(pattern->port(), "*");
        EXPECT_EQ(pattern->pathname(), entry.pathname);
        EXPECT_EQ(pattern->search(), entry.search);
        EXPECT_EQ(pattern->hash(), entry.hash);
    }
}

TEST(CompileAccessTable, APatternThatDoesNotCompileIsTheErrorNamingIt) {
    static constexpr std::string_view bad_window[] = {"main", "[main"};
    static constexpr std::string_view bad_webview[] = {"panel-[z-a"};
    static constexpr GrantDescription bad_url_grants[] = {
        {GrantKind::Local, "", main_window, {}},
        {GrantKind::Remote, "http://127.0.0.1:(/*", main_window, {}},
    };
    static constexpr GrantDescription bad_window_grants[] = {
        {GrantKind::Local, "", bad_window, {}}};
    static constexpr GrantDescription bad_webview_grants[] = {
        {GrantKind::Local, "", {}, bad_webview}};
    static constexpr GrantDescription bad_regexp_grants[] = {
        {GrantKind::Remote, "http://127.0.0.1:*/(a|)+(", main_window, {}}};
    const auto good = shell::testing::test_access_table_description().allowed_commands;
    static constexpr CommandDescription bad_url[] = {{"plugin:window|close", bad_url_grants}};
    static constexpr CommandDescription bad_window_label[] = {
        {"plugin:window|close", bad_window_grants}};
    static constexpr CommandDescription bad_webview_label[] = {
        {"plugin:window|close", bad_webview_grants}};
    static constexpr CommandDescription bad_regexp[] = {{"plugin:window|close", bad_regexp_grants}};

    // What the pattern libraries say about each pattern, which the error carries on.
    auto url_reason = [](std::string_view source) {
        auto init = url_pattern::parse_constructor_string(source);
        if (!init)
            return init.error().message;
        init->search = init->hash = "*";
        auto pattern = url_pattern::UrlPattern::create(*init, url_pattern::IgnoreCase::No);
        return pattern ? std::string("compiles") : pattern.error().message;
    };
    auto glob_reason = [](std::string_view source) {
        auto pattern = glob::Pattern::compile(source);
        return pattern ? std::string("compiles") : pattern.error().message;
    };

    struct Case {
        std::string name;
        AccessTableDescription description;
        AccessTableError error;
        std::string message;
    };
    const Case cases[] = {
        {"URL pattern of an allowed command",
         {bad_url, {}},
         {AccessTableError::Kind::UrlPattern, "http://127.0.0.1:(/*",
          url_reason("http://127.0.0.1:(/*")},
         "URL pattern \"http://127.0.0.1:(/*\" does not compile: " +
             url_reason("http://127.0.0.1:(/*")},
        {"URL pattern of a denied command",
         {good, bad_regexp},
         {AccessTableError::Kind::UrlPattern, "http://127.0.0.1:*/(a|)+(",
          url_reason("http://127.0.0.1:*/(a|)+(")},
         "URL pattern \"http://127.0.0.1:*/(a|)+(\" does not compile: " +
             url_reason("http://127.0.0.1:*/(a|)+(")},
        {"window label pattern",
         {bad_window_label, {}},
         {AccessTableError::Kind::LabelPattern, "[main", glob_reason("[main")},
         "label pattern \"[main\" does not compile: " + glob_reason("[main")},
        {"web view label pattern",
         {good, bad_webview_label},
         {AccessTableError::Kind::LabelPattern, "panel-[z-a", glob_reason("panel-[z-a")},
         "label pattern \"panel-[z-a\" does not compile: " + glob_reason("panel-[z-a")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The libraries do refuse each pattern, so the reason is theirs and not "compiles".
        ASSERT_NE(entry.error.reason, "compiles");
        ASSERT_FALSE(entry.error.reason.empty());
        auto table = shell::compile_access_table(entry.description);
        ASSERT_FALSE(table.has_value());
        EXPECT_EQ(table.error(), entry.error);
        EXPECT_EQ(table.error().message(), entry.message);
    }
}

} // namespace
