#include "src/embedded_config.h"

#include "lib/fatal/fatal.h"
#include "src/access_table.h"
#include "src/asset_table.h"
#include "src/platform/thread.h"
#include "src/title_bar_script.h"

#include <memory>
#include <optional>

namespace tarnwick {

std::expected<EmbeddedConfig, std::string> materialise_embedded_config() {
    EmbeddedConfig config;
    config.shell.product_name = product_name;
    config.shell.version = product_version;
    config.shell.identifier = app_identifier;
    auto access = build_access_table();
    if (!access) {
        return std::unexpected(access.error().message());
    }
    config.shell.access = std::move(*access);
    config.shell.page_bridge_global = page_command_bridge_global;
    config.shell.assets = std::make_unique<shell::EmbeddedAssetProvider>(embedded_asset_table());
    config.shell.asset_scheme = asset_scheme;
    return config;
}

EmbeddedConfig materialise_on_config_thread(Materialise materialise, std::size_t stack_size) {
    std::optional<std::expected<EmbeddedConfig, std::string>> result;
    const auto started = platform::run_on_thread(
        stack_size, config_thread_name, [&result, materialise] { result = materialise(); });
    if (!started) {
        fatal::stop("unable to create thread with 8MiB stack: " + started.error());
    }
    if (!result || !*result) {
        fatal::stop("creating the generated configuration failed" +
                    (result ? ": " + result->error() : std::string()));
    }
    return std::move(**result);
}

} // namespace tarnwick
