#pragma once

// The per-user base folders of Windows, before the application's identifier is joined to them.

#include "shell/core/backend.h"

#include <filesystem>

namespace shell::win32 {

// FOLDERID_RoamingAppData for the configuration folder, FOLDERID_LocalAppData for the local
// data folder (the web view's profile). Fails with the system's error when the folder cannot be
// resolved.
Result<std::filesystem::path> known_folder(UserFolder kind);

} // namespace shell::win32
