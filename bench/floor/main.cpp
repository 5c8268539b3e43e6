// The floor of the start-up benchmark: the least a GTK 3 + WebKitGTK 4.1 program must do to show
// a page in a 1440 x 900 undecorated window. It creates one window and one web view with the
// default web context and settings, loads the URL, and does nothing else, so its start-up time and
// memory are what the program under test cannot go below with the same toolkit.
//
// Usage: bench_floor [--no-accelerated-compositing] [URL]
// The URL may also come from BENCH_FLOOR_URL, and BENCH_FLOOR_COMPOSITING=never turns accelerated
// compositing off like the flag.

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <gtk/gtk.h>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace {

// The program under test opens its window at this logical size, so the floor must too: the size
// decides how many pixels each frame paints.
constexpr int window_width = 1440;
constexpr int window_height = 900;

enum class Compositing {
    // WebKit's own choice; without a GPU that means compositing through a software GL.
    Default,
    // Pages are painted without accelerated compositing, the cheaper path on a machine with no GPU.
    Never,
};

struct FloorOptions {
    std::string url;
    Compositing compositing = Compositing::Default;
};

constexpr std::string_view usage = "usage: bench_floor [--no-accelerated-compositing] [URL]\n"
                                   "  URL defaults to $BENCH_FLOOR_URL;\n"
                                   "  BENCH_FLOOR_COMPOSITING=never is the same as the flag.\n";

std::expected<FloorOptions, std::string> parse_options(std::span<char* const> arguments) {
    FloorOptions options;
    if (const char* compositing = std::getenv("BENCH_FLOOR_COMPOSITING")) {
        const std::string_view value = compositing;
        if (value == "never") {
            options.compositing = Compositing::Never;
        } else if (value != "default" && !value.empty()) {
            return std::unexpected(
                R"(BENCH_FLOOR_COMPOSITING must be "default" or "never", not ")" +
                std::string(value) + "\"");
        }
    }
    if (const char* url = std::getenv("BENCH_FLOOR_URL")) {
        options.url = url;
    }
    for (const char* argument : arguments.subspan(1)) {
        const std::string_view value = argument;
        if (value == "--no-accelerated-compositing") {
            options.compositing = Compositing::Never;
        } else if (value.starts_with("-")) {
            return std::unexpected("unknown option " + std::string(value));
        } else {
            options.url = value;
        }
    }
    if (options.url.empty()) {
        return std::unexpected(std::string("no URL given"));
    }
    return options;
}

// The window owns the web view; destroying the window releases both.
struct WidgetDestroyer {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
using OwnedWindow = std::unique_ptr<GtkWidget, WidgetDestroyer>;

} // namespace

int main(int argc, char** argv) {
    // GTK takes its own options (--display and the like) out of the arguments first.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "bench_floor: cannot open the display\n");
        return 1;
    }
    const auto options =
        parse_options(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
    if (!options) {
        std::fprintf(stderr, "bench_floor: %s\n%.*s", options.error().c_str(),
                     static_cast<int>(usage.size()), usage.data());
        return 2;
    }

    OwnedWindow window(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(GTK_WINDOW(window.get()), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window.get()), window_width, window_height);
    // Closing the window ends the loop; the window is kept so that its owner destroys it once,
    // on the way out.
    g_signal_connect(window.get(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                         gtk_main_quit();
                         return TRUE;
                     }),
                     nullptr);

    GtkWidget* web_view = webkit_web_view_new();
    if (options->compositing == Compositing::Never) {
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web_view));
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window.get()), web_view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), options->url.c_str());
    gtk_widget_show_all(window.get());

    gtk_main();
    return 0;
}
