#include "src/main_window.h"

#include "lib/url/url.h"
#include "src/own_pages.h"
#include "src/title_bar_script.h"
#include "src/window_icon.h"

namespace tarnwick {

shell::Result<std::string> server_url(ServerPort port) {
    const auto url = url::parse("http://127.0.0.1:" + std::to_string(port));
    if (!url) {
        return shell::fail(url.error().message);
    }
    return url->serialize();
}

shell::Result<void> create_main_window(shell::App& app, ServerPort port) {
    shell::WindowBuilder builder(app, std::string(main_window_label), SHELL_TRY(server_url(port)));
    builder.title(std::string(main_window_title));
    const auto& icon = window_icon();
    SHELL_TRY(builder.icon(icon.rgba, icon.width, icon.height));
    const auto& copy = window_icon_copy();
    SHELL_TRY(builder.icon_copy(copy.rgba, copy.width, copy.height));
    builder.inner_size(1440, 900).min_inner_size(900, 600).decorations(false).initialization_script(
        std::string(title_bar_script()), shell::ScriptFrames::MainFrameOnly);
    // The window is frameless: until the server's page is shown, and whenever it cannot be
    // loaded, a page of the program's own with the title bar takes its place.
    builder.waiting_page(std::string(waiting_page()))
        .unreachable_page(std::string(unreachable_page()))
        .stopped_page(std::string(stopped_page()));
    // A printed page is the page alone: the title bar, and the room the script makes for it at
    // the top of the page, stay on the screen.
    builder.style_sheet(std::string(print_style_sheet()));
    // The shell owns the window; the handle is released at once.
    SHELL_TRY(std::move(builder).build());
    return {};
}

} // namespace tarnwick
