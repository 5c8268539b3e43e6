#include "shell/core/app.h"

#include "lib/unicode/wtf8.h"
#include "shell/core/asset_origin.h"

#include <cstdlib>
#include <utility>

namespace shell {

namespace {

// What the loop is ended with when the setup hook failed. The run returns the hook's error
// instead, so no one sees this code; it only has to differ from a normal end.
constexpr int setup_failed_code = 1;

} // namespace

// What the shell keeps of one open window.
struct WindowState {
    std::string label;
    std::unique_ptr<WindowBackend> backend;
    std::vector<Window::Listener> listeners;
    App* app = nullptr;
    // Set by a window-created hook that wants the window to stay hidden.
    bool keep_hidden = false;
};

Result<Icon> Icon::from_static_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                    std::uint32_t height) {
    if (width == 0 || height == 0) {
        return fail("invalid icon: width and height must be greater than 0");
    }
    if (rgba.size() % 4 != 0) {
        return fail("invalid icon: the pixel buffer's length (" + std::to_string(rgba.size()) +
                    " bytes) is not a multiple of 4");
    }
    const auto pixels = static_cast<std::uint64_t>(width) * height;
    if (rgba.size() / 4 != pixels) {
        return fail("invalid icon: " + std::to_string(rgba.size() / 4) +
                    " pixels do not make a picture of " + std::to_string(width) + " × " +
                    std::to_string(height));
    }
    return Icon(rgba, width, height);
}

Result<void> Icon::set_smaller_copy(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                    std::uint32_t height) {
    const auto copy = from_static_rgba(rgba, width, height);
    if (!copy) {
        return std::unexpected(copy.error());
    }
    if (width >= m_width || height >= m_height) {
        return fail("invalid icon copy: " + std::to_string(width) + " × " + std::to_string(height) +
                    " is not smaller than the icon's " + std::to_string(m_width) + " × " +
                    std::to_string(m_height));
    }
    m_copy_rgba = rgba;
    m_copy_width = width;
    m_copy_height = height;
    return {};
}

std::optional<Icon> Icon::smaller_copy() const {
    if (m_copy_rgba.empty()) {
        return std::nullopt;
    }
    return Icon(m_copy_rgba, m_copy_width, m_copy_height);
}

// Window

Result<std::shared_ptr<WindowState>> Window::lock() const {
    auto state = m_state.lock();
    if (!state || !state->backend) {
        return fail("the window \"" + m_label + "\" no longer exists");
    }
    return state;
}

template <typename Operation>
auto Window::with_backend(Operation operation) const
    -> decltype(operation(std::declval<WindowBackend&>())) {
    const auto state = lock();
    if (!state) {
        return std::unexpected(state.error());
    }
    return operation(*(*state)->backend);
}

Result<PhysicalSize> Window::inner_size() const {
    return with_backend([&](WindowBackend& backend) { return backend.inner_size(); });
}
Result<PhysicalPosition> Window::outer_position() const {
    return with_backend([&](WindowBackend& backend) { return backend.outer_position(); });
}
Result<bool> Window::is_maximized() const {
    return with_backend([&](WindowBackend& backend) { return backend.is_maximized(); });
}
Result<bool> Window::is_minimized() const {
    return with_backend([&](WindowBackend& backend) { return backend.is_minimized(); });
}
Result<bool> Window::is_visible() const {
    return with_backend([&](WindowBackend& backend) { return backend.is_visible(); });
}
Result<bool> Window::is_decorated() const {
    return with_backend([&](WindowBackend& backend) { return backend.is_decorated(); });
}
Result<bool> Window::is_fullscreen() const {
    return with_backend([&](WindowBackend& backend) { return backend.is_fullscreen(); });
}
Result<double> Window::scale_factor() const {
    return with_backend([&](WindowBackend& backend) { return backend.scale_factor(); });
}
Result<std::vector<Monitor>> Window::available_monitors() const {
    return with_backend([&](WindowBackend& backend) { return backend.available_monitors(); });
}
Result<void> Window::set_decorations(bool decorated) const {
    return with_backend([&](WindowBackend& backend) { return backend.set_decorations(decorated); });
}
Result<void> Window::set_outer_position(PhysicalPosition position) const {
    return with_backend(
        [&](WindowBackend& backend) { return backend.set_outer_position(position); });
}
Result<void> Window::set_inner_size(PhysicalSize size) const {
    return with_backend([&](WindowBackend& backend) { return backend.set_inner_size(size); });
}
Result<void> Window::maximize() const {
    return with_backend([&](WindowBackend& backend) { return backend.maximize(); });
}
Result<void> Window::unmaximize() const {
    return with_backend([&](WindowBackend& backend) { return backend.unmaximize(); });
}
Result<void> Window::minimize() const {
    return with_backend([&](WindowBackend& backend) { return backend.minimize(); });
}
Result<void> Window::set_fullscreen(bool fullscreen) const {
    return with_backend([&](WindowBackend& backend) { return backend.set_fullscreen(fullscreen); });
}
Result<void> Window::show() const {
    return with_backend([&](WindowBackend& backend) { return backend.show(); });
}
Result<void> Window::set_focus() const {
    return with_backend([&](WindowBackend& backend) { return backend.set_focus(); });
}
Result<void> Window::start_dragging() const {
    return with_backend([&](WindowBackend& backend) { return backend.start_dragging(); });
}

