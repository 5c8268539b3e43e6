// Page commands end to end through the shell core: judged against an access table, then
// carried out on the window, or refused with the page-visible message.
#include "shell/core/app.h"
#include "shell/headless/window.h"
#include "tests/shell/support/test_access_table.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

// The configuration of a test app: the tests' identifier and the access table under test.
AppConfig config_with(AccessTable access) {
    AppConfig config;
    config.settings.identifier = testing::app_identifier;
    config.access = std::move(access);
    return config;
}

// A page of the server the tests' table grants its commands to, and the window it grants them
// in (tests/shell/support/test_access_table.h).
constexpr const char* page = "http://127.0.0.1:4321/app/";
constexpr const char* primary = "primary";
static_assert(testing::granted_page == page && testing::granted_window == primary);

class PageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = AppBuilder(display.factory()).build(config_with(testing::test_access_table()));
        ASSERT_TRUE(built.has_value());
        app = std::move(*built);
        for (const auto* label : {primary, "other"}) {
            ASSERT_TRUE(WindowBuilder(*app, label, page).build());
        }
    }
    std::optional<Result<std::string>> send(const char* label, const char* command,
                                            const char* from = page) {
        return display.window(label)->page_sends(command, from);
    }

    headless::Display display;
    std::unique_ptr<App> app;
};

TEST_F(PageCommands, TheServersPagesCommandTheGrantedWindow) {
    EXPECT_EQ(send(primary, "plugin:window|toggle_maximize"), std::string("null"));
    EXPECT_EQ(app->window(primary)->is_maximized(), true);
    EXPECT_EQ(send(primary, "plugin:window|toggle_maximize", "http://127.0.0.1:4321/app/a?b#c"),
              std::string("null"));
    EXPECT_EQ(app->window(primary)->is_maximized(), false);

    EXPECT_EQ(send(primary, "plugin:window|start_dragging", "http://127.0.0.1:4321/app/x/y"),
              std::string("null"));
    EXPECT_TRUE(display.window(primary)->dragging());

    EXPECT_EQ(send(primary, "plugin:window|minimize"), std::string("null"));
    EXPECT_EQ(app->window(primary)->is_minimized(), true);
}

TEST_F(PageCommands, CloseIsACloseRequestThenTheWindowGoes) {
    std::vector<std::string> seen;
    ASSERT_THAT(app->window(primary)->on_event([&seen](const Window&, const WindowEvent& event) {
        seen.emplace_back(std::holds_alternative<window_event::CloseRequested>(event) ? "request"
                          : std::holds_alternative<window_event::Destroyed>(event)    ? "destroyed"
                                                                                      : "other");
    }),
                IsOk());
    EXPECT_EQ(send(primary, "plugin:window|close"), std::string("null"));
    EXPECT_EQ(seen, (std::vector<std::string>{"request", "destroyed"}));
    EXPECT_FALSE(app->window(primary).has_value());
}

TEST_F(PageCommands, EverythingElseIsRefusedWithTheCommandNamedAndNothingChanges) {
    struct Case {
        const char* window;
        const char* command;
        const char* page;
    };
    const Case cases[] = {
        // Pages the table does not grant.
        {primary, "plugin:window|toggle_maximize", "http://localhost:4321/app/"},
        {primary, "plugin:window|toggle_maximize", "https://127.0.0.1:4321/app/"},
        {primary, "plugin:window|toggle_maximize", "http://127.0.0.1:4322/app/"},
        {primary, "plugin:window|toggle_maximize", "http://127.0.0.1:4321/"},
        {primary, "plugin:window|toggle_maximize", "http://127.0.0.1:4321/application"},
        {primary, "plugin:window|toggle_maximize", "http://127.0.0.1.evil.example/app/"},
        {primary, "plugin:window|toggle_maximize", "http://127.0.0.1:4321@evil.example/app/"},
        {primary, "plugin:window|toggle_maximize", "http://[::1]:4321/app/"},
        {primary, "plugin:window|toggle_maximize", "about:blank"},
        {primary, "plugin:window|toggle_maximize", ""},
        // A window the table does not grant.
        {"other", "plugin:window|toggle_maximize", page},
        {"other", "plugin:window|close", page},
        // Commands the table does not grant, some the shell or its plugins carry out.
        {primary, "plugin:window|unmaximize", page},
        {primary, "plugin:window|scale_factor", page},
        {primary, "plugin:event|listen", page},
        {primary, "plugin:window-state|save_window_state", page},
        {primary, "plugin:window-state|filename", page},
        {primary, "toggle_maximize", page},
        {primary, "PLUGIN:WINDOW|TOGGLE_MAXIMIZE", page},
        {primary, "plugin:window|toggle_maximize ", page},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.window) + " " + test.command + " from " + test.page);
        const auto reply = send(test.window, test.command, test.page);
        ASSERT_TRUE(reply.has_value());
        ASSERT_THAT(*reply,
                    ErrorIs(std::string("Command ") + test.command + " not allowed by ACL"));
    }
    EXPECT_EQ(app->window(primary)->is_maximized(), false);
    EXPECT_EQ(app->window("other")->is_maximized(), false);
    EXPECT_EQ(app->windows().size(), 2U);
}

