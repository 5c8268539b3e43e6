// Page commands end to end through the shell core: judged against an access table, then
// carried out on the window, or refused with the page-visible message.
#include "shell/core/app.h"
#include "shell/headless/headless_backend.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// The configuration of a test app: its identifier and the access table under test.
AppConfig config_with(AccessTable access) {
    AppConfig config;
    config.settings.identifier = "org.example.test";
    config.access = std::move(access);
    return config;
}

using headless::HeadlessDisplay;

constexpr std::string_view main_label[] = {"main"};
constexpr GrantDescription grants[] = {
    {GrantKind::Local, "", main_label, {}},
    {GrantKind::Remote, "http://127.0.0.1:*/*", main_label, {}},
};
constexpr CommandDescription commands[] = {
    {"plugin:window|close", grants},
    {"plugin:window|minimize", grants},
    {"plugin:window|start_dragging", grants},
    {"plugin:window|toggle_maximize", grants},
};
constexpr AccessTableDescription description{commands, {}};

class PageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        auto table = compile_access_table(description);
        ASSERT_TRUE(table.has_value());
        AppConfig config;
        config.settings.identifier = "org.example.test";
        config.access = std::move(*table);
        auto built = AppBuilder(display.factory()).build(std::move(config));
        ASSERT_TRUE(built.has_value());
        app = std::move(*built);
        for (const auto* label : {"main", "other"}) {
            ASSERT_TRUE(WindowBuilder(*app, label, "http://127.0.0.1:7777/").build());
        }
    }
    std::optional<Result<std::string>> send(const char* label, const char* command,
                                            const char* page = "http://127.0.0.1:7777/") {
        return display.window(label)->page_sends(command, page);
    }

    HeadlessDisplay display;
    std::unique_ptr<App> app;
};

TEST_F(PageCommands, TheServersPagesCommandTheMainWindow) {
    EXPECT_EQ(send("main", "plugin:window|toggle_maximize"), std::string("null"));
    EXPECT_EQ(app->window("main")->is_maximized(), true);
    EXPECT_EQ(send("main", "plugin:window|toggle_maximize", "http://127.0.0.1/a?b#c"),
              std::string("null"));
    EXPECT_EQ(app->window("main")->is_maximized(), false);

    EXPECT_EQ(send("main", "plugin:window|start_dragging", "http://127.0.0.1:8080/x"),
              std::string("null"));
    EXPECT_TRUE(display.window("main")->dragging());

    EXPECT_EQ(send("main", "plugin:window|minimize"), std::string("null"));
    EXPECT_EQ(app->window("main")->is_minimized(), true);
}

TEST_F(PageCommands, CloseIsACloseRequestThenTheWindowGoes) {
    std::vector<std::string> seen;
    app->window("main")->on_event([&seen](const Window&, const WindowEvent& event) {
        seen.emplace_back(std::holds_alternative<window_event::CloseRequested>(event) ? "request"
                          : std::holds_alternative<window_event::Destroyed>(event)    ? "destroyed"
                                                                                      : "other");
    });
    EXPECT_EQ(send("main", "plugin:window|close"), std::string("null"));
    EXPECT_EQ(seen, (std::vector<std::string>{"request", "destroyed"}));
    EXPECT_FALSE(app->window("main").has_value());
}

TEST_F(PageCommands, EverythingElseIsRefusedWithTheCommandNamedAndNothingChanges) {
    struct Case {
        const char* window;
        const char* command;
        const char* page;
    };
    const Case cases[] = {
        {"main", "plugin:window|toggle_maximize", "http://localhost:7777/"},
        {"main", "plugin:window|toggle_maximize", "https://127.0.0.1:7777/"},
        {"main", "plugin:window|toggle_maximize", "http://127.0.0.1.evil.example/"},
        {"main", "plugin:window|toggle_maximize", "http://127.0.0.1@evil.example/"},
        {"main", "plugin:window|toggle_maximize", "http://[::1]:7777/"},
        {"main", "plugin:window|toggle_maximize", "about:blank"},
        {"main", "plugin:window|toggle_maximize", ""},
        {"other", "plugin:window|toggle_maximize", "http://127.0.0.1:7777/"},
        {"other", "plugin:window|close", "http://127.0.0.1:7777/"},
        {"main", "plugin:window|unmaximize", "http://127.0.0.1:7777/"},
        {"main", "plugin:window|scale_factor", "http://127.0.0.1:7777/"},
        {"main", "plugin:event|listen", "http://127.0.0.1:7777/"},
        {"main", "plugin:window-state|save_window_state", "http://127.0.0.1:7777/"},
        {"main", "plugin:window-state|restore_state", "http://127.0.0.1:7777/"},
        {"main", "plugin:window-state|filename", "http://127.0.0.1:7777/"},
        {"main", "toggle_maximize", "http://127.0.0.1:7777/"},
        {"main", "PLUGIN:WINDOW|TOGGLE_MAXIMIZE", "http://127.0.0.1:7777/"},
        {"main", "plugin:window|toggle_maximize ", "http://127.0.0.1:7777/"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.window) + " " + test.command + " from " + test.page);
        const auto reply = send(test.window, test.command, test.page);
        ASSERT_TRUE(reply.has_value());
        ASSERT_FALSE(reply->has_value());
        EXPECT_EQ(reply->error().message,
                  std::string("Command ") + test.command + " not allowed by ACL");
    }
    EXPECT_EQ(app->window("main")->is_maximized(), false);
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
        const auto reply =
            display.window("main")->page_sends(test.command, "http://127.0.0.1:7777/");
        ASSERT_TRUE(reply.has_value());
        ASSERT_FALSE(reply->has_value());
        EXPECT_EQ(reply->error().message, "Command " + test.named + " not allowed by ACL");
        EXPECT_TRUE(app->window("main").has_value());
        EXPECT_EQ(app->window("main")->is_minimized(), false);
    }
}