Result<void> Window::toggle_maximize() const {
    const auto maximized = is_maximized();
    if (!maximized) {
        return std::unexpected(maximized.error());
    }
    return *maximized ? unmaximize() : maximize();
}

Result<void> Window::close() const {
    auto state = lock();
    if (!state) {
        return std::unexpected(state.error());
    }
    // The same road as the system's close button: the request, then the destruction.
    (*state)->app->handle_window_event(m_label, window_event::CloseRequested{});
    return {};
}

void Window::on_event(Listener listener) const {
    if (auto state = m_state.lock()) {
        state->listeners.push_back(std::move(listener));
    }
}

void Window::keep_hidden() const {
    if (auto state = m_state.lock()) {
        state->keep_hidden = true;
    }
}

std::string page_command_name(std::string_view plugin, std::string_view command) {
    std::string name = "plugin:";
    name += plugin;
    name += '|';
    name += command;
    return name;
}

// App

App::App(AppConfig config, std::unique_ptr<Backend> backend,
         std::vector<std::unique_ptr<Plugin>> plugins, SetupHook setup)
    : m_config(std::move(config)), m_backend(std::move(backend)), m_plugins(std::move(plugins)),
      m_setup(std::move(setup)) {}

App::~App() {
    // Windows go before the backend that made them.
    for (auto& [label, state] : m_windows) {
        state->backend.reset();
    }
    m_windows.clear();
}

std::optional<Window> App::window(std::string_view label) const {
    const auto found = m_windows.find(label);
    if (found == m_windows.end()) {
        return std::nullopt;
    }
    return Window(found->first, found->second);
}

std::vector<Window> App::windows() const {
    std::vector<Window> open;
    open.reserve(m_windows.size());
    for (const auto& [label, state] : m_windows) {
        open.push_back(Window(label, state));
    }
    return open;
}

Result<std::filesystem::path> App::config_folder() const {
    auto base = m_backend->user_folder(UserFolder::Config);
    if (!base) {
        return base;
    }
    return *base / m_config.settings.identifier;
}

Result<std::filesystem::path> App::local_data_folder() const {
    auto base = m_backend->user_folder(UserFolder::LocalData);
    if (!base) {
        return base;
    }
    return *base / m_config.settings.identifier;
}

Result<Window> App::create_window(WindowDescription description) {
    if (m_windows.contains(description.label)) {
        return fail("a window with the label \"" + description.label + "\" already exists");
    }
    const std::string label = description.label;
    if (description.page_bridge_global.empty()) {
        description.page_bridge_global = m_config.page_bridge_global;
    }
    // The default icon's pixels belong to the configuration, which outlives every window.
    if (!description.icon && m_config.default_window_icon) {
        const RgbaImage& image = *m_config.default_window_icon;
        if (auto icon = Icon::from_static_rgba(image.rgba, image.width, image.height)) {
            description.icon = *icon;
        }
    }
    WindowCallbacks callbacks{
        .on_event = [this, label](const WindowEvent& event) { handle_window_event(label, event); },
        .on_page_request =
            [this, label](const PageRequest& request, PageReply reply) {
                handle_page_request(label, request, std::move(reply));
            },
    };
    auto backend = m_backend->create_window(description, std::move(callbacks));
    if (!backend) {
        return std::unexpected(backend.error());
    }
    auto state = std::make_shared<WindowState>();
    state->label = label;
    state->backend = std::move(*backend);
    state->app = this;
    m_windows.emplace(label, state);
    Window window(label, state);
    // The window is still hidden: the hooks place it before anyone sees it.
    for (const auto& plugin : m_plugins) {
        plugin->on_window_created(*this, window);
    }
    if (description.visible && !state->keep_hidden && !window.is_visible().value_or(true)) {
        // The window exists and belongs to the shell now; should the system refuse to show
        // or focus it, it stays as it is, which is all the shell could do anyway.
        (void)window.show();
        if (description.focused) {
            (void)window.set_focus();
        }
    }
    return window;
}

