#include "src/entry.h"

#include "lib/fatal/fatal.h"
#include "src/main_window.h"
#include "src/window_state/window_state.h"

namespace tarnwick {

void run_entry_sequence(EntryServices services) {
    // Nothing exists while the bootstrap waits: no builder, no thread, no window.
    const ServerPort port = services.bootstrap();

    shell::AppBuilder builder(std::move(services.backend));
    builder.plugin(std::make_unique<WindowStatePlugin>());
    builder.setup([port](shell::App& app) { return create_main_window(app, port); });

    EmbeddedConfig config = materialise_on_config_thread(services.materialise);

    auto app = std::move(builder).build(std::move(config.shell));
    if (!app) {
        fatal::stop("error while building the desktop shell: " + app.error().message);
    }
    const shell::Error failure = (*app)->run_or_fail([](shell::App&, const shell::RunEvent&) {});
    fatal::stop("Failed to setup app: " + failure.message);
}

} // namespace tarnwick
