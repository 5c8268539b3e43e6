#pragma once

#include "shell/core/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// Replaces the file at `path` with `bytes` so that the file, as anyone reads it and after a
// crash or power cut at any moment, holds either its old bytes or all of the new ones.
//
// The bytes go to a new temporary file in the same folder, named after the file (a dot, the
// file name without its leading dot, ".tmp-" and six random letters and digits:
// ".name.json.tmp-a1B2c3"), which is flushed to disk and then renamed over the file, and the
// rename is made lasting too (Linux flushes the folder; Windows moves with write-through). The
// folder must exist. On any failure before the rename the temporary file is removed and the old
// file is left as it was; the error says which step failed.
//
// Temporary files of this file left behind by a process that died while saving are removed
// before the new one is made. Another process saving the same file at that moment loses its
// temporary file, so its rename fails and it reports an error; the file itself is never cut
// short either way.
//
// On Linux a new file gets mode 0644 less the process's umask, like any file the user's
// programs make, and an existing file keeps its mode. A symbolic link at `path` is replaced by
// the file itself.
shell::Result<void> replace_file_atomically(const std::filesystem::path& path,
                                            std::string_view bytes);

// The name prefix that the temporary files of `path` carry (".name.json.tmp-").
std::string temporary_file_prefix(const std::filesystem::path& path);

} // namespace tarnwick::platform
