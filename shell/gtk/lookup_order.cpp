#include "shell/gtk/lookup_order.h"

#include <algorithm>
#include <filesystem>
#include <link.h>

namespace shell::gtk {

std::vector<std::string> libraries_searched_first() {
    std::vector<std::string> names;
    const std::string_view list = SHELL_GTK_LIBRARIES_SEARCHED_FIRST;
    for (std::size_t start = 0; start < list.size();) {
        const auto end = std::min(list.find(':', start), list.size());
        if (end > start) {
            names.emplace_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

std::string preload_for_web_processes(const std::vector<std::string>& names,
                                      const std::vector<std::string>& loaded) {
    std::string preload;
    for (const auto& name : names) {
        const auto found = std::ranges::find_if(loaded, [&](const std::string& path) {
            return std::filesystem::path(path).filename() == name;
        });
        if (found == loaded.end()) {
            continue;
        }
        // The loader splits the list at ':' and at spaces; such a path cannot be given.
        if (found->find_first_of(": \t") != std::string::npos) {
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
            if (info->dlpi_name != nullptr && *info->dlpi_name != '\0') {
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            }
            return 0;
        },
        &paths);
    return paths;
}

} // namespace shell::gtk