// A plugin with page commands of its own, named under the plugin's name.
class CountingPlugin final : public Plugin {
public:
    std::string_view name() const override { return "counter"; }
    std::vector<PageCommand> page_commands() override {
        return {{"count", [this](App&, const Window& window, const PageReply& reply) {
                     ++count;
                     reply("\"" + window.label() + " " + std::to_string(count) + "\"");
                 }}};
    }
    int count = 0;
};

TEST(PluginPageCommands, AreJudgedByTheAccessTableUnderThePluginsName) {
    constexpr CommandDescription counter_commands[] = {{"plugin:counter|count", grants}};
    auto table = compile_access_table({counter_commands, {}});
    ASSERT_TRUE(table.has_value());
    HeadlessDisplay display;
    auto plugin = std::make_unique<CountingPlugin>();
    auto* counter = plugin.get();
    AppBuilder builder(display.factory());
    builder.plugin(std::move(plugin));
    auto app = std::move(builder).build(config_with(std::move(*table)));
    ASSERT_TRUE(app.has_value());
    ASSERT_TRUE(WindowBuilder(**app, "main", "http://127.0.0.1:7777/").build());
    ASSERT_TRUE(WindowBuilder(**app, "other", "http://127.0.0.1:7777/").build());

    EXPECT_EQ(display.window("main")->page_sends("plugin:counter|count", "http://127.0.0.1:7777/"),
              std::string("\"main 1\""));
    struct Case {
        const char* window;
        const char* command;
    };
    // Ungranted: the other window, the window namespace this table does not grant, the name
    // without its plugin, and a longer name that starts with the granted one.
    const Case refused[] = {{"other", "plugin:counter|count"},
                            {"main", "plugin:window|minimize"},
                            {"main", "count"},
                            {"main", "plugin:counter|count2"}};
    for (const auto& test : refused) {
        SCOPED_TRACE(std::string(test.window) + " " + test.command);
        const auto reply =
            display.window(test.window)->page_sends(test.command, "http://127.0.0.1:7777/");
        ASSERT_TRUE(reply.has_value());
        ASSERT_FALSE(reply->has_value());
        EXPECT_EQ(reply->error().message,
                  std::string("Command ") + test.command + " not allowed by ACL");
    }
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ((*app)->window("main")->is_minimized(), false);
}

TEST(PluginPageCommands, AGrantedNameNobodyRegisteredIsNotFoundAndANameTakenTwiceFailsTheBuild) {
    constexpr CommandDescription ghost_commands[] = {{"plugin:ghost|boo", grants}};
    auto table = compile_access_table({ghost_commands, {}});
    ASSERT_TRUE(table.has_value());
    HeadlessDisplay display;
    auto app = AppBuilder(display.factory()).build(config_with(std::move(*table)));
    ASSERT_TRUE(app.has_value());
    ASSERT_TRUE(WindowBuilder(**app, "main", "http://127.0.0.1:7777/").build());
    const auto reply = display.window("main")->page_sends("plugin:ghost|boo", "http://127.0.0.1/");
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->has_value());
    EXPECT_EQ(reply->error().message, "Command plugin:ghost|boo not found");

    AppBuilder builder(display.factory());
    builder.plugin(std::make_unique<CountingPlugin>()).plugin(std::make_unique<CountingPlugin>());
    const auto twice = std::move(builder).build({});
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error().message, "the page command plugin:counter|count is registered twice");
}

TEST_F(PageCommands, AFailingWindowOperationRejectsThePagesPromiseWithTheReason) {
    display.failing_operations["minimize"] = Error{"the window manager refused"};
    const auto reply = send("main", "plugin:window|minimize");
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->has_value());
    EXPECT_EQ(reply->error().message, "the window manager refused");
}

} // namespace
} // namespace shell
