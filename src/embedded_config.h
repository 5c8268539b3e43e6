#pragma once

#include "shell/core/app.h"

#include <expected>
#include <string>
#include <string_view>

namespace tarnwick {

// The reverse-domain identifier that names the per-user folders.
inline constexpr std::string_view app_identifier = "com.tarnwick.tarnwick";
inline constexpr std::string_view product_name = "Tarnwick";
inline constexpr std::string_view product_version = "0.1.2";

// The configuration compiled into the program, materialised once at start-up.
struct EmbeddedConfig {
    shell::AppConfig shell;
};

// Builds the configuration value, or says why it could not.
std::expected<EmbeddedConfig, std::string> materialise_embedded_config();

inline constexpr std::size_t config_thread_stack_size = 8 * 1024 * 1024;
inline constexpr std::string_view config_thread_name = "tarnwick-config";

// Runs the materialisation on its own thread with an 8 MiB stack and waits for it. Ends the
// process with status 101 when the thread cannot be created ("unable to create thread with
// 8MiB stack: ...") or when the materialisation fails (one line saying so).
using Materialise = std::expected<EmbeddedConfig, std::string> (*)();
EmbeddedConfig materialise_on_config_thread(Materialise materialise = materialise_embedded_config,
                                            std::size_t stack_size = config_thread_stack_size);

} // namespace tarnwick
