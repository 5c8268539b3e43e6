#include "shell/gtk/environment_override.h"

#include <cstdlib>

namespace shell::gtk {

EnvironmentOverride::EnvironmentOverride(const char* name, const char* value) : m_name(name) {
    if (std::getenv(name) == nullptr) {
        m_active = ::setenv(name, value, 0) == 0;
    }
}

EnvironmentOverride::~EnvironmentOverride() {
    if (m_active) {
        ::unsetenv(m_name);
    }
}

} // namespace shell::gtk
