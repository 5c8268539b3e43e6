/*
 * Checks the main window and the program's built-in pages against the in-memory shell backend,
 * without a real display. A fixture builds a shell app on its own display, and each window test
 * then calls create_main_window and compares two views: the description the backend received and
 * the handle the shell gives out. Creation errors are provoked through the display's
 * create_failure, which stays in force until it is reset. The page texts and the server address
 * are checked as plain values, with no app built.
 */
#include "shell/headless/window.h"
#include "src/main_window.h"
#include "src/own_pages.h"
#include "src/title_bar_script.h"
#include "src/window_icon.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

namespace headless = shell::headless;

class MainWindow : public ::testing::Test {
protected:
    // No setup hook is given to the builder, so the app starts without a window and each test
    // calls create_main_window itself and sees its result directly.
    std::unique_ptr<shell::App> build() {
        shell::AppConfig config;
        config.settings.identifier = "x.y.z";
        auto app = shell::AppBuilder(display.factory()).build(std::move(config));
        EXPECT_TRUE(app.has_value());
        return std::move(*app);
    }
    // Belongs to the fixture, so each test gets a fresh display, and it outlives the app that a
    // test holds as a local.
    headless::Display display;
};

TEST_F(MainWindow, IsTheFramelessTarnwickWindowOnTheServerWithTheTitleBarScript) {
    auto app = build();
    ASSERT_TRUE(create_main_window(*app, 7777).has_value());

    // This is the backend's side of the window, which shows what the shell passed on; the shell's
    // own handle is looked up further down.
    const auto* window = display.window("main");
    ASSERT_NE(window, nullptr);
    const auto& description = window->description();
    EXPECT_EQ(description.url, "http://127.0.0.1:7777/");
    EXPECT_EQ(description.title, "Tarnwick");
    ASSERT_TRUE(description.icon.has_value());
    EXPECT_EQ(description.icon->width(), 512U);
    EXPECT_EQ(description.icon->height(), 512U);
    EXPECT_EQ(description.icon->rgba().data(), window_icon().rgba.data()); // used where it lies
    const auto copy = description.icon->smaller_copy();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->width(), 256U);
    EXPECT_EQ(copy->height(), 256U);
    EXPECT_EQ(copy->rgba().data(), window_icon_copy().rgba.data());
    EXPECT_EQ(description.inner_size, (shell::LogicalSize{1440, 900}));
    EXPECT_EQ(description.min_inner_size, (shell::LogicalSize{900, 600}));
    EXPECT_FALSE(description.decorated);
    EXPECT_TRUE(description.visible);
    ASSERT_EQ(description.initialization_scripts.size(), 1U);
    EXPECT_EQ(description.initialization_scripts[0].source, title_bar_script());
    EXPECT_EQ(description.initialization_scripts[0].frames, shell::ScriptFrames::MainFrameOnly);
    EXPECT_EQ(description.waiting_page, waiting_page());
    EXPECT_EQ(description.unreachable_page, unreachable_page());
    // The hook keeps no handle of its own: the window is the shell's, found under its label, and
    // the shell's handle reaches the backend's window.
    EXPECT_EQ(app->windows().size(), 1U);
    // Taken while the window is open and kept past its closing, so that the same handle can be
    // asked before and after.
    const auto kept = app->window(main_window_label);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->label(), "main");
    const auto visible = kept->is_visible();
    ASSERT_THAT(visible, IsOk());
    EXPECT_TRUE(*visible);
    // Nothing but the shell holds it: once the user closes it, the shell's handle finds no window.
    display.window("main")->system_close();
    // A new lookup finds nothing under the label, while the older handle still answers, with an
    // error naming the window.
    EXPECT_FALSE(app->window(main_window_label).has_value());
    const auto gone = kept->is_visible();
    ASSERT_THAT(gone, ErrorIs("the window \"main\" no longer exists"));
}

TEST(OwnPages, CarryTheSkinAndLoadNothingFromAnywhere) {
    for (const auto page : {waiting_page(), unreachable_page()}) {
        SCOPED_TRACE(page);
        // The title bar takes its colours from these.
        for (const char* variable : {"--bg:", "--text:", "--line:", "--panel:"}) {
            EXPECT_NE(page.find(variable), std::string_view::npos) << variable;
        }
        // The quotes are part of the search, so the class attribute has to be exactly "app", with
        // no second class beside it.
        EXPECT_NE(page.find("class=\"app\""), std::string_view::npos);
        // Shown at the server's address, they must not fetch anything from it or elsewhere.
        for (const char* reference : {"src=", "href=", "url(", "@import", "fetch(", "://"}) {
            EXPECT_EQ(page.find(reference), std::string_view::npos) << reference;
        }
    }
    // The unreachable page has a way to try the address again, while the waiting page has to work
    // without any script.
    EXPECT_NE(unreachable_page().find("location.reload()"), std::string_view::npos);
    EXPECT_EQ(waiting_page().find("<script"), std::string_view::npos);
}

TEST_F(MainWindow, TheServerAddressIsTheParsedUrl) {
    struct Case {
        ServerPort port;
        const char* url;
    };
    // Port 80 is the default of http, so the parsed address drops it; 0 is kept as written, and
    // 65535 is the highest port there is.
    const Case cases[] = {{7777, "http://127.0.0.1:7777/"},
                          {80, "http://127.0.0.1/"},
                          {0, "http://127.0.0.1:0/"},
                          {8080, "http://127.0.0.1:8080/"},
                          {65535, "http://127.0.0.1:65535/"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.port);
        EXPECT_EQ(server_url(test.port), test.url);
    }
}

TEST_F(MainWindow, AWindowThatCannotBeCreatedIsTheHooksError) {
    auto app = build();
    // Set only after the app is built, so that the failure strikes the creation of the window and
    // not the build.
    display.create_failure = shell::Error{"the WebKitGTK runtime is not installed"};
    const auto result = create_main_window(*app, 7777);
    ASSERT_THAT(result, ErrorIs("the WebKitGTK runtime is not installed"));

    // The same app then succeeds with the same label, so the failed attempt must not have left
    // "main" taken. Only the attempt after that meets a duplicate.
    display.create_failure.reset();
    ASSERT_TRUE(create_main_window(*app, 7777).has_value());
    const auto again = create_main_window(*app, 7777);
    ASSERT_THAT(again, ErrorIs("a window with the label \"main\" already exists"));
}

} // namespace
} // namespace tarnwick
