#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace tarnwick::platform {

// How this platform asks the service manager to start the Tarnwick server: a program given
// without a folder, and its arguments, each passed as one argument.
struct LauncherCommand {
    std::string_view program;
    std::span<const std::string_view> arguments;
};

// On Linux the program already runs beside the service manager: "systemctl" "--user" "start"
// "tarnwick.service". On Windows the service lives in WSL: "wsl.exe" "-e" "systemctl" "--user"
// "start" "tarnwick.service".
LauncherCommand server_launcher();

// The folders the launcher is looked for in, first match wins: the folder of this executable,
// on Windows then the system folder and the Windows folder, then the absolute entries of PATH in
// their order. The current folder is never among them.
std::vector<std::filesystem::path> launcher_search_folders();

} // namespace tarnwick::platform
