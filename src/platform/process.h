#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// The folder that holds this process's own executable, when the system can tell.
std::optional<std::filesystem::path> executable_folder();

// Looks for an executable file called `name` in `first_folder`, then in each absolute entry of
// `search_path` (a PATH value, entries separated as the platform separates them), in order.
// The current folder is never searched: empty and relative PATH entries, which would name it
// or a place under it, are skipped.
std::optional<std::filesystem::path>
find_program(std::string_view name, const std::optional<std::filesystem::path>& first_folder,
             std::string_view search_path);

// Starts the program with the arguments, each passed as one argument (never through a shell),
// inheriting the standard streams, the environment and the current folder, and waits for it
// to exit, without a time limit. Its exit status is returned; nothing when it could not be
// started.
std::optional<int> run_program(const std::filesystem::path& program,
                               std::span<const std::string_view> arguments);

} // namespace tarnwick::platform