void App::handle_window_event(const std::string& label, const WindowEvent& event) {
    const auto found = m_windows.find(label);
    if (found == m_windows.end()) {
        return;
    }
    // Listeners may close the window or add listeners: work on copies that stay alive.
    const auto state = found->second;
    const Window window(label, state);
    const auto listeners = state->listeners;
    for (const auto& listener : listeners) {
        listener(window, event);
    }
    if (std::holds_alternative<window_event::CloseRequested>(event) && state->backend) {
        // Nothing keeps a window open once its close was requested; a failure to destroy it
        // leaves it open, which is all the shell could do anyway.
        (void)state->backend->destroy();
    }
    if (std::holds_alternative<window_event::Destroyed>(event)) {
        m_windows.erase(label);
        if (m_windows.empty()) {
            m_backend->exit(0);
        }
    }
}

bool App::is_own_origin(std::string_view page_url) const {
    return m_config.assets && !m_config.asset_scheme.empty() &&
           is_asset_origin_url(page_url, m_config.asset_scheme);
}

std::string App::asset_url(std::string_view path) const {
    if (!m_config.assets || m_config.asset_scheme.empty()) {
        return {};
    }
    std::string address = m_config.asset_scheme + "://" + std::string(asset_host);
    if (!path.starts_with('/')) {
        address += '/';
    }
    address += path;
    return address;
}

namespace {

constexpr std::string_view plugin_prefix = "plugin:";
constexpr std::string_view window_namespace = "window";

Result<std::string> null_reply(const Result<void>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return std::string("null");
}

// The window commands pages may be granted, in the shell's own "window" namespace.
std::vector<PageCommand> window_page_commands() {
    const auto simple = [](Result<void> (Window::*operation)() const) {
        return [operation](App&, const Window& window, const PageReply& reply) {
            reply(null_reply((window.*operation)()));
        };
    };
    return {
        {"close",
         [](App&, const Window& window, const PageReply& reply) {
             // The page goes with its window: settle its promise while it can still hear.
             reply(std::string("null"));
             (void)window.close();
         }},
        {"minimize", simple(&Window::minimize)},
        {"start_dragging", simple(&Window::start_dragging)},
        {"toggle_maximize", simple(&Window::toggle_maximize)},
    };
}

} // namespace

Result<void> App::register_page_commands() {
    const auto add = [this](std::string_view owner,
                            std::vector<PageCommand> commands) -> Result<void> {
        for (auto& command : commands) {
            auto name = page_command_name(owner, command.name);
            if (m_page_commands.contains(name)) {
                return fail("the page command " + name + " is registered twice");
            }
            m_page_commands.emplace(std::move(name), std::move(command.run));
        }
        return {};
    };
    if (auto added = add(window_namespace, window_page_commands()); !added) {
        return added;
    }
    for (const auto& plugin : m_plugins) {
        if (auto added = add(plugin->name(), plugin->page_commands()); !added) {
            return added;
        }
    }
    return {};
}

void App::handle_page_request(const std::string& label, const PageRequest& request,
                              PageReply reply) {
    const auto window = this->window(label);
    if (!window) {
        reply(fail("the window \"" + label + "\" no longer exists"));
        return;
    }
    // Names are compared whole. One with a NUL or a lone surrogate is no name of the table
    // however it is read, and code that reads it as a C string or as Unicode text would see
    // only part of it: it is refused before anything reads it, and the page is told the whole
    // of it, in JSON's escapes, since it cannot be shown as text.
    if (request.command.find('\0') != std::string::npos ||
        !unicode::is_well_formed_utf8(request.command)) {
        reply(fail(refusal_message(unicode::escape_as_json(request.command))));
        return;
    }
    const PageOrigin origin = is_own_origin(request.page_url)
                                  ? PageOrigin(LocalOrigin{})
                                  : PageOrigin(RemoteOrigin{request.page_url});
    // The program declares no commands of its own: a name outside the plugins' namespaces is
    // one the program does not know, which its own pages are told plainly.
    if (!request.command.starts_with(plugin_prefix) &&
        std::holds_alternative<LocalOrigin>(origin)) {
        reply(fail("Command " + request.command + " not found"));
        return;
    }
    if (m_config.compile_access) {
        auto compiled = std::exchange(m_config.compile_access, nullptr)();
        if (compiled) {
            m_config.access = std::move(*compiled);
        } else {
            m_access_failure = compiled.error().message();
        }
    }
    if (m_access_failure) {
        reply(fail(refusal_message(request.command) +
                   ": the access table could not be made: " + *m_access_failure));
        return;
    }
    // The window's web view carries the window's label.
    const auto judgement = judge(m_config.access, request.command, label, label, origin);
    if (std::holds_alternative<Refused>(judgement)) {
        reply(fail(refusal_message(request.command)));
        return;
    }
    const auto command = m_page_commands.find(request.command);
    if (command == m_page_commands.end()) {
        reply(fail("Command " + request.command + " not found"));
        return;
    }
    // A copy: the command may close the window, and with the last window the shell's state.
    const auto run = command->second;
    run(*this, *window, std::move(reply));
}

