#include "shell/gtk/backend.h"

#include "shell/core/backend_rules.h"
#include "shell/core/platform_backend.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/environment_override.h"
#include "shell/gtk/handle.h"
#include "shell/gtk/lookup_order.h"
#include "shell/gtk/runtime_check.h"
#include "shell/gtk/signal_guard.h"
#include "shell/gtk/theme.h"
#include "shell/gtk/window.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <glib-unix.h>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace shell::gtk {

namespace {

// The web context of every window of the backend. Its profile (cookies, storage, caches)
// lives in the per-user local data folder joined with the identifier; when that folder
// cannot be made or written, WebKit's default place serves.
ObjectHandle<WebKitWebContext> make_web_context(const std::string& identifier) {
    const char* data_home = g_get_user_data_dir();
    if (data_home != nullptr && *data_home != '\0' && !identifier.empty()) {
        const auto folder = std::filesystem::path(data_home) / identifier;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (!error && std::filesystem::is_directory(folder, error) &&
            ::access(folder.c_str(), W_OK | X_OK) == 0) {
            const auto cache = folder / "cache";
            const ObjectHandle<WebKitWebsiteDataManager> manager(
                webkit_website_data_manager_new("base-data-directory", folder.c_str(),
                                                "base-cache-directory", cache.c_str(), nullptr));
            return ObjectHandle<WebKitWebContext>(
                webkit_web_context_new_with_website_data_manager(manager.get()));
        }
    }
    return ObjectHandle<WebKitWebContext>(webkit_web_context_new());
}

// Answers one request of a web view for the shell's own scheme, at once, on the main thread.
void answer_asset_request(WebKitURISchemeRequest* request, const AssetRequestHandler& handler) {
    auto answer = handler(webkit_uri_scheme_request_get_uri(request));
    // The stream reads the body where it lies; the body goes when the stream lets go of it.
    auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(answer.body));
    const auto size = body->size();
    const void* bytes = body->data();
    const Handle<GBytes, g_bytes_unref> shared(g_bytes_new_with_free_func(
        bytes, size,
        [](gpointer owned) {
            const std::unique_ptr<std::vector<std::uint8_t>> gone(
                static_cast<std::vector<std::uint8_t>*>(owned));
        },
        body.release()));
    const ObjectHandle<GInputStream> stream(g_memory_input_stream_new_from_bytes(shared.get()));
    const ObjectHandle<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& handler = *static_cast<const AssetRequestHandler*>(data);
    const bool answered = without_unwinding("the own scheme's request", false, [&] {
        answer_asset_request(request, handler);
        return true;
    });
    if (!answered) {
        // Every request is finished, or its load would never end.
        const ErrorHandle error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED,
                                                    "the program could not answer the request"));
        webkit_uri_scheme_request_finish_error(request, error.get());
    }
}

// Serves the scheme in every web view of the context. Its pages are secure contexts that may
// use CORS; only pages of the same scheme may load or embed its addresses, so a remote page can
// neither fetch nor frame the program's own pages.
void register_asset_scheme_with(WebKitWebContext* context, const std::string& scheme,
                                const AssetRequestHandler& handler) {
    auto owned = std::make_unique<AssetRequestHandler>(handler);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve_asset_request,
                                           owned.release(), [](gpointer data) {
                                               const std::unique_ptr<AssetRequestHandler> gone(
                                                   static_cast<AssetRequestHandler*>(data));
                                           });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
}

class GtkBackend final : public Backend {
public:
    GtkBackend(std::string identifier, Acceleration acceleration,
               std::unique_ptr<EnvironmentOverride> no_gdk_gl,
               std::unique_ptr<EnvironmentOverride> no_gl_vendors, DeferredTheme theme)
        : m_identifier(std::move(identifier)), m_acceleration(acceleration),
          m_no_gdk_gl(std::move(no_gdk_gl)), m_no_gl_vendors(std::move(no_gl_vendors)),
          m_theme(std::move(theme)) {}

