#pragma once

#include "shell/access/access_table.h"
#include "shell/core/assets.h"
#include "shell/core/backend.h"
#include "shell/core/geometry.h"
#include "shell/core/page_commands.h"
#include "shell/core/result.h"
#include "shell/core/settings.h"
#include "shell/core/window_description.h"
#include "shell/core/window_event.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class App;
struct OpenWindow;

// What the program compiles into itself and hands to the shell when it is built.
struct AppConfig {
    AppSettings settings;
    PackageDescriptor package;
    // The icon of windows that are given none of their own. Empty: the system's default.
    std::optional<RgbaImage> default_window_icon;
    // What pages may ask of the shell. Empty: every page request is refused.
    AccessTable access;
    // Makes the access table when a page first sends a command, so that none of its patterns
    // is compiled before the first window shows. Set, the table it gives replaces `access`
    // then; when it fails, every command is refused with its reason.
    CompileAccess compile_access;
    // Scripts of the shell's page API, added to every page when the global API is on.
    std::vector<std::string> page_api_scripts;
    // The encoded application icon, for platforms that show one apart from the windows'.
    std::optional<std::vector<std::uint8_t>> app_icon_bytes;
    // Where the program's configuration lay when it was built; for diagnostics only.
    std::optional<std::string> build_config_directory;
    // The page global through which pages send commands (see WindowDescription).
    std::string page_bridge_global;
    // The program's packaged front end, served on the shell's own origin
    // "<asset_scheme>://localhost/", whose pages are the program's local pages. Without a
    // provider or a scheme the shell has no origin of its own.
    std::unique_ptr<AssetProvider> assets = nullptr;
    std::string asset_scheme = {};
};

namespace run_event {
struct Ready {};
struct Exit {
    int code = 0;
};
} // namespace run_event
using RunEvent = std::variant<run_event::Ready, run_event::Exit>;

// A handle on an open window. The shell owns the window; a handle whose window is gone
// answers every call with an error.
class Window {
public:
    const std::string& label() const { return m_label; }

#define SHELL_WINDOW_OPERATION(type, name, parameters, arguments) type name parameters const;
    SHELL_WINDOW_OPERATIONS(SHELL_WINDOW_OPERATION)
#undef SHELL_WINDOW_OPERATION

    Result<void> toggle_maximize() const;
    // Asks the window to close the way the system's own close does: listeners and plugins
    // see a close request, then the window is destroyed.
    Result<void> close() const;

    // Listeners see every event of the window, in the order they were added.
    using Listener = std::function<void(const Window&, const WindowEvent&)>;
    Result<void> on_event(Listener listener) const;

    // For a window-created hook: the shell does not show the window after the hooks, even
    // when its description asks for a visible window. Has no effect later.
    Result<void> keep_hidden() const;

private:
    friend class App;
    Window(std::string label, std::weak_ptr<OpenWindow> state)
        : m_label(std::move(label)), m_state(std::move(state)) {}
    Result<std::shared_ptr<OpenWindow>> lock() const;
    // Calls the operation on the window's backend, or fails when the window is gone. The
    // state stays alive for the whole call, even when the call destroys the window.
    template <typename Operation>
    auto with_backend(Operation operation) const
        -> decltype(operation(std::declval<WindowBackend&>()));

    std::string m_label;
    std::weak_ptr<OpenWindow> m_state;
};

// A part of the shell that sees the build, every new window and every run event, before
// the program's run-event callback does, and may offer page commands of its own.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    virtual Result<void> initialize(App& app) {
        (void)app;
        return {};
    }
    // The window exists but is not shown yet: what the hook sets (place, size, states) is
    // where and how the window first appears. The shell shows it after the hooks unless a
    // hook showed it already or asked it to stay hidden (Window::keep_hidden).
    virtual void on_window_created(App& app, const Window& window) {
        (void)app;
        (void)window;
    }
    // The page commands of the plugin, taken once when the shell is built. Pages reach them
    // only where the access table grants them, as every other command.
    virtual std::vector<PageCommand> page_commands() { return {}; }
    virtual void on_run_event(App& app, const RunEvent& event) {
        (void)app;
        (void)event;
    }
};

