#include "shell/gtk/runtime_check.h"

#include <array>
#include <system_error>
#include <unistd.h>

namespace shell::gtk {

std::filesystem::path web_runtime_folder() {
    return SHELL_GTK_WEBKIT_HELPER_FOLDER;
}

Result<void> check_web_runtime(const std::filesystem::path& folder) {
    static constexpr std::array helpers{"WebKitWebProcess", "WebKitNetworkProcess"};
    for (const char* helper : helpers) {
        const auto path = folder / helper;
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (!std::filesystem::exists(status)) {
            return fail("the WebKitGTK runtime is not installed: " + path.string() + " is missing");
        }
        if (!std::filesystem::is_regular_file(status) || ::access(path.c_str(), X_OK) != 0) {
            return fail("the WebKitGTK runtime is not installed: " + path.string() +
                        " is not executable");
        }
    }
    return {};
}

bool has_render_node(const std::filesystem::path& dri_folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

std::string display_error(std::optional<std::string_view> display) {
    if (!display || display->empty()) {
        return "cannot open the display (DISPLAY is not set)";
    }
    return "cannot open display " + std::string(*display);
}

} // namespace shell::gtk
