/*
 * Finds shared libraries and joins their paths into colon-separated preload lists for the dynamic
 * loader. File names are matched against the libraries this process has loaded, while the software
 * renderer's paths are checked on disk. The functions share no state and only return their
 * results, so applying a list is left to the caller.
 */
#include "shell/gtk/lookup_order.h"

#include <algorithm>
#include <filesystem>
#include <link.h>

namespace shell::gtk {

namespace {

// The entries of a list the build joined with ':', empty ones left out.
std::vector<std::string> split_list(std::string_view list) {
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < list.size();) {
        // With no ':' left, find gives npos, which min cuts to the list's size; "a::b" yields "a"
        // and "b".
        const auto end = std::min(list.find(':', start), list.size());
        if (end > start) {
            entries.emplace_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return entries;
}

bool loader_would_split(std::string_view path) {
    return path.find_first_of(": \t") != std::string_view::npos;
}

} // namespace

std::vector<std::string> libraries_searched_first() {
    return split_list(SHELL_GTK_LIBRARIES_SEARCHED_FIRST);
}

std::string preload_for_web_processes(const std::vector<std::string>& names,
                                      const std::vector<std::string>& loaded) {
    std::string preload;
    for (const auto& name : names) {
        // The result keeps the order of names, not of loaded; the first path with exactly that
        // file name wins.
        const auto found = std::ranges::find_if(loaded, [&](const std::string& path) {
            return std::filesystem::path(path).filename() == name;
        });
        if (found == loaded.end()) {
            continue;
        }
        // The loader splits the list at ':' and at spaces; such a path cannot be given.
        if (loader_would_split(*found)) {
            continue;
        }
        if (!preload.empty()) {
            preload += ':';
        }
        preload += *found;
    }
    return preload;
}

std::vector<std::string> loaded_libraries() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t /*size*/, void* data) {
            // The main program is reported with an empty name, which is no path to preload.
            if (info->dlpi_name != nullptr && *info->dlpi_name != '\0') {
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            }
            // Any nonzero value would end the iteration early.
            return 0;
        },
        &paths);
    return paths;
}

std::vector<std::string> software_renderer_libraries() {
    auto paths = split_list(SHELL_GTK_SOFTWARE_RENDERER_LIBRARIES);
    std::erase_if(paths, [](const std::string& path) {
        std::error_code error;
        // The error_code overload returns false instead of throwing, so a path that cannot be
        // examined is dropped too.
        return !std::filesystem::is_regular_file(path, error);
    });
    return paths;
}

std::string preload_with(std::string_view preload, const std::vector<std::string>& paths) {
    // The given list stays in front and unchanged; "a" with path "/b" gives "a:/b".
    std::string joined(preload);
    for (const auto& path : paths) {
        if (path.empty() || loader_would_split(path)) {
            continue;
        }
        if (!joined.empty()) {
            joined += ':';
        }
        joined += path;
    }
    return joined;
}

} // namespace shell::gtk
