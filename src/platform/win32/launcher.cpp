#include "src/platform/launcher.h"

#include "src/platform/environment.h"
#include "src/platform/process.h"

#include <array>
#include <windows.h>

namespace tarnwick::platform {
namespace {

// The service runs in the Linux side of the machine; wsl.exe runs the command there in the
// default distribution as the default user.
constexpr std::array<std::string_view, 5> launcher_arguments = {"-e", "systemctl", "--user",
                                                                "start", "tarnwick.service"};

// A folder the system reports through a buffer: GetSystemDirectoryW, GetWindowsDirectoryW.
template <typename Query>
std::optional<std::filesystem::path> system_folder(Query query) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(length);
    }
}

} // namespace

LauncherCommand server_launcher() {
    return {.program = "wsl.exe", .arguments = launcher_arguments};
}

std::vector<std::filesystem::path> launcher_search_folders() {
    std::vector<std::filesystem::path> folders;
    for (auto folder : {executable_folder(), system_folder(::GetSystemDirectoryW),
                        system_folder(::GetWindowsDirectoryW)}) {
        if (folder) {
            folders.push_back(std::move(*folder));
        }
    }
    const auto path = environment_variable("PATH");
    for (auto& folder : absolute_search_folders(path.value_or(""))) {
        folders.push_back(std::move(folder));
    }
    return folders;
}

} // namespace tarnwick::platform