    Result<std::unique_ptr<WindowBackend>> create_window(const WindowDescription& description,
                                                         WindowCallbacks callbacks) override {
        // WebKitGTK aborts the whole process when it cannot start its helper programs, so
        // they are looked for before the first web view exists.
        if (!m_context) {
            if (auto runtime = check_web_runtime(web_runtime_folder()); !runtime) {
                m_theme.load();
                show_runtime_missing_dialog();
                return std::unexpected(runtime.error());
            }
            m_context = make_web_context(m_identifier);
            // The web context has read the GL vendor list; the processes it starts from now on
            // must find their GL.
            m_no_gl_vendors.reset();
            // Its helper processes, started from now on, search their busiest libraries first.
            // A value the user gave LD_PRELOAD stands.
            m_user_preload = std::getenv("LD_PRELOAD") != nullptr;
            m_preload_value =
                preload_for_web_processes(libraries_searched_first(), loaded_libraries());
            if (!m_preload_value.empty()) {
                m_preload.emplace("LD_PRELOAD", m_preload_value.c_str());
            }
            m_scheme.close();
            if (m_scheme.registered()) {
                register_asset_scheme_with(m_context.get(), m_scheme.scheme(), m_scheme.handler());
            }
        }
        auto window =
            Window::create(description, std::move(callbacks), m_context.get(), m_acceleration,
                           m_scheme.registered() ? m_scheme.scheme() : std::string(),
                           [this] { search_renderer_libraries_first(); });
        // The window's page has started loading, and with it WebKit's processes: the theme is
        // parsed while they start, and before the window is shown.
        m_theme.load();
        if (!window) {
            return std::unexpected(window.error());
        }
        return std::unique_ptr<WindowBackend>(std::move(*window));
    }

    int run(std::function<void()> on_ready) override {
        if (const std::optional<int> code = m_exit.start()) {
            return *code;
        }
        ReadyCall ready{std::move(on_ready), this, 0};
        // The first thing the loop does, ahead of every event that is already waiting.
        ready.source = g_idle_add_full(G_PRIORITY_HIGH, &call_ready, &ready, nullptr);
        // The end of the session (a logout, kill, Control+C in a terminal, the terminal gone)
        // closes the windows as the user would, so that what closing saves is saved.
        std::vector<guint> session_end;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            session_end.push_back(g_unix_signal_add(signal, &end_session, this));
        }
        gtk_main();
        for (const guint source : session_end) {
            g_source_remove(source);
        }
        if (ready.source != 0) {
            g_source_remove(ready.source);
        }
        return m_exit.finish();
    }

    void exit(int code) override {
        if (m_exit.request(code)) {
            gtk_main_quit();
        }
    }

    Result<std::filesystem::path> user_folder(UserFolder kind) override {
        const char* folder =
            kind == UserFolder::Config ? g_get_user_config_dir() : g_get_user_data_dir();
        if (folder == nullptr || *folder == '\0') {
            return fail(kind == UserFolder::Config ? "the per-user configuration folder is unknown"
                                                   : "the per-user data folder is unknown");
        }
        return std::filesystem::path(folder);
    }

    Result<void> register_asset_scheme(const std::string& scheme,
                                       AssetRequestHandler handler) override {
        // The scheme goes to the web context when the first window makes it.
        return m_scheme.register_scheme(scheme, std::move(handler));
    }

private:
    struct ReadyCall {
        std::function<void()> on_ready;
        GtkBackend* backend;
        guint source;
    };

    static gboolean end_session(gpointer data) {
        without_unwinding("the session's end", [&] {
            // Without a window the loop has nothing to close: it ends as after the last one.
            if (Window::end_session() == 0) {
                static_cast<GtkBackend*>(data)->exit(0);
            }
        });
        return G_SOURCE_CONTINUE;
    }

    // Called when the first web view exists, and with it WebKit's network process, and before
    // its page starts loading, which starts the first web process. Without a GPU render node
    // every web process loads the software renderer's driver for its GL, and the processes
    // WebKit starts from now on search the renderer's libraries first too (lookup_order.h):
    // web processes, the restarted ones included. The network process, which has no GL, is
    // started already. A value the user gave LD_PRELOAD stands.
    void search_renderer_libraries_first() {
        if (m_acceleration != Acceleration::Never || m_renderer_first || m_user_preload) {
            return;
        }
        m_renderer_first = true;
        const auto renderer = software_renderer_libraries();
        if (renderer.empty()) {
            return;
        }
        const std::string preload = preload_with(m_preload_value, renderer);
        m_preload.reset();
        m_preload.emplace("LD_PRELOAD", preload.c_str());
    }

    static gboolean call_ready(gpointer data) {
        auto* ready = static_cast<ReadyCall*>(data);
        ready->source = 0;
        // A start that failed in an exception ends the run as a failure, rather than leave a
        // loop running that nothing was started in.
        const bool started = without_unwinding("the ready call", false, [&] {
            ready->on_ready();
            return true;
        });
        if (!started) {
            ready->backend->exit(EXIT_FAILURE);
        }
        return G_SOURCE_REMOVE;
    }

    std::string m_identifier;
    Acceleration m_acceleration;
    // Held from before the display is opened for as long as the backend lives: the web
    // processes open the display with GDK too.
    std::unique_ptr<EnvironmentOverride> m_no_gdk_gl;
    // Held from before the display is opened until the web context has been made.
    std::unique_ptr<EnvironmentOverride> m_no_gl_vendors;
    // Held from then on, for every helper process WebKit starts, the restarted ones included;
    // from the first web view on, with the software renderer's libraries after the others.
    std::optional<EnvironmentOverride> m_preload;
    std::string m_preload_value;
    // LD_PRELOAD was the user's before the backend set it.
    bool m_user_preload = false;
    bool m_renderer_first = false;
    // The user's theme, until the first window has been made.
    DeferredTheme m_theme;
    ObjectHandle<WebKitWebContext> m_context;
    LoopExit m_exit;
    AssetSchemeRegistration m_scheme;
};

