#include "shell/gtk/system_checks.h"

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

std::optional<ResizeEdge> resize_edge_at(double x, double y, int width, int height, int border) {
    const bool west = x < border;
    const bool east = x >= width - border;
    const bool north = y < border;
    const bool south = y >= height - border;
    // A corner reaches twice as far along each edge as the edge is thick, so that it can be hit
    // without pixel precision.
    const double corner = 2.0 * border;
    const bool near_west = x < corner;
    const bool near_east = x >= width - corner;
    const bool near_north = y < corner;
    const bool near_south = y >= height - corner;
    if ((north && near_west) || (west && near_north)) {
        return ResizeEdge::NorthWest;
    }
    if ((north && near_east) || (east && near_north)) {
        return ResizeEdge::NorthEast;
    }
    if ((south && near_west) || (west && near_south)) {
        return ResizeEdge::SouthWest;
    }
    if ((south && near_east) || (east && near_south)) {
        return ResizeEdge::SouthEast;
    }
    if (north) {
        return ResizeEdge::North;
    }
    if (south) {
        return ResizeEdge::South;
    }
    if (west) {
        return ResizeEdge::West;
    }
    if (east) {
        return ResizeEdge::East;
    }
    return std::nullopt;
}

} // namespace shell::gtk
