/*
 * Gathers what an app and its windows are made of, then hands it over in one final step. The
 * setters only store values and mostly return the builder for chaining; the fallible work sits in
 * the two build() calls and the icon methods, which return a Result. Both build() calls need an
 * rvalue builder, because they move its contents out.
 */
#include "shell/core/app.h"
#include "shell/core/asset_origin.h"

#include <utility>

namespace shell {

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    m_plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

// The scheme is checked before the backend is opened, so a bad one fails with the plugins and the
// setup hook still in the builder. Past that point both are moved into the app, and a second
// build() would start without them.
Result<std::unique_ptr<App>> AppBuilder::build(AppConfig config) && {
    if (config.assets && !config.asset_scheme.empty() &&
        !is_valid_asset_scheme(config.asset_scheme)) {
        return fail("\"" + config.asset_scheme +
                    "\" cannot be the scheme of the shell's own origin");
    }
    // This must come before the app is constructed, since config is moved from there and its
    // identifier could no longer be relied on.
    auto backend = SHELL_TRY(m_backend_factory(config.settings.identifier));
    std::unique_ptr<App> app(
        new App(std::move(config), std::move(backend), std::move(m_plugins), std::move(m_setup)));
    SHELL_TRY(app->register_page_commands());
    if (app->m_config.assets && !app->m_config.asset_scheme.empty()) {
        // The handler goes with the backend, which the app owns and destroys before its
        // configuration, so the provider outlives every request.
        const AssetProvider& provider = *app->m_config.assets;
        SHELL_TRY(app->m_backend->register_asset_scheme(
            app->m_config.asset_scheme,
            [&provider, scheme = app->m_config.asset_scheme](std::string_view address) {
                return respond_to_asset_request(provider, scheme, address);
            }));
        app->m_config.assets->setup(*app);
    }
    // Plugins initialize in the order they were added, after the page commands and the asset
    // scheme are registered. The first failure ends the build: later plugins are not initialized,
    // and the app is destroyed on return.
    for (const auto& plugin : app->m_plugins) {
        if (auto initialized = plugin->initialize(*app); !initialized) {
            return fail("plugin " + std::string(plugin->name()) +
                        " failed to initialize: " + initialized.error().message);
        }
    }
    return app;
}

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
    m_description.icon = SHELL_TRY(Icon::from_static_rgba(static_rgba, width, height));
    return {};
}

Result<void> WindowBuilder::icon_copy(std::span<const std::uint8_t> static_rgba,
                                      std::uint32_t width, std::uint32_t height) {
    // The copy is stored through the icon itself, so icon() must have succeeded first.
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
    // Scripts and style sheets accumulate in call order, whereas for the title and the page
    // setters the last call wins.
    m_description.initialization_scripts.push_back({std::move(source), frames});
    return *this;
}

WindowBuilder& WindowBuilder::style_sheet(std::string css) {
    m_description.style_sheets.push_back(std::move(css));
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

WindowBuilder& WindowBuilder::stopped_page(std::string html) {
    m_description.stopped_page = std::move(html);
    return *this;
}

Result<Window> WindowBuilder::build() && {
    // The description is moved out whether or not the window can be created, so a retry needs a
    // new builder.
    return m_app.create_window(std::move(m_description));
}

} // namespace shell