void App::exit(int code) {
    m_backend->exit(code);
}

void App::deliver(const RunEvent& event, const RunCallback& callback) {
    for (const auto& plugin : m_plugins) {
        plugin->on_run_event(*this, event);
    }
    if (callback) {
        callback(*this, event);
    }
}

Result<int> App::run_until_exit(RunCallback callback) {
    std::optional<Error> setup_failure;
    const int code = m_backend->run([this, &callback, &setup_failure] {
        if (m_setup) {
            if (const auto result = m_setup(*this); !result) {
                // The run ends before it began: no plugin and no callback hears of it, since
                // nothing ran that they would have to finish.
                setup_failure =
                    Error{"error encountered during setup hook: " + result.error().message};
                m_backend->exit(setup_failed_code);
                return;
            }
        }
        deliver(run_event::Ready{}, callback);
    });
    if (setup_failure) {
        return std::unexpected(std::move(*setup_failure));
    }
    deliver(run_event::Exit{code}, callback);
    return code;
}

Error App::run(RunCallback callback) {
    auto code = run_until_exit(std::move(callback));
    if (!code) {
        return std::move(code.error());
    }
    std::exit(*code); // The loop has ended; nothing else runs.
}

// AppBuilder

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    m_plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(AppConfig config) && {
    if (config.assets && !config.asset_scheme.empty() &&
        !is_valid_asset_scheme(config.asset_scheme)) {
        return fail("\"" + config.asset_scheme +
                    "\" cannot be the scheme of the shell's own origin");
    }
    auto backend = m_backend_factory(config.settings.identifier);
    if (!backend) {
        return std::unexpected(backend.error());
    }
    std::unique_ptr<App> app(
        new App(std::move(config), std::move(*backend), std::move(m_plugins), std::move(m_setup)));
    if (auto registered = app->register_page_commands(); !registered) {
        return std::unexpected(registered.error());
    }
    if (app->m_config.assets && !app->m_config.asset_scheme.empty()) {
        // The handler goes with the backend, which the app owns and destroys before its
        // configuration, so the provider outlives every request.
        const AssetProvider& provider = *app->m_config.assets;
        auto registered = app->m_backend->register_asset_scheme(
            app->m_config.asset_scheme,
            [&provider, scheme = app->m_config.asset_scheme](std::string_view address) {
                return respond_to_asset_request(provider, scheme, address);
            });
        if (!registered) {
            return std::unexpected(registered.error());
        }
        app->m_config.assets->setup(*app);
    }
    for (const auto& plugin : app->m_plugins) {
        if (auto initialized = plugin->initialize(*app); !initialized) {
            return fail("plugin " + std::string(plugin->name()) +
                        " failed to initialize: " + initialized.error().message);
        }
    }
    return app;
}

// WindowBuilder

WindowBuilder::WindowBuilder(App& app, std::string label, std::string external_url) : m_app(app) {
    m_description.label = std::move(label);
    m_description.url = std::move(external_url);
}

WindowBuilder& WindowBuilder::title(std::string title) {
    m_description.title = std::move(title);
    return *this;
}

Result<void> WindowBuilder::icon(std::span<const std::uint8_t> static_rgba, std::uint32_t width,
                                 std::uint32_t height) {
    auto icon = Icon::from_static_rgba(static_rgba, width, height);
    if (!icon) {
        return std::unexpected(icon.error());
    }
    m_description.icon = *icon;
    return {};
}

Result<void> WindowBuilder::icon_copy(std::span<const std::uint8_t> static_rgba,
                                      std::uint32_t width, std::uint32_t height) {
    if (!m_description.icon) {
        return fail("invalid icon copy: the window has no icon to copy");
    }
    return m_description.icon->set_smaller_copy(static_rgba, width, height);
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    m_description.inner_size = {width, height};
    return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    m_description.min_inner_size = LogicalSize{width, height};
    return *this;
}

WindowBuilder& WindowBuilder::decorations(bool decorated) {
    m_description.decorated = decorated;
    return *this;
}

WindowBuilder& WindowBuilder::initialization_script(std::string source, ScriptFrames frames) {
    m_description.initialization_scripts.push_back({std::move(source), frames});
    return *this;
}

WindowBuilder& WindowBuilder::waiting_page(std::string html) {
    m_description.waiting_page = std::move(html);
    return *this;
}

WindowBuilder& WindowBuilder::unreachable_page(std::string html) {
    m_description.unreachable_page = std::move(html);
    return *this;
}

Result<Window> WindowBuilder::build() && {
    return m_app.create_window(std::move(m_description));
}

} // namespace shell