Result<std::unique_ptr<Backend>> open_backend(const std::string& identifier) {
    // GTK on Wayland cannot place windows, which the shell must do; X11 comes first. GDK reads
    // the list when GTK opens its display, once per process, and replaces its copy without
    // freeing the old one at every call, so a process that opens several backends (the tests)
    // sets it once.
    static std::once_flag backends_chosen;
    std::call_once(backends_chosen, [] { gdk_set_allowed_backends("x11,*"); });
    if (g_get_prgname() == nullptr && !identifier.empty()) {
        g_set_prgname(identifier.c_str());
    }
    // Without a GPU render node the only GL is a software renderer; the web view then draws
    // sooner and in less memory without hardware acceleration.
    const auto acceleration =
        has_render_node("/dev/dri") ? Acceleration::SystemDefault : Acceleration::Never;
    // Drawn that way, this process needs no GL at all. Yet GDK, choosing GL-capable visuals
    // when it opens the display, and WebKit, preparing a GL display when the web context is
    // made, would each start Mesa's software renderer, whose driver loads LLVM: some 12 MiB
    // written at load and never used. GDK reads GDK_GL once, when it opens the display; the GL
    // dispatch library reads its list of vendors once, at the first GL call, and an empty list
    // gives no vendor. Both are set now, while the program runs no other thread.
    // - The vendor list is removed before WebKit starts its web process, which draws WebGL with
    //   a GL of its own (EGL) and must find it.
    // - GDK_GL stays for the web processes. Each opens the display with GDK as well, where the
    //   same choice of visuals, for windows a web process never makes, would start the GLX side
    //   of the renderer before the process asks for its first page. GDK_GL leaves EGL alone.
    std::unique_ptr<EnvironmentOverride> no_gdk_gl;
    std::unique_ptr<EnvironmentOverride> no_gl_vendors;
    if (acceleration == Acceleration::Never) {
        no_gdk_gl = std::make_unique<EnvironmentOverride>("GDK_GL", "disable");
        no_gl_vendors = std::make_unique<EnvironmentOverride>("__EGL_VENDOR_LIBRARY_FILENAMES", "");
    }
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        const char* display = g_getenv("DISPLAY");
        return fail(display_error(display != nullptr ? std::optional<std::string_view>(display)
                                                     : std::nullopt));
    }
    // Both parts of the windows' X class (WM_CLASS) and the Wayland application id are the
    // identifier, which is also the name of the program's desktop entry and icon: the desktop
    // finds the entry, and with it the name and icon, from the window. GTK's initialisation sets
    // the class to the program name with a capital first letter, so the class is set after it;
    // windows read it when they are first shown.
    if (!identifier.empty() && g_strcmp0(g_get_prgname(), identifier.c_str()) == 0) {
        gdk_set_program_class(identifier.c_str());
    }
    // Before the first widget, which would make GTK's settings with the user's theme.
    auto theme = DeferredTheme::begin();
    return std::make_unique<GtkBackend>(identifier, acceleration, std::move(no_gdk_gl),
                                        std::move(no_gl_vendors), std::move(theme));
}

} // namespace

BackendFactory backend_factory() {
    return &open_backend;
}

} // namespace shell::gtk

namespace shell {

BackendFactory platform_backend_factory() {
    return gtk::backend_factory();
}

} // namespace shell
