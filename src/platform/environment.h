#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// The value of an environment variable of this process, or nothing when it is not set.
// Names are compared the way the platform compares them (exactly on Linux, without regard
// to case on Windows).
std::optional<std::string> environment_variable(std::string_view name);

} // namespace tarnwick::platform
