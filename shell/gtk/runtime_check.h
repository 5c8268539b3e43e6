#pragma once

// What the backend checks of the machine before it opens windows. Plain functions of their
// inputs, so that every answer can be tested without a display.

#include "shell/core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell::gtk {

// The folder of WebKitGTK's helper programs, found when the backend was built.
std::filesystem::path web_runtime_folder();

// Succeeds when the web view runtime's helper programs (WebKitWebProcess and
// WebKitNetworkProcess) are in the folder and can be run. WebKitGTK aborts the whole process
// when it cannot start them, so this is checked before the first web view exists.
Result<void> check_web_runtime(const std::filesystem::path& folder);

// Whether the machine has a GPU render node (renderD* in the folder, normally /dev/dri).
// Without one the only GL is a software renderer, and the web view draws faster and in less
// memory without hardware acceleration.
bool has_render_node(const std::filesystem::path& dri_folder);

// Why the display could not be opened, given the value of DISPLAY (nullopt when unset).
std::string display_error(std::optional<std::string_view> display);

} // namespace shell::gtk