using SetupHook = std::function<Result<void>(App&)>;
using RunCallback = std::function<void(App&, const RunEvent&)>;

class App {
public:
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    const AppConfig& config() const { return m_config; }

    std::optional<Window> window(std::string_view label) const;
    std::vector<Window> windows() const;

    // The per-user folders of this application: the platform's base folder joined with the
    // identifier.
    Result<std::filesystem::path> config_folder() const;
    Result<std::filesystem::path> local_data_folder() const;

    // The address of the asset at the path on the shell's own origin ("/" is the start page);
    // empty when the shell has no origin of its own.
    std::string asset_url(std::string_view path) const;

    // Creates a window and its web view; fails when a window of that label exists already.
    Result<Window> create_window(WindowDescription description);

    // Ends the event loop with the code.
    void exit(int code);

    // Runs the event loop: the setup hook, then Ready to plugins and the callback; when the
    // loop ends, Exit to plugins and then the callback. Returns the loop's exit code. When the
    // setup hook fails, the loop ends at once, before any run event, and the run returns the
    // hook's error as "error encountered during setup hook: " and its message; the windows the
    // hook opened stay until the app goes. How the program stops is the program's decision.
    Result<int> run_until_exit(RunCallback callback);
    // The same, then ends the process with the loop's exit code. Returns only when the setup
    // hook failed, with the error run_until_exit gives.
    [[nodiscard]] Error run_or_fail(RunCallback callback);

private:
    friend class AppBuilder;
    friend class Window;
    App(AppConfig config, std::unique_ptr<Backend> backend,
        std::vector<std::unique_ptr<Plugin>> plugins, SetupHook setup);
    void deliver(const RunEvent& event, const RunCallback& callback);
    void handle_window_event(const std::string& label, const WindowEvent& event);
    void handle_page_request(const std::string& label, const PageRequest& request, PageReply reply);
    // Whether a page address belongs to the shell's own asset origin.
    bool is_own_origin(std::string_view page_url) const;

    // Takes the page commands of the shell's own window namespace and of every plugin; fails
    // when a full name is taken twice.
    Result<void> register_page_commands();

    AppConfig m_config;
    PageCommands m_page_commands;
    std::unique_ptr<Backend> m_backend;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    SetupHook m_setup;
    std::map<std::string, std::shared_ptr<OpenWindow>, std::less<>> m_windows;
};

class AppBuilder {
public:
    explicit AppBuilder(BackendFactory backend_factory)
        : m_backend_factory(std::move(backend_factory)) {}

    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    AppBuilder& setup(SetupHook hook);
    // Opens the backend and initialises the plugins, in the order they were registered.
    Result<std::unique_ptr<App>> build(AppConfig config) &&;

private:
    BackendFactory m_backend_factory;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    SetupHook m_setup;
};

// Builds a window description step by step, then the window.
enum class WebviewUrlKind { External };

class WindowBuilder {
public:
    // A window of the label whose web view loads the absolute URL as a remote page.
    WindowBuilder(App& app, std::string label, std::string external_url);

    WindowBuilder& title(std::string title);
    // Fails, before any window exists, when a dimension is 0 or the buffer does not hold
    // exactly width × height RGBA pixels.
    Result<void> icon(std::span<const std::uint8_t> static_rgba, std::uint32_t width,
                      std::uint32_t height);
    // The icon's picture at a smaller size, made in advance (see Icon::set_smaller_copy). Fails
    // when no icon was given first, or as Icon::set_smaller_copy does.
    Result<void> icon_copy(std::span<const std::uint8_t> static_rgba, std::uint32_t width,
                           std::uint32_t height);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& decorations(bool decorated);
    WindowBuilder& initialization_script(std::string source, ScriptFrames frames);
    WindowBuilder& style_sheet(std::string css);
    // The program's own pages shown in place of the address's (see WindowDescription).
    WindowBuilder& waiting_page(std::string html);
    WindowBuilder& unreachable_page(std::string html);
    WindowBuilder& stopped_page(std::string html);
    Result<Window> build() &&;

    const WindowDescription& description() const { return m_description; }

private:
    App& m_app;
    WindowDescription m_description;
};

} // namespace shell
