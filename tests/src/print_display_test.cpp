// What the main window prints (GTK backend, X display with a window manager): the page alone.
// The window is the program's own (create_main_window, with its title bar script and print
// style sheet) on a page of a local server, printed to a PDF file without a dialog, as the
// print dialog's "Print to File" does; the PDF's text is read back with pdftotext.

#include "shell/core/app.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/handle.h"
#include "src/embedded_config.h"
#include "src/main_window.h"
#include "tests/shell/gtk/display_tools.h"
#include "tests/shell/gtk/web_view_tools.h"
#include "tests/support/http_server.h"
#include "tests/support/process_runner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <webkit2/webkit2.h>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using shell::gtk::testing::Deadline;
using shell::gtk::testing::web_view_of;
using testing::pump_until;

constexpr auto wait_limit = 20s;

// The text without its white space: the title bar spaces its letters out, and pdftotext may
// give them back one word each.
std::string squeezed(std::string text) {
    std::erase_if(text, [](unsigned char c) { return std::isspace(c) != 0; });
    return text;
}

// Prints the web view's page to a PDF file with GTK's file printer; whether it finished.
bool print_to_pdf(WebKitWebView* web_view, const std::filesystem::path& pdf) {
    const shell::gtk::ObjectHandle<GtkPrintSettings> settings(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), "Print to File");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    const auto uri = "file://" + pdf.string();
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
    const shell::gtk::ObjectHandle<WebKitPrintOperation> operation(
        webkit_print_operation_new(web_view));
    webkit_print_operation_set_print_settings(operation.get(), settings.get());
    struct Outcome {
        bool finished = false;
        bool failed = false;
    } outcome;
    shell::gtk::connect_signal(
        operation.get(), "finished",
        +[](WebKitPrintOperation*, gpointer data) { static_cast<Outcome*>(data)->finished = true; },
        &outcome);
    shell::gtk::connect_signal(
        operation.get(), "failed",
        +[](WebKitPrintOperation*, GError*, gpointer data) {
            static_cast<Outcome*>(data)->failed = true;
        },
        &outcome);
    webkit_print_operation_print(operation.get());
    pump_until([&] { return outcome.finished; }, wait_limit);
    g_signal_handlers_disconnect_by_data(operation.get(), &outcome);
    return outcome.finished && !outcome.failed;
}

TEST(PrintDisplayTest, APrintedPageLeavesTheTitleBarOut) {
    const testing::TemporaryFolder home;
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    auto server = testing::HttpServer::start(
        {{"/",
          {"text/html; charset=utf-8",
           "<!doctype html><html><head><title>ledger</title><style>"
           "@page { margin: 0 } body { margin: 0 } p { margin: 0; font: 20px/1 sans-serif }"
           "</style></head><body><p>Quarterly ledger of the workshop</p></body></html>"}}});
    ASSERT_TRUE(server.has_value()) << server.error();
    const auto port = (*server)->port();

    auto config = materialise_embedded_config();
    ASSERT_TRUE(config.has_value());
    shell::AppBuilder builder(shell::gtk::backend_factory());
    builder.setup([port](shell::App& app) { return create_main_window(app, port); });
    auto app = std::move(builder).build(std::move(config->shell));
    ASSERT_TRUE(app.has_value());
    const Deadline deadline(**app, 90);

    const auto pdf = home.path() / "printed.pdf";
    std::string bar_text;
    bool printed = false;
    const auto code = (*app)->run_until_exit([&](shell::App& running,
                                                 const shell::RunEvent& event) {
        if (!std::holds_alternative<shell::run_event::Ready>(event)) {
            return;
        }
        WebKitWebView* web_view = nullptr;
        pump_until([&] { return (web_view = web_view_of("Tarnwick")) != nullptr; }, wait_limit);
        ASSERT_NE(web_view, nullptr);
        // The server's page, with the bar on the screen.
        pump_until(
            [&] {
                bar_text = shell::gtk::testing::run_async_function(
                    web_view,
                    "return document.readyState === 'complete' && "
                    "location.pathname === '/' ? "
                    "(document.querySelector('#tarn-titlebar .drag') || {}).innerText || '' : ''",
                    nullptr, wait_limit);
                return !bar_text.empty() && bar_text != "no answer";
            },
            wait_limit);
        printed = print_to_pdf(web_view, pdf);
        (void)running.window("main")->close();
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(squeezed(bar_text), "TARNWICK");
    ASSERT_TRUE(printed);
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const auto text = testing::run_process("/usr/bin/pdftotext", {pdf.string(), "-"});
    ASSERT_EQ(text.exit_status, 0) << text.standard_error;
    EXPECT_NE(squeezed(text.standard_output).find("Quarterlyledgeroftheworkshop"),
              std::string::npos)
        << text.standard_output;
    EXPECT_EQ(squeezed(text.standard_output).find("TARNWICK"), std::string::npos)
        << text.standard_output;

    // Nor the room the bar takes at the top of the page on the screen, 30 pixels (22.5 points):
    // the page's first line starts at the sheet's top margin, which is the size of its left one
    // (the print's own margins, whatever the page asks).
    const auto boxes = testing::run_process("/usr/bin/pdftotext", {"-bbox", pdf.string(), "-"});
    ASSERT_EQ(boxes.exit_status, 0) << boxes.standard_error;
    std::smatch word;
    ASSERT_TRUE(
        std::regex_search(boxes.standard_output, word,
                          std::regex(R"re(xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>Quarterly<)re")))
        << boxes.standard_output;
    EXPECT_LT(std::stod(word[2].str()), std::stod(word[1].str()) + 10.0) << boxes.standard_output;
}

} // namespace
} // namespace tarnwick
