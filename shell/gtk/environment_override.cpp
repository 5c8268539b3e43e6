/*
 * Sets variables for an object's lifetime and keeps a shared, locked list of the names set.
 */
#include "shell/gtk/environment_override.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace shell::gtk {
namespace {

std::mutex& held_lock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& held() {
    static std::vector<std::string> names;
    return names;
}

} // namespace

// The name is kept as a pointer, not copied, so it must outlive the object.
EnvironmentOverride::EnvironmentOverride(const char* name, const char* value) : m_name(name) {
    // Of two nested overrides of one variable, the second finds it set and stays inactive, so only
    // the first removes it.
    if (std::getenv(name) == nullptr) {
        m_active = ::setenv(name, value, 0) == 0;
    }
    if (m_active) {
        const std::scoped_lock lock(held_lock());
        held().emplace_back(name);
    }
}

EnvironmentOverride::~EnvironmentOverride() {
    if (m_active) {
        ::unsetenv(m_name);
        const std::scoped_lock lock(held_lock());
        auto& names = held();
        if (const auto found = std::ranges::find(names, m_name); found != names.end()) {
            names.erase(found);
        }
    }
}

std::vector<std::string> overridden_variables() {
    const std::scoped_lock lock(held_lock());
    return held();
}

} // namespace shell::gtk