TEST_F(PageCommands, NamesAreComparedWholeAndOneThatIsNotTextIsRefusedNamedInFull) {
    using namespace std::string_literals;
    // What the backend hands over is the page's string in WTF-8: a NUL and a lone surrogate
    // (here U+D800, as the three bytes WTF-8 writes it) are part of the name.
    const struct {
        std::string command;
        std::string named;
    } cases[] = {
        {"plugin:window|close\0junk"s, R"(plugin:window|close\u0000junk)"},
        {"plugin:window|close\0"s, R"(plugin:window|close\u0000)"},
        {"\0plugin:window|close"s, R"(\u0000plugin:window|close)"},
        {"plugin:window|minimize\xED\xA0\x80", R"(plugin:window|minimize\ud800)"},
        {"plugin:window|close\xED\xBF\xBF\0\""s, R"(plugin:window|close\udfff\u0000\")"},
        // Bytes that no page string gives are refused all the same.
        {"plugin:window|close\xFF", "plugin:window|close\xEF\xBF\xBD"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.named);
        // The whole name, NULs included: not through send(), which takes a C string.
        const auto reply = display.window(primary)->page_sends(test.command, page);
        ASSERT_TRUE(reply.has_value());
        ASSERT_THAT(*reply, ErrorIs("Command " + test.named + " not allowed by ACL"));
        EXPECT_TRUE(app->window(primary).has_value());
        EXPECT_EQ(app->window(primary)->is_minimized(), false);
    }
}

// The plugin "example" of the tests' table, whose one page command "echo" answers with the
// window's label and how many times it ran.
class ExamplePlugin final : public Plugin {
public:
    std::string_view name() const override { return "example"; }
    std::vector<PageCommand> page_commands() override {
        return {{"echo", [this](App&, const Window& window, const PageReply& reply) {
                     ++count;
                     reply("\"" + window.label() + " " + std::to_string(count) + "\"");
                 }}};
    }
    int count = 0;
};

TEST(PluginPageCommands, AreJudgedByTheAccessTableUnderThePluginsName) {
    // The tests' table cut down to the plugin's command alone, granted as the table grants it.
    const auto& granted = testing::test_access_table_description().allowed_commands;
    ASSERT_EQ(granted[0].command, "plugin:example|echo");
    const CommandDescription echo_only[] = {granted[0]};
    auto table = compile_access_table({echo_only, {}});
    ASSERT_TRUE(table.has_value());
    headless::Display display;
    auto plugin = std::make_unique<ExamplePlugin>();
    auto* example = plugin.get();
    AppBuilder builder(display.factory());
    builder.plugin(std::move(plugin));
    auto app = std::move(builder).build(config_with(std::move(*table)));
    ASSERT_TRUE(app.has_value());
    ASSERT_TRUE(WindowBuilder(**app, primary, page).build());
    ASSERT_TRUE(WindowBuilder(**app, "other", page).build());

    EXPECT_EQ(display.window(primary)->page_sends("plugin:example|echo", page),
              std::string("\"primary 1\""));
    struct Case {
        const char* window;
        const char* command;
    };
    // Ungranted: the other window, the window namespace this table does not grant, the name
    // without its plugin, and a longer name that starts with the granted one.
    const Case refused[] = {{"other", "plugin:example|echo"},
                            {primary, "plugin:window|minimize"},
                            {primary, "echo"},
                            {primary, "plugin:example|echo2"}};
    for (const auto& test : refused) {
        SCOPED_TRACE(std::string(test.window) + " " + test.command);
        const auto reply = display.window(test.window)->page_sends(test.command, page);
        ASSERT_TRUE(reply.has_value());
        ASSERT_THAT(*reply,
                    ErrorIs(std::string("Command ") + test.command + " not allowed by ACL"));
    }
    EXPECT_EQ(example->count, 1);
    EXPECT_EQ((*app)->window(primary)->is_minimized(), false);
}

