// A program on the shell core and the GTK backend, run by the tests in a process of its own.
// Usage: shell_gtk_probe <url> <title>
// It opens one frameless 1440 × 900 window (minimum 900 × 600) labelled "main" on the
// address, prints what happens on its standard output, one line each, and ends when the
// window is closed. A backend that cannot be opened, or a failing setup hook, ends it with
// status 101, as the program does.

#include "shell/core/app.h"
#include "shell/gtk/backend.h"

#include <iostream>

namespace {

void print(const std::string& line) {
    // Flushed at once: a fatal stop ends the process abruptly.
    std::cout << line << '\n' << std::flush;
}

std::string describe(const shell::WindowEvent& event) {
    if (const auto* moved = std::get_if<shell::window_event::Moved>(&event)) {
        return "moved " + std::to_string(moved->position.x) + "," +
               std::to_string(moved->position.y);
    }
    if (const auto* resized = std::get_if<shell::window_event::Resized>(&event)) {
        return "resized " + std::to_string(resized->size.width) + "x" +
               std::to_string(resized->size.height);
    }
    if (std::holds_alternative<shell::window_event::CloseRequested>(event)) {
        return "close-requested";
    }
    return "destroyed";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: shell_gtk_probe <url> <title>\n";
        return 2;
    }
    const std::string url = argv[1];
    const std::string title = argv[2];

    shell::AppBuilder builder(shell::gtk::backend_factory());
    builder.setup([url, title](shell::App& running) -> shell::Result<void> {
        shell::WindowBuilder window_builder(running, "main", url);
        window_builder.title(title).inner_size(1440, 900).min_inner_size(900, 600).decorations(
            false);
        auto window = std::move(window_builder).build();
        if (!window) {
            return std::unexpected(window.error());
        }
        window->on_event([](const shell::Window&, const shell::WindowEvent& event) {
            print("event " + describe(event));
        });
        return {};
    });
    shell::AppConfig config;
    config.settings.product_name = "Shell probe";
    config.settings.version = "1.0.0";
    config.settings.identifier = "org.example.ShellGtkProbe";
    config.page_bridge_global = "__SHELL_TEST_BRIDGE__";
    auto app = std::move(builder).build(std::move(config));
    if (!app) {
        std::cerr << "error while building the desktop shell: " << app.error().message << "\n";
        return 101;
    }
    const shell::Error failure =
        (*app)->run_or_fail([](shell::App& running, const shell::RunEvent& event) {
            if (std::holds_alternative<shell::run_event::Ready>(event)) {
                const auto window = running.window("main");
                const auto size = window->inner_size();
                const auto scale = window->scale_factor();
                print("ready inner " + std::to_string(size->width) + "x" +
                      std::to_string(size->height) + " scale " +
                      std::to_string(static_cast<int>(*scale)));
            } else if (const auto* exit = std::get_if<shell::run_event::Exit>(&event)) {
                print("exit " + std::to_string(exit->code));
            }
        });
    std::cerr << "Failed to setup app: " << failure.message << "\n";
    return 101;
}
