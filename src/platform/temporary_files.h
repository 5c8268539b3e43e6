#pragma once

// The names of the temporary files that replace_file_atomically writes, shared by every
// platform's implementation.

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// The name of a new temporary file for `path` in its folder: temporary_file_prefix(path)
// followed by six random letters and digits.
std::filesystem::path temporary_file_name(const std::filesystem::path& path);

// Removes the temporary files of `path` that a process which died while saving left behind.
// They are never renamed over the file, so removing them loses nothing. Errors are ignored.
void remove_stale_temporary_files(const std::filesystem::path& path);

} // namespace tarnwick::platform
