#include "src/platform/environment.h"

#include <cstdlib>
#include <string>

namespace tarnwick::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const std::string key(name);
    // getenv is safe here: the program reads its environment on the main thread before it
    // starts any thread of its own, and never changes it.
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace tarnwick::platform
