#pragma once

#include <string_view>

namespace fatal {

// Writes the text to the process's standard error stream, all of it in as few writes as the
// system allows. A process without the stream, or with one that no longer takes data, loses the
// text silently: the caller's exit status still tells. One implementation per platform
// (lib/fatal/posix, lib/fatal/win32), chosen by the build.
void write_standard_error(std::string_view text);

} // namespace fatal
