#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::platform {

// The folder that holds this process's own executable, when the system can tell.
std::optional<std::filesystem::path> executable_folder();

// The folders of a PATH value, entries separated as the platform separates them (":" on Linux,
// ";" on Windows), in order. Empty and relative entries are left out: they name the current
// folder or a place under it, which is never searched.
std::vector<std::filesystem::path> absolute_search_folders(std::string_view search_path);

// Looks for an executable file called `name` in each folder in order and returns the first
// match. Relative folders are skipped, so the current folder is never searched.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::span<const std::filesystem::path> folders);

// Starts the program with the arguments, each passed as one argument (never through a shell),
// inheriting the standard streams, the environment and the current folder, and waits for it
// to exit, without a time limit. Its exit status is returned; nothing when it could not be
// started.
std::optional<int> run_and_wait(const std::filesystem::path& program,
                                std::span<const std::string_view> arguments);

} // namespace tarnwick::platform
