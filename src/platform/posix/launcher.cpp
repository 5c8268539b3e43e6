#include "src/platform/launcher.h"

#include "src/platform/environment.h"
#include "src/platform/process.h"

#include <array>

namespace tarnwick::platform {
namespace {

constexpr std::array<std::string_view, 3> launcher_arguments = {"--user", "start",
                                                                "tarnwick.service"};

} // namespace

LauncherCommand server_launcher() {
    return {.program = "systemctl", .arguments = launcher_arguments};
}

std::vector<std::filesystem::path> launcher_search_folders() {
    std::vector<std::filesystem::path> folders;
    if (auto own = executable_folder()) {
        folders.push_back(std::move(*own));
    }
    const auto path = environment_variable("PATH");
    for (auto& folder : absolute_search_folders(path.value_or(""))) {
        folders.push_back(std::move(folder));
    }
    return folders;
}

} // namespace tarnwick::platform
