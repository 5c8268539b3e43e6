#include "shell/core/app.h"

#include "shell/core/asset_origin.h"
#include "shell/core/open_window.h"
#include "shell/core/overloaded.h"

#include <cstdlib>
#include <utility>

namespace shell {

namespace {

// What the loop is ended with when the setup hook failed. The run returns the hook's error
// instead, so no one sees this code; it only has to differ from a normal end.
constexpr int setup_failed_code = 1;

} // namespace

App::App(AppConfig config, std::unique_ptr<Backend> backend,
         std::vector<std::unique_ptr<Plugin>> plugins, SetupHook setup)
    : m_config(std::move(config)),
      m_page_commands(std::move(m_config.access), std::move(m_config.compile_access)),
      m_backend(std::move(backend)), m_plugins(std::move(plugins)), m_setup(std::move(setup)) {}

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
    return SHELL_TRY(m_backend->user_folder(UserFolder::Config)) / m_config.settings.identifier;
}

Result<std::filesystem::path> App::local_data_folder() const {
    return SHELL_TRY(m_backend->user_folder(UserFolder::LocalData)) / m_config.settings.identifier;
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
    auto state = std::make_shared<OpenWindow>();
    state->label = label;
    state->backend = SHELL_TRY(m_backend->create_window(description, std::move(callbacks)));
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
    std::visit(overloaded{
                   [&](const window_event::CloseRequested&) {
                       // Nothing keeps a window open once its close was requested; a failure
                       // to destroy it leaves it open, which is all the shell could do anyway.
                       if (state->backend) {
                           (void)state->backend->destroy();
                       }
                   },
                   [&](const window_event::Destroyed&) {
                       m_windows.erase(label);
                       if (m_windows.empty()) {
                           m_backend->exit(0);
                       }
                   },
                   // The shell keeps nothing of where a window is or how it looks: the
                   // listeners alone hear of these.
                   [](const window_event::Moved&) {},
                   [](const window_event::Resized&) {},
                   [](const window_event::MaximizedChanged&) {},
                   [](const window_event::MinimizedChanged&) {},
                   [](const window_event::FullscreenChanged&) {},
                   [](const window_event::ScaleFactorChanged&) {},
                   [](const window_event::MonitorsChanged&) {},
               },
               event);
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

Result<void> App::register_page_commands() {
    SHELL_TRY(m_page_commands.add(window_namespace, window_page_commands()));
    for (const auto& plugin : m_plugins) {
        SHELL_TRY(m_page_commands.add(plugin->name(), plugin->page_commands()));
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
    const PageOrigin origin = is_own_origin(request.page_url)
                                  ? PageOrigin(LocalOrigin{})
                                  : PageOrigin(RemoteOrigin{request.page_url});
    m_page_commands.handle(*this, *window, request, origin, std::move(reply));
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

Error App::run_or_fail(RunCallback callback) {
    auto code = run_until_exit(std::move(callback));
    if (!code) {
        return std::move(code.error());
    }
    std::exit(*code); // The loop has ended; nothing else runs.
}

} // namespace shell
