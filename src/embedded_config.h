#pragma once

#include "shell/core/app.h"
#include "src/platform/program_icon.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The reverse-domain identifier that names the per-user folders: the maker's domain reversed,
// then the product word.
inline constexpr std::string_view app_identifier = "com.tarnwick.tarnwick";
inline constexpr std::string_view product_name = "Tarnwick";
inline constexpr std::string_view product_version = "0.1.2";
inline constexpr std::string_view package_name = "tarnwick-desktop";
// The packaged front end, relative to the directory of the program's configuration.
inline constexpr std::string_view front_end_directory = "ui";

// The configuration compiled into the program, materialised once at start-up.
struct EmbeddedConfig {
    shell::AppConfig shell;
};

// Where the default window icon comes from. The program uses the platform's; tests give their
// own system sizes and icon groups.
struct IconSource {
    platform::IconSize (*large_icon_size)() = platform::large_icon_size;
    std::optional<shell::RgbaImage> (*load)(std::uint32_t width,
                                            std::uint32_t height) = platform::load_program_icon;
};

// The size the default window icon is loaded at: the system's large-icon size, with a
// dimension of 0 or less taken as 32.
struct DefaultIconSize {
    std::uint32_t width;
    std::uint32_t height;
};
DefaultIconSize default_window_icon_size(platform::IconSize system);

// Builds the configuration value, or says why it could not.
shell::Result<EmbeddedConfig> materialise_embedded_config();
shell::Result<EmbeddedConfig> materialise_embedded_config(const IconSource& icons);

inline constexpr std::size_t config_thread_stack_size = std::size_t{8} * 1024 * 1024;
inline constexpr std::string_view config_thread_name = "tarnwick-config";

// Runs the materialisation on its own thread with an 8 MiB stack and waits for it. Ends the
// process with status 101 when the thread cannot be created ("unable to create thread with
// 8MiB stack: ...") or when the materialisation fails, by an error or by an exception (one
// line saying so).
using Materialise = shell::Result<EmbeddedConfig> (*)();
EmbeddedConfig materialise_on_config_thread(Materialise materialise = materialise_embedded_config,
                                            std::size_t stack_size = config_thread_stack_size);

} // namespace tarnwick
