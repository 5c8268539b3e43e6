#include "src/embedded_config.h"

#include "lib/fatal/fatal.h"
#include "lib/semver/semver.h"
#include "src/access_table.h"
#include "src/asset_table.h"
#include "src/platform/thread.h"
#include "src/title_bar_script.h"

#include <exception>
#include <memory>
#include <optional>

namespace tarnwick {
namespace {

// Every setting not named here keeps the shell's default.
shell::AppSettings app_settings() {
    shell::AppSettings settings;
    settings.product_name = std::string(product_name);
    settings.version = std::string(product_version);
    settings.identifier = std::string(app_identifier);
    // The one window is created in code when the event loop starts, not declared here; the
    // pages get no policy, no page API object and no frozen prototypes: they are the server's.
    settings.app.page_to_shell = shell::PageToShellPattern::Direct;
    settings.app.global_page_api = false;
    settings.build.front_end_directory = std::string(front_end_directory);
    settings.packaging.active = false;
    return settings;
}

// The reason a materialisation ended by an exception, for the one line of the fatal stop.
std::string describe(const std::exception_ptr& exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

} // namespace

DefaultIconSize default_window_icon_size(platform::IconSize system) {
    constexpr std::uint32_t fallback = 32;
    const auto dimension = [](int value) {
        return value > 0 ? static_cast<std::uint32_t>(value) : fallback;
    };
    return {dimension(system.width), dimension(system.height)};
}

shell::Result<EmbeddedConfig> materialise_embedded_config() {
    return materialise_embedded_config(IconSource{});
}

shell::Result<EmbeddedConfig> materialise_embedded_config(const IconSource& icons) {
    EmbeddedConfig config;
    shell::AppConfig& shell = config.shell;
    shell.settings = app_settings();

    // A missing or unreadable icon group is not fatal: the shell then uses the system's icon
    // for windows that bring none of their own.
    const DefaultIconSize icon_size = default_window_icon_size(icons.large_icon_size());
    shell.default_window_icon = icons.load(icon_size.width, icon_size.height);

    auto version = semver::parse(product_version);
    if (!version) {
        return shell::fail("the version " + std::string(product_version) +
                           " is not a semantic version: " + version.error().message());
    }
    shell.package = {
        .name = std::string(product_name),
        .version = std::move(*version),
        .authors = {},
        .description = {},
        .package_name = std::string(package_name),
    };

    // The access table is compiled when a page first sends a command: its URL patterns are
    // regular expressions, and nothing on the way to the first window needs them.
    shell.compile_access = build_access_table;
    shell.page_bridge_global = page_command_bridge_global;
    shell.assets = std::make_unique<shell::EmbeddedAssetProvider>(embedded_asset_table());
    shell.asset_scheme = asset_scheme;

    // The directory the configuration lay in on the build machine is not recorded: the program
    // never reads it, and leaving it out keeps the builder's paths out of the executable and
    // the build reproducible.
    shell.build_config_directory = std::nullopt;
    return config;
}

EmbeddedConfig materialise_on_config_thread(Materialise materialise, std::size_t stack_size) {
    std::optional<shell::Result<EmbeddedConfig>> result;
    std::exception_ptr exception;
    const auto started =
        platform::run_on_thread(stack_size, config_thread_name, [&result, &exception, materialise] {
            // An exception that left the thread would end the process through std::terminate,
            // with status 134 and no word; it ends in the fatal stop like any other failure.
            try {
                result = materialise();
            } catch (...) {
                exception = std::current_exception();
            }
        });
    if (!started) {
        fatal::stop("unable to create thread with 8MiB stack: " + started.error().message);
    }
    if (exception) {
        // Out of memory, the reason may not fit in memory either; the line then goes without it.
        try {
            fatal::stop("creating the generated configuration failed: " + describe(exception));
        } catch (...) {
            fatal::stop("creating the generated configuration failed");
        }
    }
    if (!result || !*result) {
        fatal::stop("creating the generated configuration failed" +
                    (result ? ": " + result->error().message : std::string()));
    }
    return std::move(**result);
}

} // namespace tarnwick