TEST_F(PageCommands, AGrantedNameNobodyRegisteredIsNotFound) {
    // The table grants the plugin "example"'s command, and this app has no such plugin.
    const auto reply = send(primary, "plugin:example|echo", "http://127.0.0.1:4321/app/x");
    ASSERT_TRUE(reply.has_value());
    ASSERT_THAT(*reply, ErrorIs("Command plugin:example|echo not found"));
}

TEST(PluginPageCommands, ANameTakenTwiceFailsTheBuild) {
    headless::Display display;
    AppBuilder builder(display.factory());
    builder.plugin(std::make_unique<ExamplePlugin>()).plugin(std::make_unique<ExamplePlugin>());
    const auto twice = std::move(builder).build({});
    ASSERT_THAT(twice, ErrorIs("the page command plugin:example|echo is registered twice"));
}

TEST_F(PageCommands, AFailingWindowOperationRejectsThePagesPromiseWithTheReason) {
    display.failing_operations["minimize"] = Error{"the window manager refused"};
    const auto reply = send(primary, "plugin:window|minimize");
    ASSERT_TRUE(reply.has_value());
    ASSERT_THAT(*reply, ErrorIs("the window manager refused"));
}

TEST(DeferredAccessTable, IsMadeOnceWhenAPageFirstSendsACommandAndJudgesFromThen) {
    int made = 0;
    AppConfig config = config_with({});
    config.compile_access = [&made] {
        ++made;
        return compile_access_table(testing::test_access_table_description());
    };
    headless::Display display;
    auto app = AppBuilder(display.factory()).build(std::move(config));
    ASSERT_TRUE(app.has_value());
    ASSERT_TRUE(WindowBuilder(**app, primary, page).build());
    EXPECT_EQ(made, 0); // nothing compiled on the way to the window

    EXPECT_EQ(display.window(primary)->page_sends("plugin:window|toggle_maximize", page),
              std::string("null"));
    EXPECT_EQ((*app)->window(primary)->is_maximized(), true);
    const auto refused =
        display.window(primary)->page_sends("plugin:window|minimize", "http://localhost:4321/app/");
    ASSERT_TRUE(refused.has_value());
    ASSERT_THAT(*refused, ErrorIs("Command plugin:window|minimize not allowed by ACL"));
    EXPECT_EQ(made, 1);
}

TEST(DeferredAccessTable, ThatCannotBeMadeRefusesEveryCommandWithTheReason) {
    int made = 0;
    AppConfig config = config_with({});
    config.compile_access = [&made]() -> std::expected<AccessTable, AccessTableError> {
        ++made;
        return std::unexpected(
            AccessTableError{AccessTableError::Kind::UrlPattern, "http://[*", "invalid host"});
    };
    headless::Display display;
    auto app = AppBuilder(display.factory()).build(std::move(config));
    ASSERT_TRUE(app.has_value());
    ASSERT_TRUE(WindowBuilder(**app, primary, page).build());
    for (const char* command : {"plugin:window|toggle_maximize", "plugin:window|close"}) {
        SCOPED_TRACE(command);
        const auto reply = display.window(primary)->page_sends(command, page);
        ASSERT_TRUE(reply.has_value());
        ASSERT_THAT(*reply,
                    ErrorIs(std::string("Command ") + command +
                            " not allowed by ACL: the access table could not be made: URL pattern "
                            "\"http://[*\" does not compile: invalid host"));
    }
    EXPECT_EQ((*app)->window(primary)->is_maximized(), false);
    EXPECT_TRUE((*app)->window(primary).has_value());
    EXPECT_EQ(made, 1);
}

} // namespace
} // namespace shell
