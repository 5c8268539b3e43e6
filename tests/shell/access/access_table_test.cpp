// Tests of the shell's access table: compiling a description, and judging page commands by the
// page's origin and the window's and web view's labels.

#include "shell/access/access_table.h"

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

AccessTable compile(const AccessTableDescription& description) {
    auto table = shell::compile_access_table(description);
    if (!table) {
        ADD_FAILURE() << table.error().message();
        return {};
    }
    return std::move(*table);
}

std::string describe(const PageOrigin& origin) {
    if (const auto* remote = std::get_if<RemoteOrigin>(&origin))
        return remote->url;
    return "the shell's own origin";
}

// The table the program carries: the four window commands, each for local pages and for
// http://127.0.0.1 on any port, in the window labelled "main".
constexpr std::string_view main_window[] = {"main"};
constexpr GrantDescription program_grants[] = {
    {GrantKind::Local, "", main_window, {}},
    {GrantKind::Remote, "http://127.0.0.1:*/*", main_window, {}},
};
constexpr std::string_view window_commands[] = {
    "plugin:window|close",
    "plugin:window|minimize",
    "plugin:window|start_dragging",
    "plugin:window|toggle_maximize",
};
constexpr CommandDescription program_commands[] = {
    {window_commands[0], program_grants},
    {window_commands[1], program_grants},
    {window_commands[2], program_grants},
    {window_commands[3], program_grants},
};

class ProgramTable : public ::testing::Test {
protected:
    shell::Judgement judge(std::string_view command, std::string_view window_label,
                           const PageOrigin& origin) const {
        // The main window's web view bears the window's label.
        return shell::judge(m_table, command, window_label, window_label, origin);
    }

    AccessTable m_table = compile({program_commands, {}});
};

const PageOrigin local_page = LocalOrigin{};

TEST_F(ProgramTable, TheLocalServerAndTheShellsOwnPagesMayCallTheWindowCommands) {
    struct Case {
        PageOrigin origin;
        // Which of the command's two grants covers the page: 0 the local one, 1 the remote one.
        std::size_t grant;
    };
    const Case cases[] = {
        {local_page, 0},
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
            auto judgement = judge(command, "main", entry.origin);
            const auto* allowed = std::get_if<Allowed>(&judgement);
            ASSERT_NE(allowed, nullptr);
            ASSERT_EQ(allowed->grants.size(), 1U);
            EXPECT_EQ(&allowed->grants[0].get(),
                      &m_table.allowed_commands.find(command)->second[entry.grant]);
        }
    }
}

TEST_F(ProgramTable, OtherOriginsAreRefused) {
    const PageOrigin origins[] = {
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
        // The shell's own scheme, reported as a remote URL, is not the shell's own origin.
        RemoteOrigin{"tarnwick://localhost/"},
    };
    for (const auto& origin : origins) {
        for (auto command : window_commands) {
            SCOPED_TRACE(describe(origin) + " calling " + std::string(command));
            auto judgement = judge(command, "main", origin);
            ASSERT_TRUE(std::holds_alternative<Refused>(judgement));
            EXPECT_EQ(std::get<Refused>(judgement).reason, RefusalReason::NoMatchingGrant);
        }
    }
}

TEST_F(ProgramTable, AnotherWindowIsRefusedWhateverTheOrigin) {
    const std::string_view labels[] = {"main2", "Main", "MAIN", "", "main ", "mai", "settings"};
    const PageOrigin origins[] = {local_page, RemoteOrigin{"http://127.0.0.1:7777/"},
                                  RemoteOrigin{"http://127.0.0.1/a?b#c"}};
    for (auto label : labels) {
        for (const auto& origin : origins) {
            for (auto command : window_commands) {
                SCOPED_TRACE("window \"" + std::string(label) + "\", " + describe(origin) + ", " +
                             std::string(command));
                auto judgement = judge(command, label, origin);
                ASSERT_TRUE(std::holds_alternative<Refused>(judgement));
                EXPECT_EQ(std::get<Refused>(judgement).reason, RefusalReason::NoMatchingGrant);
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
    const PageOrigin origins[] = {local_page, RemoteOrigin{"http://127.0.0.1:7777/"},
                                  RemoteOrigin{"http://localhost:7777/"}};
    for (auto command : commands) {
        for (const auto& origin : origins) {
            SCOPED_TRACE(describe(origin) + " calling \"" + std::string(command) + "\"");
            auto judgement = judge(command, "main", origin);
            ASSERT_TRUE(std::holds_alternative<Refused>(judgement));
            EXPECT_EQ(std::get<Refused>(judgement).reason, RefusalReason::NotAllowed);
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

// Hand-built tables for the steps the program's own table does not exercise.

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
    static constexpr CommandDescription good[] = {{"plugin:window|close", program_grants}};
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
